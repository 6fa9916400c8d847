#include "sync/property_merge.h"

#include <algorithm>
#include <string>

namespace qv::sync {
namespace {

using Lines = std::vector<ContentLine>;

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

Lines Named(const Lines& all, const std::string& name) {
  Lines out;
  for (const ContentLine& line : all)
    if (line.name == name) out.push_back(line);
  return out;
}

std::vector<std::string> SortedTexts(const Lines& lines) {
  std::vector<std::string> texts;
  for (const ContentLine& line : lines) texts.push_back(line.Text());
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

bool SameSet(const Lines& a, const Lines& b) { return SortedTexts(a) == SortedTexts(b); }

bool Contains(const Lines& lines, const ContentLine& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void AddOnce(Lines& out, const ContentLine& line) {
  if (!Contains(out, line)) out.push_back(line);
}

// Additions from both sides stay; what either side removed goes.
Lines MergeSets(const Lines& base, const Lines& local, const Lines& remote) {
  Lines out;
  for (const ContentLine& line : local)
    if (Contains(remote, line) || !Contains(base, line)) AddOnce(out, line);
  for (const ContentLine& line : remote)
    if (!Contains(local, line) && !Contains(base, line)) AddOnce(out, line);
  return out;
}

// The property names in the order they first appear in a, then in b.
std::vector<std::string> Names(const Lines& a, const Lines& b) {
  std::vector<std::string> names;
  for (const Lines* lines : {&a, &b})
    for (const ContentLine& line : *lines)
      if (std::find(names.begin(), names.end(), line.name) == names.end())
        names.push_back(line.name);
  return names;
}

Lines WithoutIgnored(const Lines& lines, CardinalityOf cardinality) {
  Lines out;
  for (const ContentLine& line : lines)
    if (cardinality(line.name) != Cardinality::Ignored) out.push_back(line);
  return out;
}

}  // namespace

Cardinality CardProperty(std::string_view name) {
  if (OneOf(name, {"VERSION", "PRODID", "REV"})) return Cardinality::Ignored;
  // One value each, as the contact's fields hold them.
  if (OneOf(name, {"UID", "FN", "N", "BDAY", "ANNIVERSARY", "GENDER", "KIND", "ORG", "TITLE",
                   "ROLE", "NOTE"}) ||
      name.starts_with("X-QV-"))
    return Cardinality::Once;
  return Cardinality::Many;
}

Cardinality CalendarProperty(std::string_view name) {
  if (OneOf(name, {"DTSTAMP", "LAST-MODIFIED", "SEQUENCE"})) return Cardinality::Ignored;
  if (OneOf(name, {"UID", "DTSTART", "DTEND", "DURATION", "DUE", "SUMMARY", "DESCRIPTION",
                   "LOCATION", "STATUS", "PRIORITY", "CLASS", "COMPLETED", "PERCENT-COMPLETE",
                   "TRANSP", "URL", "ORGANIZER", "RRULE", "CREATED"}) ||
      name.starts_with("X-QV-"))
    return Cardinality::Once;
  return Cardinality::Many;
}

MergedProperties MergeProperties(const std::vector<ContentLine>* base,
                                 const std::vector<ContentLine>& local,
                                 const std::vector<ContentLine>& remote,
                                 CardinalityOf cardinality) {
  MergedProperties merged;
  const Lines none;
  for (const std::string& name : Names(local, remote)) {
    const Lines mine = Named(local, name);
    const Cardinality kind = cardinality(name);
    if (kind == Cardinality::Ignored) {
      merged.properties.insert(merged.properties.end(), mine.begin(), mine.end());
      continue;
    }
    const Lines theirs = Named(remote, name);
    const Lines agreed = base ? Named(*base, name) : none;
    const Lines* taken = &mine;
    Lines combined;
    if (SameSet(mine, theirs) || (base && SameSet(theirs, agreed))) {
      taken = &mine;
    } else if (base && SameSet(mine, agreed)) {
      taken = &theirs;
    } else if (kind == Cardinality::Many) {
      combined = MergeSets(agreed, mine, theirs);
      taken = &combined;
    } else {
      merged.conflicts.push_back({name, mine, theirs});
    }
    merged.properties.insert(merged.properties.end(), taken->begin(), taken->end());
  }
  return merged;
}

bool SameProperties(const std::vector<ContentLine>& a, const std::vector<ContentLine>& b,
                    CardinalityOf cardinality) {
  return SameSet(WithoutIgnored(a, cardinality), WithoutIgnored(b, cardinality));
}

}  // namespace qv::sync
