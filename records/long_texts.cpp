/*
 * Splits a text between a fixed field and a memo chain of the same data file, and joins the two
 * again. Chain records change on disk at once, while the field and the memo number change only in
 * the buffer, so the owning record must be written afterwards. The readers start from the buffer,
 * which must already hold the wanted record.
 */
#include "records/long_texts.h"

#include <algorithm>

#include "records/memo_chains.h"

namespace qv {

void StoreLongText(RecordFile& file, FieldRef field, FieldRef more, std::string_view text) {
  const std::size_t inField = file.Field(field).length;
  file.SetText(field, text.substr(0, std::min(inField, text.size())));
  const std::string_view rest = text.size() > inField ? text.substr(inField) : std::string_view{};
  // An empty or all-blank rest gives 0 here, and the old chain's records are deleted.
  file.SetMemo(more, WriteMemoChain(file.Data(), file.Memo(more), rest.data(),
                                    static_cast<int>(rest.size())));
}

std::string ReadLongText(RecordFile& file, FieldRef field, FieldRef more, std::size_t length) {
  const FieldVar& stored = file.Field(field);
  std::string text(stored.value, std::min<std::size_t>(stored.length, length));
  if (length > text.size() && file.Memo(more) != 0) {
    // Blanks first, because ReadMemoChain leaves positions past the chain's end untouched.
    std::string rest(length - text.size(), ' ');
    ReadMemoChain(file.Data(), file.Memo(more), rest.data(), static_cast<int>(rest.size()));
    text += rest;
  }
  text.resize(length, ' ');
  return text;
}

std::string ReadLongTextTrimmed(RecordFile& file, FieldRef field, FieldRef more) {
  std::string text(file.Text(field));
  if (file.Memo(more) != 0) {
    const auto chain = MemoChainRecords(file.Data(), file.Memo(more));
    std::string rest(
        chain.size() * static_cast<std::size_t>(MemoBytesPerRecord(file.RecordLength())), ' ');
    ReadMemoChain(file.Data(), file.Memo(more), rest.data(), static_cast<int>(rest.size()));
    text += rest;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void DropLongTextChain(RecordFile& file, FieldRef more) {
  DeleteMemoChain(file.Data(), file.Memo(more));
  file.SetMemo(more, 0);
}

}  // namespace qv
