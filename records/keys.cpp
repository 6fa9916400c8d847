#include "records/keys.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "util/dates.h"
#include "util/numbers.h"

namespace qv {

namespace {

// The field's stored text: up to its placeholder count, stopping early at a
// zero byte so that a damaged buffer never leaks into the key.
std::string StoredText(const RecordFile& file, FieldRef field) {
  return std::string(file.Text(field));
}

// Replaces count characters at pos; characters past the end of text are not
// there to replace (the result is cut back to the original length anyway).
void Replace(std::string& text, std::size_t pos, std::size_t count, const std::string& with) {
  if (pos >= text.size()) return;
  text.replace(pos, std::min(count, text.size() - pos), with);
}

std::string Part(const std::string& text, std::size_t pos, std::size_t count) {
  return pos >= text.size() ? std::string{} : text.substr(pos, count);
}

void RightJustifyContactNumber(std::string& text) {
  char number[256];
  FormatReal(number, ParseReal(Part(text, 0, kLinkLength).c_str()), kLinkLength, 0);
  Replace(text, 0, kLinkLength, number);
}

void AscendingDate(std::string& text, std::size_t pos) {
  Replace(text, pos, 8, DateSortKey(Part(text, pos, 8)));
}

char NinesComplementDigit(char c) {
  const int digit = c >= '0' && c <= '9' ? c - '0' : 0;
  return static_cast<char>('0' + 9 - digit);
}

// History key 1: newest first within a contact.
void DescendingTimeStamp(std::string& text) {
  Replace(text, 10, 8, DateSortKeyDescending(Part(text, 10, 8)));
  if (text.size() > 18) text[18] = static_cast<char>(255 - static_cast<unsigned char>(text[18]));
  if (text.size() > 19) {
    const int hour = std::clamp(static_cast<int>(ParseLong(Part(text, 19, 2).c_str())), 0, 99);
    const int complement = 99 - hour;
    Replace(text, 19, 2,
            {static_cast<char>('0' + complement / 10), static_cast<char>('0' + complement % 10)});
  }
  for (std::size_t pos : {21u, 22u})
    if (text.size() > pos) text[pos] = NinesComplementDigit(text[pos]);
}

bool HasContactNumberPart(FileId file, int key) {
  if (file == FileId::Contacts) return key == kContactKey || key == 14;
  return ParentLinkOf(file).file != 0 && key == 1;
}

}  // namespace

char* ComposeKey(char* out, const RecordFile& file, int key) {
  std::string text;
  {
    for (const KeyPart& part : KeyPartsOf(file.Id(), key)) {
      const std::string stored = StoredText(file, part.field);
      text += part.count == KeyPart::kWholeField ? stored : Part(stored, part.start, part.count);
    }
  }
  text.resize(std::min<std::size_t>(text.size(), kKeyBufferSize - 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

void KeyForm(char* text, FileId file, int key) {
  const std::size_t length = std::strlen(text);
  std::string form(text, length);
  if (HasContactNumberPart(file, key)) RightJustifyContactNumber(form);
  const bool schedule = file == FileId::Schedule, history = file == FileId::History;
  if (schedule && key == 1) AscendingDate(form, 10);
  if ((schedule || history) && key == 2) AscendingDate(form, 0);
  if (history && key == 1) DescendingTimeStamp(form);
  form.resize(std::min(form.size(), length));
  // The complemented AM letter can be a zero byte; the key then ends there,
  // as it always did.
  std::memcpy(text, form.data(), form.size());
  text[form.size()] = '\0';
}

char* BuildKey(char* out, const RecordFile& file, int key) {
  ComposeKey(out, file, key);
  KeyForm(out, file.Id(), key);
  return out;
}

char* LinkPrefix(char* out, const RecordFile& file) {
  const ParentLink link = ParentLinkOf(file.Id());
  if (link.file == 0 || file.Parent() == nullptr) {
    out[0] = '\0';
    return out;
  }
  BuildKey(out, *file.Parent(), link.key);
  if (std::strlen(out) > static_cast<std::size_t>(link.length)) out[link.length] = '\0';
  return out;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace qv
