// Whole items as the sync meets them: a vCard, or a calendar object holding
// one event or to-do.  Their identity (the UID), whether two texts say the
// same, and the merge of three versions into one text.
//
// Properties that both sides changed differently are kept both: the merged
// item holds this side's value, and the server's value is added to the
// item's notes (a contact's NOTE, an event's or to-do's DESCRIPTION) on a
// line of its own:  "Sync conflict, the server had: FN: Ada Byron".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync/content_model.h"
#include "sync/dav_client.h"
#include "sync/property_merge.h"

namespace qv::sync {

struct ParsedItem {
  Component root;          // VCARD, or VCALENDAR
  int mainComponent = -1;  // the event's or to-do's place in root.components; -1: root itself
  std::string uid;

  const Component& Main() const {
    return mainComponent < 0 ? root : root.components[static_cast<std::size_t>(mainComponent)];
  }
  Component& Main() {
    return mainComponent < 0 ? root : root.components[static_cast<std::size_t>(mainComponent)];
  }
};

// False with a reason for a text that is not a vCard (an address book), or
// not a calendar object with an event or to-do (a calendar), or has no UID.
bool ParseItem(CollectionKind kind, std::string_view text, ParsedItem& item, std::string& error);

// The same properties (stamps such as REV and DTSTAMP left aside), in the
// same kind of component.
bool SameItem(CollectionKind kind, const ParsedItem& a, const ParsedItem& b);

struct MergedItem {
  std::string text;
  std::vector<PropertyConflict> conflicts;
};

// `base` null: no version both sides agreed on (a first sync).  The merged
// text keeps this side's other components (time zones, alarms), and takes
// the server's where this side has none of that name.
//
// With `conflicts` Noted, a property both sides changed differently keeps
// this side's value and the server's goes into the notes.  With Resolved
// this side's value is taken without a word: for a server whose version is
// the one both sides agreed on, where what differs from the base is only
// what this side cannot hold (the change to send is this side's alone).
enum class Conflicts { Noted, Resolved };
MergedItem MergeItems(CollectionKind kind, const ParsedItem* base, const ParsedItem& local,
                      const ParsedItem& remote, Conflicts conflicts = Conflicts::Noted);

// "Sync conflict, the server had: FN: Ada Byron" for each of the server's
// lines in the conflict ("... had no NOTE" when it had none).
std::vector<std::string> ConflictLines(const PropertyConflict& conflict);

}  // namespace qv::sync
