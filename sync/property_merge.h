// A three-way merge of one record's properties: what both sides agreed on
// at the last sync (the base), what this side holds now and what the
// server holds now.  A property only one side changed takes that side's
// change.  A property both sides changed alike needs nothing.  A property
// both sides changed differently is merged as a set where it may occur any
// number of times (e-mail addresses, phones: additions from both sides
// stay, a removal on either side goes) and is a conflict where it occurs
// once (the name, the birthday; each group and each X-QV- parameter makes
// another field of one name): the merged record keeps this side's value
// and the conflict carries both, so that neither is lost.
#pragma once

#include <string_view>
#include <vector>

#include "sync/content_model.h"

namespace qv::sync {

enum class Cardinality {
  Once,     // one value: a change on both sides is a conflict
  Many,     // a set of values, merged
  Ignored,  // stamps a writer renews each time (REV, DTSTAMP): this side's lines are kept
};
using CardinalityOf = Cardinality (*)(std::string_view propertyName);

// The properties of vCards and of iCalendar events and to-dos.
Cardinality CardProperty(std::string_view name);
Cardinality CalendarProperty(std::string_view name);

struct PropertyConflict {
  std::string name;                 // of the property (its lines tell group and parameters)
  std::vector<ContentLine> local;   // what the merged record holds
  std::vector<ContentLine> remote;  // what the server held instead
};

struct MergedProperties {
  std::vector<ContentLine> properties;
  std::vector<PropertyConflict> conflicts;
};

// `base` is null when there is none (a record found on both sides at the
// first sync): then a property only one side has is taken from it, and
// every other difference counts as a change on both sides.
// The merged lines follow this side's order; lines only the server has
// follow, in its order.
MergedProperties MergeProperties(const std::vector<ContentLine>* base,
                                 const std::vector<ContentLine>& local,
                                 const std::vector<ContentLine>& remote, CardinalityOf cardinality);

// Whether two lists hold the same lines, whatever their order, leaving out
// the ignored properties.
bool SameProperties(const std::vector<ContentLine>& a, const std::vector<ContentLine>& b,
                    CardinalityOf cardinality);

}  // namespace qv::sync
