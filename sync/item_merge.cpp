/*
 * Reads versions of a contact or calendar item into component trees, compares them and writes the
 * merge back as one text. Parsing picks the component that carries the item, the vCard itself or
 * the first event or to-do, and comparison and merge work on that component's properties. The
 * merge starts from a copy of this side's tree, passes the properties through the three-way merge,
 * puts the server's losing values into the notes, and last fills in components this side has none
 * of. Nothing is kept between calls.
 */
#include "sync/item_merge.h"

#include <algorithm>

#include "exchange/content_lines.h"

namespace qv::sync {
namespace {

CardinalityOf CardinalityFor(CollectionKind kind) {
  return kind == CollectionKind::AddressBook ? CardProperty : CalendarProperty;
}

bool IsCalendarItem(const Component& component) {
  return component.name == "VEVENT" || component.name == "VTODO";
}

// The property that takes the notes of a conflict: a contact's NOTE of its
// first screen (no group, no screen parameter), an item's DESCRIPTION.
bool IsNotesLine(CollectionKind kind, const ContentLine& line) {
  if (kind == CollectionKind::Calendar) return line.name == "DESCRIPTION";
  return line.name == "NOTE" && line.group.empty() &&
         line.parameters.find(";X-QV-SCREEN=") == std::string::npos;
}

void AddToNotes(CollectionKind kind, std::vector<ContentLine>& properties,
                const std::vector<std::string>& lines) {
  ContentLine* notes = nullptr;
  for (ContentLine& line : properties)
    if (IsNotesLine(kind, line)) notes = &line;
  if (notes == nullptr) {
    ContentLine& added = properties.emplace_back();
    added.name = kind == CollectionKind::Calendar ? "DESCRIPTION" : "NOTE";
    notes = &added;
  }
  // The old value is unescaped first and the whole escaped again, so that escapes already in the
  // notes are not doubled.
  std::string text = UnescapeText(notes->value);
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  notes->value = EscapeText(text);
}

// The server's components of a name this side has none of (an alarm set
// on a phone, the time zone its times name) are kept.
void AddMissingComponents(std::vector<Component>& mine, const std::vector<Component>& theirs) {
  // The names are taken before anything is added: with no alarm here and two on the server both
  // arrive, where a check against the growing list would drop the second. One alarm here keeps out
  // all of the server's.
  std::vector<std::string> names;
  for (const Component& component : mine) names.push_back(component.name);
  for (const Component& component : theirs)
    if (std::find(names.begin(), names.end(), component.name) == names.end())
      mine.push_back(component);
}

}  // namespace

bool ParseItem(CollectionKind kind, std::string_view text, ParsedItem& item, std::string& error) {
  item = ParsedItem{};
  if (!ParseComponent(text, item.root, error)) return false;
  if (kind == CollectionKind::AddressBook) {
    if (item.root.name != "VCARD") {
      error = "not a vCard (" + item.root.name + ")";
      return false;
    }
  } else {
    if (item.root.name != "VCALENDAR") {
      error = "not a calendar object (" + item.root.name + ")";
      return false;
    }
    for (std::size_t i = 0; i < item.root.components.size(); ++i)
      if (IsCalendarItem(item.root.components[i])) {
        item.mainComponent = static_cast<int>(i);
        break;
      }
    if (item.mainComponent < 0) {
      error = "no event or to-do in the calendar object";
      return false;
    }
  }
  // Main() follows mainComponent, so this has to come after the search above: a calendar object's
  // UID is read from its event or to-do, not from the VCALENDAR around it.
  item.uid = UnescapeText(item.Main().Value("UID"));
  if (item.uid.empty()) {
    error = "no UID";
    return false;
  }
  return true;
}

bool SameItem(CollectionKind kind, const ParsedItem& a, const ParsedItem& b) {
  return a.Main().name == b.Main().name &&
         SameProperties(a.Main().properties, b.Main().properties, CardinalityFor(kind));
}

std::vector<std::string> ConflictLines(const PropertyConflict& conflict) {
  std::vector<std::string> lines;
  for (const ContentLine& line : conflict.remote)
    lines.push_back("Sync conflict, the server had: " + line.name + ": " +
                    UnescapeText(line.value));
  if (lines.empty()) lines.push_back("Sync conflict, the server had no " + conflict.name);
  return lines;
}

MergedItem MergeItems(CollectionKind kind, const ParsedItem* base, const ParsedItem& local,
                      const ParsedItem& remote, Conflicts conflicts) {
  MergedItem merged;
  Component result = local.root;
  // For a calendar this refers into result.components, and growing that vector may move its
  // elements: `main` must not be used once the server's other components are added to it below.
  Component& main = local.mainComponent < 0
                        ? result
                        : result.components[static_cast<std::size_t>(local.mainComponent)];
  if (local.Main().name != remote.Main().name) {
    // An event on one side and a to-do on the other: this side's stays whole.
    merged.conflicts.push_back({"BEGIN", {}, {}});
    AddToNotes(kind, main.properties,
               {"Sync conflict, the server had this as a " + remote.Main().name});
    merged.text = WriteComponent(result);
    return merged;
  }
  // A base of the other kind (an event that is a to-do on both sides now) is left out, and the
  // merge runs as for a first sync.
  const bool sameKindOfBase = base && base->Main().name == local.Main().name;
  MergedProperties properties =
      MergeProperties(sameKindOfBase ? &base->Main().properties : nullptr, local.Main().properties,
                      remote.Main().properties, CardinalityFor(kind));
  // Cleared before the notes are gathered, so that neither the notes nor the returned conflicts
  // mention them.
  if (conflicts == Conflicts::Resolved) properties.conflicts.clear();
  std::vector<std::string> notes;
  for (const PropertyConflict& conflict : properties.conflicts)
    for (std::string& line : ConflictLines(conflict)) notes.push_back(std::move(line));
  // The notes go into the merged properties, so a DESCRIPTION that is itself in conflict keeps
  // this side's "Call" and gains the line "Sync conflict, the server had: DESCRIPTION: Write".
  if (!notes.empty()) AddToNotes(kind, properties.properties, notes);
  main.properties = std::move(properties.properties);
  AddMissingComponents(main.components, remote.Main().components);
  if (local.mainComponent >= 0) {
    // Beside the event or to-do (time zones): not the other items.
    std::vector<Component> beside;
    for (const Component& component : remote.root.components)
      if (!IsCalendarItem(component)) beside.push_back(component);
    AddMissingComponents(result.components, beside);
  }
  merged.conflicts = std::move(properties.conflicts);
  merged.text = WriteComponent(result);
  return merged;
}

}  // namespace qv::sync
