/*
 * Stores a list of entries per contact, value and extra joined in one long text, and turns
 * properties into such entries and back. Writing replaces the contact's whole list, and key 1
 * returns the entries in the order they were given. EntryOf and PropertyOf are a pair for kind
 * 'P'; OriginalEntry and OriginalOf build on them for kind 'O', with field names and a fingerprint
 * in front. Reading and writing the list share the file's one record buffer and leave it cleared.
 */
#include "records/kept_properties.h"

#include <algorithm>
#include <cstring>

#include "records/keys.h"
#include "records/last_ok_scope.h"
#include "records/long_texts.h"
#include "records/record_keys.h"

namespace qv {

namespace {

namespace k = kept;

RecordFile& Kept(RecordFileSet& files) { return files[FileId::KeptProperties]; }

// Each control character becomes one blank, so the text keeps its length.
std::string WithoutControls(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

std::string TrimmedRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 letters pass
// unchanged.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// The contact's link prefix in key 1: its number right-justified.
std::string ContactPrefix(RecordFile& file, long contactNumber) {
  file.Clear();
  file.SetNumber(k::RECORD_NO, contactNumber);
  char key[kKeyBufferSize];
  BuildKey(key, file, 1);
  // Cut after the link, the key matches the contact's entries whatever follows it.
  key[kLinkLength] = '\0';
  return key;
}

// The record numbers of the contact's entries, in their order.
std::vector<int32_t> EntryRecords(RecordFile& file, long contactNumber) {
  // The numbers are gathered before a caller touches a record, so removing entries cannot disturb
  // the walk over the index.
  const std::string prefix = ContactPrefix(file, contactNumber);
  char key[kKeyBufferSize] = {};
  prefix.copy(key, kKeyBufferSize - 1);
  std::vector<int32_t> records;
  int32_t record = 0;
  IndexFile& index = file.Key(1);
  for (EngineResult step = SeekKey(index, record, key); step && StartsWith(key, prefix.c_str());
       step = NextIndexKey(index, record, key))
    records.push_back(record);
  return records;
}

}  // namespace

KeptEntry KeptEntryInBuffer(RecordFile& file) {
  KeptEntry entry;
  const std::string_view kind = file.Text(k::KIND);
  entry.kind = kind.empty() ? ' ' : kind.front();
  // The lengths divide the one stored text: with 5 and 10, characters 0 to 4 are the value and 5
  // to 14 the extra. A negative length counts as 0, since it has no valid conversion to an
  // unsigned size.
  const auto valueLength = static_cast<std::size_t>(std::max(0.0, file.Number(k::VALUE_LENGTH)));
  const auto extraLength = static_cast<std::size_t>(std::max(0.0, file.Number(k::EXTRA_LENGTH)));
  const std::string text = ReadLongText(file, k::TEXT, k::MORE, valueLength + extraLength);
  entry.value = text.substr(0, valueLength);
  entry.extra = text.substr(valueLength);
  entry.name = TrimmedRight(file.Text(k::NAME));
  return entry;
}

namespace {

// Splits at `separator` where it is not inside double quotes.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator) {
  // Starting with one part, even an empty text gives a result whose front() is valid. Quotes stay
  // in the parts, and after an unclosed quote nothing more is split.
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == separator && !quoted) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

// A comma or semicolon in a bare value would be taken for a separator when PropertyOf reads the
// text back.
std::string QuotedWhenNeeded(const std::string& value) {
  return value.find_first_of(",;:") == std::string::npos ? value : "\"" + value + "\"";
}

}  // namespace

std::vector<KeptEntry> ReadKeptEntries(RecordFileSet& files, long contactNumber) {
  const LastOkScope lastOk;
  RecordFile& file = Kept(files);
  std::vector<KeptEntry> entries;
  for (int32_t record : EntryRecords(file, contactNumber)) {
    ReadRecord(file.Data(), record, file.Buffer());
    entries.push_back(KeptEntryInBuffer(file));
  }
  file.Clear();
  return entries;
}

void WriteKeptEntries(RecordFileSet& files, long contactNumber,
                      const std::vector<KeptEntry>& entries) {
  const LastOkScope lastOk;
  RecordFile& file = Kept(files);
  // Keys and chain go while the buffer still holds the record they belong to. An empty list of
  // entries leaves the contact with none.
  for (int32_t record : EntryRecords(file, contactNumber)) {
    ReadRecord(file.Data(), record, file.Buffer());
    RemoveRecordKeys(file, record);
    DropLongTextChain(file, k::MORE);
    DeleteRecord(file.Data(), record);
  }
  long order = 0;
  for (const KeptEntry& entry : entries) {
    const std::string value = WithoutControls(entry.value), extra = WithoutControls(entry.extra);
    file.Clear();
    file.ClearStatusField();
    file.SetNumber(k::RECORD_NO, contactNumber);
    file.SetNumber(k::ORDER, ++order);
    file.SetText(k::KIND, std::string(1, entry.kind));
    file.SetText(k::NAME, WithoutControls(entry.name));
    file.SetNumber(k::VALUE_LENGTH, static_cast<long>(value.size()));
    file.SetNumber(k::EXTRA_LENGTH, static_cast<long>(extra.size()));
    StoreLongText(file, k::TEXT, k::MORE, value + extra);
    int32_t record = 0;
    file.InsertBuffer(record);
    RecordKeys none, keys;
    BuildRecordKeys(keys, file);
    InsertChangedKeys(file, record, none, keys);
  }
  file.Clear();
}

// A value may itself be a list: a quoted "home,work" arrives here as one value and gives two
// types. Parameter names must be in upper case, as PropertyOf leaves them.
std::vector<std::string> KeptProperty::Types() const {
  std::vector<std::string> types;
  for (const KeptParameter& parameter : parameters)
    if (parameter.name == "TYPE")
      for (const std::string& value : parameter.values)
        for (const std::string& type : SplitOutsideQuotes(value, ','))
          if (!type.empty()) types.push_back(Lower(type));
  return types;
}

bool KeptProperty::HasType(std::string_view type) const {
  const std::vector<std::string> types = Types();
  return std::find(types.begin(), types.end(), Lower(std::string(type))) != types.end();
}

// Ranks 1 to 100 all count alike; a text that does not begin with a number reads as 0 and does not
// count. Without such a rank, the type "pref" decides.
bool KeptProperty::Preferred() const {
  for (const KeptParameter& parameter : parameters)
    if (parameter.name == "PREF")
      for (const std::string& value : parameter.values)
        if (const long rank = std::atol(value.c_str()); rank >= 1 && rank <= 100) return true;
  return HasType("pref");
}

KeptEntry EntryOf(const KeptProperty& property) {
  KeptEntry entry;
  entry.kind = 'P';
  entry.name = Upper(property.name);
  entry.value = property.value;
  entry.extra = (property.group.empty() ? "" : property.group + ".") + entry.name;
  for (const KeptParameter& parameter : property.parameters) {
    entry.extra += ";" + Upper(parameter.name);
    for (std::size_t i = 0; i < parameter.values.size(); ++i)
      entry.extra += (i == 0 ? "=" : ",") + QuotedWhenNeeded(parameter.values[i]);
  }
  return entry;
}

// Reads item1.EMAIL;TYPE=home,"a,b" as group item1, name EMAIL and the TYPE values home and a,b.
// An entry of another kind or without a name is refused; `property` may have been reset by then.
bool PropertyOf(const KeptEntry& entry, KeptProperty& property) {
  if (entry.kind != 'P' || entry.extra.empty()) return false;
  const std::vector<std::string> pieces = SplitOutsideQuotes(entry.extra, ';');
  property = KeptProperty{};
  const std::string& head = pieces.front();
  const std::size_t dot = head.find('.');
  property.group = dot == std::string::npos ? "" : head.substr(0, dot);
  property.name = Upper(dot == std::string::npos ? head : head.substr(dot + 1));
  if (property.name.empty()) return false;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    // Only the first equals sign divides. A parameter without one keeps its name and has no
    // values, and EntryOf writes it back the same way.
    const std::size_t equals = pieces[i].find('=');
    KeptParameter parameter;
    parameter.name = Upper(pieces[i].substr(0, equals));
    if (equals != std::string::npos)
      for (const std::string& value : SplitOutsideQuotes(pieces[i].substr(equals + 1), ','))
        parameter.values.push_back(Unquoted(value));
    property.parameters.push_back(std::move(parameter));
  }
  property.value = entry.value;
  return true;
}

// Fields F1 and F2 with fingerprint 9a put "F1,F2=9a;" before the property's own text. OriginalOf
// cuts at the first equals sign and the first semicolon, so field names must hold neither, and the
// fingerprint no semicolon.
KeptEntry OriginalEntry(const KeptProperty& property, const std::vector<std::string>& fields,
                        const std::string& fingerprint) {
  KeptEntry entry = EntryOf(property);
  entry.kind = 'O';
  std::string prefix;
  for (const std::string& field : fields) prefix += (prefix.empty() ? "" : ",") + field;
  entry.extra = prefix + "=" + fingerprint + ";" + entry.extra;
  return entry;
}

bool OriginalOf(const KeptEntry& entry, KeptProperty& property, std::vector<std::string>& fields,
                std::string& fingerprint) {
  if (entry.kind != 'O') return false;
  const std::size_t equals = entry.extra.find('='), semicolon = entry.extra.find(';');
  // The equals sign must come first: EMAIL;TYPE=home has its semicolon at 5 and its equals sign at
  // 10, so it carries no such prefix.
  if (equals == std::string::npos || semicolon == std::string::npos || semicolon < equals)
    return false;
  fields.clear();
  for (const std::string& field : SplitOutsideQuotes(entry.extra.substr(0, equals), ','))
    if (!field.empty()) fields.push_back(field);
  fingerprint = entry.extra.substr(equals + 1, semicolon - equals - 1);
  // PropertyOf takes only kind 'P', so it gets a copy with the kind changed and the prefix
  // removed.
  KeptEntry head = entry;
  head.kind = 'P';
  head.extra = entry.extra.substr(semicolon + 1);
  return PropertyOf(head, property);
}

std::string PreferredEmail(const std::vector<KeptEntry>& entries) {
  std::string first;
  for (const KeptEntry& entry : entries) {
    KeptProperty property;
    if (!PropertyOf(entry, property) || property.name != "EMAIL") continue;
    // The first preferred address wins over earlier plain ones; with none preferred, the first
    // that is not empty is returned.
    if (property.Preferred()) return property.value;
    if (first.empty()) first = property.value;
  }
  return first;
}

}  // namespace qv
