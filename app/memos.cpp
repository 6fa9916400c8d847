#include "app/memos.h"

#include <cassert>
#include <string>
#include <vector>

#include "app/contact_screens.h"
#include "app/record_ops.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "console/keyboard.h"
#include "engine/transaction.h"
#include "entry/memo_editor.h"
#include "entry/screen_edit.h"
#include "records/application_files.h"
#include "records/memo_chains.h"
#include "records/screen_layout.h"

namespace qv {

namespace {

// A zero byte is no part of a memo (bytes 1 to 31 are the code page's
// glyphs): a damaged chain's zero bytes become blanks as the text is loaded.
void BlankZeroBytes(std::string& text) {
  for (char& c : text)
    if (c == '\0') c = ' ';
}

// The stored owning record points at the new chain: only its memo field
// changes.
void StoreMemoReference(DataFile& file, int32_t ownerRecordNo, const FieldVar& memoField,
                        int32_t first) {
  // The record is read afresh from the file instead of being taken from the field buffer, so
  // unsaved changes to other fields are not written along with it. The number goes in lowest byte
  // first: 300 becomes 2C 01 00 00.
  std::vector<char> record(file.recordLength);
  ReadRecord(file, ownerRecordNo, record.data());
  for (int i = 0; i < kMemoFieldSize; ++i)
    record[memoField.offset + static_cast<std::size_t>(i)] =
        static_cast<char>(static_cast<uint32_t>(first) >> (8 * i));
  WriteRecord(file, ownerRecordNo, record.data());
}

// The memo field of a contact screen, from the screens' table.
const ScreenField* MemoPlace(int screen) {
  for (const ScreenField& field : kScreenFields)
    if (field.screen == screen && field.memoRows > 0) return &field;
  return nullptr;
}

// A note whose chain breaks off shows what could be read, and says on its
// last row shown that the rest is lost and how to mend the file.
void MarkDamaged(std::string& text, const MemoLayout& layout) {
  constexpr char kDamaged[] = "*** The rest of this note is damaged: qvdb repair mends it ***";
  const std::size_t row = static_cast<std::size_t>(layout.width) * (layout.rows - 1);
  std::string line(kDamaged);
  line.resize(static_cast<std::size_t>(layout.width), ' ');
  text.replace(row, line.size(), line);
}

}  // namespace

void ShowMemo(int x, int y, uint8_t attribute, const FieldVar& memoField, DataFile& file,
              Window* window) {
  const MemoLayout layout = MemoLayoutOf(memoField.picture);
  assert(layout.width > 0);
  std::string text(static_cast<std::size_t>(layout.width * layout.rows), ' ');
  bool damaged = false;
  ReadMemoChain(file, MemoReference(memoField), text.data(), static_cast<int>(text.size()),
                &damaged);
  if (damaged) MarkDamaged(text, layout);
  ShowMemoText(text, layout, 1, x, y, attribute, window);
}

void EditMemo(int x, int y, uint8_t finalAttribute, FieldVar& memoField, Window* window,
              Window* helpWindow, DataFile& file, int32_t ownerRecordNo) {
  const MemoLayout layout = MemoLayoutOf(memoField.picture);
  assert(layout.width > 0);
  std::string text(static_cast<std::size_t>(layout.capacity), ' ');
  // A damaged note is edited from what could be read; storing it makes a
  // sound chain of it.
  bool damaged = false;
  ReadMemoChain(file, MemoReference(memoField), text.data(), layout.capacity, &damaged);
  BlankZeroBytes(text);
  const std::string stored = text;
  const uint8_t key = EditMemoText(text, layout, x, y, finalAttribute, window, helpWindow);
  if (key == key::Esc) {
    // The change is thrown away: the screen shows the memo as stored.
    ShowMemoText(stored, layout, 1, x, y, finalAttribute, window);
    return;
  }
  // The chain and the stored owner's reference to it reach the file together.
  BeginUpdate();
  const int32_t first =
      WriteMemoChain(file, MemoReference(memoField), text.data(), layout.capacity);
  SetMemoReference(memoField, first);
  if (ownerRecordNo > 0) StoreMemoReference(file, ownerRecordNo, memoField, first);
  CommitUpdate();
}

bool ScreenHasMemo(int screen) { return MemoPlace(screen) != nullptr; }

void ShowMemoOfScreen(int screen) {
  const ScreenField* place = MemoPlace(screen);
  if (place == nullptr) return;
  RecordFile& file = FileOf(place->field.file);
  if (!file.IsOpen()) return;
  ShowMemo(place->column, place->row, 0, file.Field(place->field), file.Data(),
           ScreenWindow(screen));
}

void EditMemoOfScreen(int screen, int /*fieldNo*/) {
  const ScreenField* place = MemoPlace(screen);
  if (place == nullptr || !AllFilesOpen()) return;
  RecordFile& file = FileOf(place->field.file);
  const bool adding =
      CurrentOperation == RecordOperation::Add || CurrentOperation == RecordOperation::Copy;
  const bool stored = !adding && file.recordPresent && file.currentRecordNo > 0;
  EditMemo(place->column, place->row, 0, file.Field(place->field), ScreenWindow(screen),
           HelpWindow(place->help), file.Data(), stored ? file.currentRecordNo : 0);
}

void MemoKey() {
  const ScreenField* place = MemoPlace(CurrentScreen);
  if (place == nullptr || !AllFilesOpen()) return;
  RecordFile& file = FileOf(place->field.file);
  if (file.currentRecordNo <= 0 || !BelongsToContact(file)) return;
  EditMemo(place->column, place->row, 0, file.Field(place->field), ScreenWindow(CurrentScreen),
           HelpWindow(place->help), file.Data(), file.currentRecordNo);
}

void MemosInit() {
  static bool started = false;
  // A second call returns here and leaves the hooks as they are, even if others were installed in
  // between.
  if (started) return;
  started = true;
  SetMemoDisplayHook(ShowMemoOfScreen);
  SetMemoEntryHook(EditMemoOfScreen);
}

}  // namespace qv
