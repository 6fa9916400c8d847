// Memo fields of the contact files: shown from their chains, edited and
// stored back, the stored owning record kept pointing at its chain.
#include "app/memos.h"

#include "app/contact_screens.h"
#include "records/memo_chains.h"
#include "app/record_ops.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "engine/io_error.h"
#include "engine/transaction.h"
#include "entry/screen_edit.h"
#include "entry/field_editor.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screen/window.h"
#include "screen/window_file.h"
#include "tests/app/record_fixture.h"
#include "tests/records/test_files.h"
#include "app/screen_state.h"

namespace qv::testing {
namespace {

void Type(const std::string& text) {
  for (unsigned char c : text) platform::PushInput(platform::InputEvent::Key(c, 0));
}
void Press(uint8_t code) {
  if (code >= 128)
    platform::PushInput(platform::InputEvent::Key(0, static_cast<uint8_t>(code - 128)));
  else
    platform::PushInput(platform::InputEvent::Key(code, 0));
}

std::string Row(int row, int column, int count) {
  return platform::RenderRow(row).substr(static_cast<std::size_t>(column - 1),
                                         static_cast<std::size_t>(count));
}

class MemoFieldTest : public RecordFilesTest {
 protected:
  void SetUp() override {
    RecordFilesTest::SetUp();
    platform::StartHeadlessDisplay(25, true);
    KeyboardInit();
    WindowsInit();
    FieldEditorInit();
    contact_ = Store(1, {{"COMPANY", "Acme"}});
    notes_ = FindField(1, "NOTES");
  }
  void TearDown() override {
    platform::FlushInput();
    RecordFilesTest::TearDown();
  }
  DataFile& Contacts() { return *File(1).DataHandle(); }
  // The memo field of the stored contact record.
  int32_t StoredReference() {
    std::vector<char> record(Contacts().recordLength);
    ReadRecord(Contacts(), contact_, record.data());
    int32_t value = 0;
    std::memcpy(&value, record.data() + notes_->offset, 4);
    return value;
  }
  std::string StoredText() {
    std::string text(4028, ' ');
    ReadMemoChain(Contacts(), MemoReference(*notes_), text.data(), 4028);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  void Edit(int32_t owner) { EditMemo(3, 13, 0, *notes_, nullptr, nullptr, Contacts(), owner); }

  int32_t contact_ = 0;
  FieldVar* notes_ = nullptr;
};

TEST_F(MemoFieldTest, AKeptEditIsStoredAndTheStoredRecordPointsAtIt) {
  Type("Met at the fair");
  Press(key::F10);
  Edit(contact_);
  EXPECT_EQ(LastExitKey, key::F10);
  EXPECT_EQ(StoredText(), "Met at the fair");
  EXPECT_NE(MemoReference(*notes_), 0);
  EXPECT_EQ(StoredReference(), MemoReference(*notes_));
  EXPECT_EQ(ChainRecords(1).size(), 1u);

  // A longer text over it, then all blanks: no chain left at all.
  Press(key::CtrlEnd);
  Type("the end");
  Press(key::CtrlPgDn);
  Edit(contact_);
  EXPECT_EQ(StoredText().substr(52 * 76), "the end");
  EXPECT_EQ(StoredReference(), MemoReference(*notes_));
  Press(key::CtrlHome);
  Press(key::F5);
  Press(key::CtrlEnd);
  Press(key::F5);
  Press(key::CtrlPgUp);
  Edit(contact_);
  EXPECT_TRUE(BackwardExit);
  EXPECT_EQ(MemoReference(*notes_), 0);
  EXPECT_EQ(StoredReference(), 0);
  EXPECT_TRUE(ChainRecords(1).empty());
  ExpectIndexesConsistent();
}

TEST_F(MemoFieldTest, EscLeavesTheStoredChainAsItWas) {
  Type("first words");
  Press(key::F10);
  Edit(contact_);
  const int32_t first = MemoReference(*notes_);
  const auto before = FileBytes(directory_);
  Press(key::F5);
  Type("changed");
  Press(key::Esc);
  Edit(contact_);
  EXPECT_EQ(LastExitKey, key::Esc);
  EXPECT_EQ(MemoReference(*notes_), first);
  EXPECT_EQ(FileBytes(directory_), before);
  // The screen shows the stored text again.
  EXPECT_EQ(Row(13, 3, 11), "first words");
}

// A memo saved inside a record operation that is then abandoned goes with
// it: the chain and the stored record's reference are one change.
TEST_F(MemoFieldTest, AnAbandonedOperationTakesTheSavedMemoWithIt) {
  Type("kept");
  Press(key::F10);
  Edit(contact_);
  const int32_t kept = MemoReference(*notes_);
  const auto before = FileBytes(directory_);
  BeginUpdate();
  Press(key::CtrlEnd);
  Type("dropped with the edit");
  Press(key::F10);
  Edit(contact_);
  AbandonUpdate();
  SetMemoReference(*notes_, kept);
  EXPECT_EQ(FileBytes(directory_), before);
  EXPECT_EQ(StoredReference(), kept);
  EXPECT_EQ(StoredText(), "kept");
}

// While a record is being added it is not in the file: only the buffer's
// field receives the chain.
TEST_F(MemoFieldTest, AnOwnerNotYetStoredIsNotWritten) {
  Type("new");
  Press(key::F10);
  Edit(0);
  EXPECT_NE(MemoReference(*notes_), 0);
  EXPECT_EQ(StoredReference(), 0);
  EXPECT_EQ(StoredText(), "new");
}

TEST_F(MemoFieldTest, ShowMemoWritesTheFirstRowsOfTheChain) {
  std::string text = std::string(76, 'a') + std::string(76, 'b') + std::string("c\x01\0d", 4);
  SetMemoReference(*notes_,
                   WriteMemoChain(Contacts(), 0, text.data(), static_cast<int>(text.size())));
  ShowMemo(3, 13, 0x1E, *notes_, Contacts(), nullptr);
  EXPECT_EQ(Row(13, 3, 76), std::string(76, 'a'));
  EXPECT_EQ(Row(14, 3, 76), std::string(76, 'b'));
  EXPECT_EQ(Row(15, 3, 7), "c☺ d ");  // bytes of UTF-8
  EXPECT_EQ(Row(21, 3, 76), std::string(76, ' '));
  EXPECT_EQ(platform::VideoMemory()[(12 * 80 + 2) * 2 + 1], 0x1E);
  // Loaded for editing, the glyph stays and the zero byte becomes a blank.
  Press(key::F10);
  Edit(contact_);
  EXPECT_EQ(StoredText().substr(152), "c\x01 d");
  // An empty memo shows blank rows.
  SetMemoReference(*notes_, 0);
  ShowMemo(3, 13, 0, *notes_, Contacts(), nullptr);
  EXPECT_EQ(Row(13, 3, 76), std::string(76, ' '));
}

// A note whose chain breaks off shows what could be read and says that the
// rest is damaged, instead of ending the program; storing it again makes a
// sound chain of it.
TEST_F(MemoFieldTest, ADamagedNoteIsShownAsDamaged) {
  std::string text = std::string(76, 'a') + std::string(664 - 76, 'b') + std::string(700, 'c');
  SetMemoReference(*notes_,
                   WriteMemoChain(Contacts(), 0, text.data(), static_cast<int>(text.size())));
  const std::vector<int32_t> chain = MemoChainRecords(Contacts(), MemoReference(*notes_));
  ASSERT_EQ(chain.size(), 3u);
  std::vector<char> record(Contacts().recordLength);
  ReadRecord(Contacts(), chain[0], record.data());
  const int32_t outside = 999999;
  std::memcpy(record.data() + record.size() - 4, &outside, 4);
  WriteRecord(Contacts(), chain[0], record.data());

  ShowMemo(3, 13, 0, *notes_, Contacts(), nullptr);
  EXPECT_EQ(Row(13, 3, 76), std::string(76, 'a'));
  EXPECT_EQ(Row(14, 3, 76), std::string(76, 'b'));
  EXPECT_EQ(Row(21, 3, 62), "*** The rest of this note is damaged: qvdb repair mends it ***");
  EXPECT_EQ(IoErrorPending, 0);
  Press(key::F10);
  Edit(contact_);
  bool damaged = true;
  std::string stored(4028, ' ');
  ReadMemoChain(Contacts(), MemoReference(*notes_), stored.data(), 4028, &damaged);
  EXPECT_FALSE(damaged);
  EXPECT_EQ(stored.substr(0, 664), text.substr(0, 664));
}

// Screens 5 and 6: 34 text bytes a record, a full memo of 119 records.
TEST_F(MemoFieldTest, AFullNotesScreenMemoRoundTrips) {
  const int32_t owner = Store(5, {});
  FieldVar* notes = FindField(5, "NOTES_SCRN5");
  std::string typed;
  for (int line = 0; line < 53; ++line)
    typed += std::string(75, static_cast<char>('a' + line % 26)) + " ";
  Type(typed);
  Press(key::F10);
  EditMemo(3, 7, 0, *notes, nullptr, nullptr, *File(5).DataHandle(), owner);
  std::string stored(4028, ' ');
  ReadMemoChain(*File(5).DataHandle(), MemoReference(*notes), stored.data(), 4028);
  EXPECT_EQ(stored.substr(0, 76), std::string(75, 'a') + " ");
  EXPECT_EQ(stored.substr(52 * 76, 75), std::string(75, 'a' + 52 % 26));
  EXPECT_EQ(ChainRecords(5).size(), 119u);
  ExpectIndexesConsistent();
}

// F3 of the main loop and the memo entry of the screen edit: the memo of
// the screen's record at its place, stored with its record.
class ScreenMemoTest : public MemoFieldTest {
 protected:
  void SetUp() override {
    MemoFieldTest::SetUp();
    contact_ = Store(1, {{"COMPANY", "Beta"}, {"RECORD_NO", "7"}});
    notes5_ = Store(5, {{"RECORD_NO", "7"}, {"CNCRNG5", "Visits"}});
    File(1).currentRecordNo = contact_;
    File(5).currentRecordNo = notes5_;
    Read(1, contact_);
    Read(5, notes5_);
    File(1).recordPresent = File(5).recordPresent = true;
  }
  void TearDown() override {
    CurrentOperation = RecordOperation::None;
    CurrentScreen = 1;
    MemoFieldTest::TearDown();
  }
  std::string StoredText(int file, int32_t record, const char* field) {
    std::vector<char> bytes(File(file).DataHandle()->recordLength);
    ReadRecord(*File(file).DataHandle(), record, bytes.data());
    int32_t first = 0;
    std::memcpy(&first, bytes.data() + FindField(file, field)->offset, 4);
    std::string text(4028, ' ');
    ReadMemoChain(*File(file).DataHandle(), first, text.data(), 4028);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  bool KeyStillPending() {
    platform::InputEvent event;
    return platform::PeekInput(&event);
  }
  int32_t notes5_ = 0;
};

TEST_F(ScreenMemoTest, MemoKeyEditsTheNotesOfScreensOneAndFive) {
  CurrentScreen = 1;
  Type("on screen one");
  Press(key::F10);
  MemoKey();
  EXPECT_EQ(StoredText(1, contact_, "NOTES"), "on screen one");
  EXPECT_EQ(Row(13, 3, 13), "on screen one");

  CurrentScreen = 5;
  Type("on screen five");
  Press(key::F3);
  MemoKey();
  EXPECT_EQ(StoredText(5, notes5_, "NOTES_SCRN5"), "on screen five");
  EXPECT_EQ(Row(7, 3, 14), "on screen five");
  EXPECT_FALSE(KeyStillPending());
}

TEST_F(ScreenMemoTest, MemoKeyNeedsARecordOfTheContactOnAScreenWithNotes) {
  Press(key::F10);
  CurrentScreen = 2;
  MemoKey();
  EXPECT_TRUE(KeyStillPending());
  CurrentScreen = 6;  // the contact has no record there
  MemoKey();
  EXPECT_TRUE(KeyStillPending());
  CurrentScreen = 5;
  File(5).currentRecordNo = Store(5, {{"RECORD_NO", "8"}});  // another contact's
  MemoKey();
  EXPECT_TRUE(KeyStillPending());
}

TEST_F(ScreenMemoTest, TheScreenEditsMemoEntryKeepsAnAddedRecordOutOfTheFile) {
  CurrentOperation = RecordOperation::Add;
  Type("while adding");
  Press(key::CtrlPgUp);
  EditMemoOfScreen(1, 25);
  EXPECT_TRUE(BackwardExit);
  EXPECT_NE(MemoReference(*notes_), 0);
  EXPECT_EQ(StoredText(1, contact_, "NOTES"), "");
  CurrentOperation = RecordOperation::Edit;
  Press(key::End);
  Type(" and editing");
  Press(key::CtrlPgDn);
  EditMemoOfScreen(1, 25);
  EXPECT_FALSE(BackwardExit);
  EXPECT_EQ(StoredText(1, contact_, "NOTES"), "while adding and editing");
}

// The memo as an entry of the screen edit: Ctrl-PgUp goes back to the
// field before it, Ctrl-PgDn on to the next (round to the first), and the
// field editor's Down still ends a field after a memo edit.
TEST_F(ScreenMemoTest, TheMemoEntryOfTheScreenEdit) {
  ScreenWindows().path = std::string(QV_BUILD_DIR) + "/LS.ZVW";
  ASSERT_EQ(LoadWindowFile(ScreenWindows()), WindowFileResult::Loaded);
  ContactScreensInit();
  const MemoEntryFunction saved = SetMemoEntryHook(EditMemoOfScreen);
  for (int s = 1; s <= 5; ++s) ShowWindow(Visibility::Shown, ScreenWindow(s));
  CurrentOperation = RecordOperation::Edit;
  Press(key::F5);
  Type("Calls");
  Press(key::Enter);  // on to the memo
  Type("hello");
  Press(key::CtrlPgUp);  // back to the subject line
  Type("Visits");
  Press(key::Down);  // ends the line: the memo again
  Press(key::End);
  Type(" there");
  Press(key::CtrlPgDn);  // past the last entry: the subject line
  Press(key::F10);
  EditScreen(5, 1, 0);
  SetMemoEntryHook(saved);
  EXPECT_EQ(LastExitKey, key::F10);
  EXPECT_FALSE(KeyStillPending());
  EXPECT_EQ(FieldText(5, "CNCRNG5"), "Visits" + std::string(14, ' '));
  EXPECT_EQ(StoredText(5, notes5_, "NOTES_SCRN5"), "hello there");
  CloseWindowSet(ScreenWindows());
}

TEST_F(MemoFieldTest, ScreenMemoPlaces) {
  EXPECT_TRUE(ScreenHasMemo(1));
  EXPECT_TRUE(ScreenHasMemo(5));
  EXPECT_TRUE(ScreenHasMemo(6));
  for (int screen : {2, 3, 4, 7, 8}) EXPECT_FALSE(ScreenHasMemo(screen)) << screen;
}

}  // namespace
}  // namespace qv::testing
