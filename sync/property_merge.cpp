#include "sync/property_merge.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace qv::sync {
namespace {

using Lines = std::vector<ContentLine>;

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Where a line belongs in the merge.  A property that occurs once is one
// slot per group and per own identifying parameter (NOTE of screen 1 and
// NOTE;X-QV-SCREEN=5 are two fields, so are assoc1.X-QV-TITLE and
// assoc2.X-QV-TITLE); the lines of a set go together under their name.
std::string SlotOf(const ContentLine& line, CardinalityOf cardinality) {
  if (cardinality(line.name) != Cardinality::Once) return line.name;
  std::string slot = line.group + "." + line.name;
  std::size_t at = 0;
  while ((at = line.parameters.find(";X-QV-", at)) != std::string::npos) {
    const std::size_t end = line.parameters.find(';', at + 1);
    slot += line.parameters.substr(at, end == std::string::npos ? end : end - at);
    at += 1;
  }
  return slot;
}

Lines InSlot(const Lines& all, const std::string& slot, CardinalityOf cardinality) {
  Lines out;
  for (const ContentLine& line : all)
    if (SlotOf(line, cardinality) == slot) out.push_back(line);
  return out;
}

bool IsLowerWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// A telephone's text value and its voice type are what a line without them
// means too (a phone writes "TEL;TYPE=work:", the database
// "TEL;TYPE=voice,work;VALUE=text:"): two spellings of one number must
// meet as one, or a merge would keep it twice.
std::string TelephoneParameters(std::string_view parameters) {
  std::string out;
  std::size_t at = 0;
  while (at < parameters.size()) {
    const std::size_t end = std::min(parameters.find(';', at + 1), parameters.size());
    const std::string_view parameter = parameters.substr(at, end - at);  // ";NAME=value"
    at = end;
    if (parameter.starts_with(";VALUE=") && IsLowerWord(parameter.substr(7), "text")) continue;
    if (!parameter.starts_with(";TYPE=")) {
      out += parameter;
      continue;
    }
    std::string types;
    std::size_t from = 6;
    while (from <= parameter.size()) {
      const std::size_t comma = std::min(parameter.find(',', from), parameter.size());
      const std::string_view type = parameter.substr(from, comma - from);
      if (type != "voice") types += (types.empty() ? "" : ",") + std::string(type);
      from = comma + 1;
    }
    if (!types.empty()) out += ";TYPE=" + types;
  }
  return out;
}

// The line as the merge compares it.
std::string Compared(const ContentLine& line) {
  if (line.name != "TEL") return line.Text();
  ContentLine plain = line;
  plain.parameters = TelephoneParameters(line.parameters);
  return plain.Text();
}

std::vector<std::string> SortedTexts(const Lines& lines) {
  std::vector<std::string> texts;
  for (const ContentLine& line : lines) texts.push_back(Compared(line));
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

bool SameSet(const Lines& a, const Lines& b) { return SortedTexts(a) == SortedTexts(b); }

bool Contains(const Lines& lines, const ContentLine& line) {
  const std::string wanted = Compared(line);
  return std::any_of(lines.begin(), lines.end(),
                     [&](const ContentLine& other) { return Compared(other) == wanted; });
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

// The slots in the order they first appear in a, then in b.
std::vector<std::string> Slots(const Lines& a, const Lines& b, CardinalityOf cardinality) {
  std::vector<std::string> slots;
  for (const Lines* lines : {&a, &b})
    for (const ContentLine& line : *lines) {
      std::string slot = SlotOf(line, cardinality);
      if (std::find(slots.begin(), slots.end(), slot) == slots.end())
        slots.push_back(std::move(slot));
    }
  return slots;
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
  for (const std::string& slot : Slots(local, remote, cardinality)) {
    const Lines mine = InSlot(local, slot, cardinality);
    const Lines theirs = InSlot(remote, slot, cardinality);
    const std::string& name = mine.empty() ? theirs.front().name : mine.front().name;
    const Cardinality kind = cardinality(name);
    if (kind == Cardinality::Ignored) {
      merged.properties.insert(merged.properties.end(), mine.begin(), mine.end());
      continue;
    }
    const Lines agreed = base ? InSlot(*base, slot, cardinality) : none;
    const Lines* taken = &mine;
    Lines combined;
    if (SameSet(mine, theirs) || (base && SameSet(theirs, agreed)) || (!base && theirs.empty())) {
      taken = &mine;
    } else if ((base && SameSet(mine, agreed)) || (!base && mine.empty())) {
      // Without a base, a property only one side has is that side's
      // addition, not a change of the other's.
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
