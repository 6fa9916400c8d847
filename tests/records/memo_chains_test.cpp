// Memo chains against a model, their exact bytes, the reuse of old records,
// damaged chains and the chain check.
#include "records/memo_chains.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "records/field_tables.h"
#include "console/keyboard.h"
#include "engine/checker.h"
#include "engine/locking.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "screen/window.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/fatal_expectations.h"
#include "tests/records/test_files.h"

namespace qv::testing {
namespace {

// The notes screens' record length, the smallest with a memo.
constexpr int kNotesLength = RecordLengthOf(FileId::Notes5);

constexpr int kCapacity = 4028;  // 76-column memo
constexpr int kMemoOffset = 8;   // of the owners' memo field in the test file

class MemoChainTest : public EngineTest {
 protected:
  void Open(int recordLength) {
    length_ = recordLength;
    CreateDataFile(file_, "M.DAT", recordLength);
    ASSERT_TRUE(LastOk);
  }
  int32_t AddOwner() {
    std::vector<uint8_t> bytes = Record(length_, ' ');
    PutInt32At(bytes, kMemoOffset, 0);
    int32_t number = 0;
    InsertRecord(file_, number, bytes.data());
    return number;
  }
  int PerRecord() const { return MemoBytesPerRecord(length_); }
  std::string Load(int32_t first, int capacity = kCapacity) {
    std::string text(static_cast<std::size_t>(capacity), ' ');
    ReadMemoChain(file_, first, text.data(), capacity);
    return text;
  }
  std::vector<uint8_t> Read(int32_t number) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(length_));
    ReadRecord(file_, number, bytes.data());
    return bytes;
  }
  // A hand-made chain record: mark, text filled with `fill`, next number.
  int32_t AddChainRecord(char fill, int32_t next, int32_t mark = kMemoRecordMark) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(length_), static_cast<uint8_t>(fill));
    PutInt32At(bytes, 0, mark);
    PutInt32At(bytes, static_cast<std::size_t>(length_ - 4), next);
    int32_t number = 0;
    InsertRecord(file_, number, bytes.data());
    return number;
  }
  void SetNext(int32_t number, int32_t next) {
    std::vector<uint8_t> bytes = Read(number);
    PutInt32At(bytes, static_cast<std::size_t>(length_ - 4), next);
    WriteRecord(file_, number, bytes.data());
  }
  // The chain check and the data file check of the closed file (the
  // program's own open refuses a second one); the file is open again after.
  std::vector<std::string> Check() {
    const std::string name = file_.name;
    CloseDataFile(file_);
    std::vector<std::string> problems = CheckMemoChains(name.c_str(), length_, {kMemoOffset});
    const CheckResult fileCheck = CheckDataFileAt(name.c_str(), length_);
    problems.insert(problems.end(), fileCheck.problems.begin(), fileCheck.problems.end());
    OpenDataFile(file_, name.c_str(), length_);
    return problems;
  }
  void SetOwnerMemo(int32_t owner, int32_t first) {
    std::vector<uint8_t> bytes = Read(owner);
    PutInt32At(bytes, kMemoOffset, first);
    WriteRecord(file_, owner, bytes.data());
  }

  DataFile file_;
  int length_ = 0;
};

// A text of words and blank stretches, sometimes ending in blanks or all
// blank, 0 to kCapacity long.
std::string RandomText(std::mt19937& random) {
  std::string text(std::uniform_int_distribution<int>(0, kCapacity)(random), ' ');
  const int style = std::uniform_int_distribution<int>(0, 9)(random);
  if (style == 0) return text;
  for (char& c : text) {
    if (std::uniform_int_distribution<int>(0, 5)(random) != 0)
      c = static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(random));
  }
  if (style == 1 && !text.empty()) {  // trailing blank pieces
    std::fill(text.begin() + static_cast<long>(text.size() / 2), text.end(), ' ');
  }
  if (style == 2 && text.size() > 600) {  // a blank stretch inside
    std::fill(text.begin() + 100, text.begin() + 500, ' ');
  }
  return text;
}

// Pieces a text needs: up to its last piece holding a non-blank character.
int PiecesOf(const std::string& text, int perRecord) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? 0 : static_cast<int>(last) / perRecord + 1;
}

class MemoChainModelTest : public MemoChainTest, public ::testing::WithParamInterface<int> {};

// Two owners' memos saved over one another at random; after every save the
// chain's bytes match the model, the file grows only when the texts need
// more records than it has, and every check passes.
TEST_P(MemoChainModelTest, RandomTextsSavedOverOneAnother) {
  Open(GetParam());
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int32_t owners[2] = {AddOwner(), AddOwner()};
  int32_t first[2] = {0, 0};
  int pieces[2] = {0, 0};
  std::string model[2] = {std::string(kCapacity, ' '), std::string(kCapacity, ' ')};
  for (int step = 0; step < 60; ++step) {
    const int which = std::uniform_int_distribution<int>(0, 1)(random);
    std::string text = RandomText(random);
    const int32_t slotsBefore = RecordCount(file_);
    const int needed = PiecesOf(text, PerRecord());
    first[which] = WriteMemoChain(file_, first[which], text.data(), static_cast<int>(text.size()));
    SetOwnerMemo(owners[which], first[which]);
    model[which] = text + std::string(kCapacity - text.size(), ' ');

    if (needed <= pieces[which]) {
      EXPECT_EQ(RecordCount(file_), slotsBefore) << "step " << step;
    }
    pieces[which] = needed;
    EXPECT_EQ(LiveRecordCount(file_), 2 + pieces[0] + pieces[1]);
    EXPECT_EQ(first[which] == 0, needed == 0);

    // The exact bytes: mark, the text piece (blank after the text's end),
    // the next number, 0 in the last.
    std::vector<int32_t> chain = MemoChainRecords(file_, first[which]);
    ASSERT_EQ(static_cast<int>(chain.size()), needed) << "step " << step;
    for (int k = 0; k < needed; ++k) {
      std::vector<uint8_t> bytes = Read(chain[static_cast<std::size_t>(k)]);
      EXPECT_EQ(Int32At(bytes, 0), kMemoRecordMark);
      std::string piece(bytes.begin() + 4, bytes.end() - 4);
      std::string expected =
          text.substr(std::min(text.size(), static_cast<std::size_t>(k * PerRecord())),
                      static_cast<std::size_t>(PerRecord()));
      expected.resize(static_cast<std::size_t>(PerRecord()), ' ');
      EXPECT_EQ(piece, expected) << "step " << step << " piece " << k;
      EXPECT_EQ(Int32At(bytes, static_cast<std::size_t>(length_ - 4)),
                k + 1 < needed ? chain[static_cast<std::size_t>(k) + 1] : 0);
    }
    for (int w = 0; w < 2; ++w) EXPECT_EQ(Load(first[w]), model[w]) << "step " << step;
    EXPECT_EQ(Check(), std::vector<std::string>{}) << "step " << step;
  }
}

// The contact's record length (664 text bytes a record) and the notes
// screens' (34 bytes, 119 records for a full memo).
INSTANTIATE_TEST_SUITE_P(RecordLengths, MemoChainModelTest,
                         ::testing::Values(RecordLengthOf(FileId::Contacts),
                                           RecordLengthOf(FileId::Notes5)));

TEST_F(MemoChainTest, BlankTextIsStoredAsNoChainAndFreesTheOldRecords) {
  Open(kNotesLength);
  AddOwner();
  std::string text(5 * PerRecord(), 'x');
  int32_t first = WriteMemoChain(file_, 0, text.data(), static_cast<int>(text.size()));
  ASSERT_EQ(MemoChainRecords(file_, first).size(), 5u);
  const int32_t slots = RecordCount(file_);
  std::string blanks(kCapacity, ' ');
  EXPECT_EQ(WriteMemoChain(file_, first, blanks.data(), kCapacity), 0);
  EXPECT_EQ(LiveRecordCount(file_), 1);
  EXPECT_EQ(file_.freeCount, 5);
  EXPECT_EQ(RecordCount(file_), slots);
}

TEST_F(MemoChainTest, ShrinkingFromFiveRecordsToTwoReusesTheFirstTwo) {
  Open(kNotesLength);
  AddOwner();
  std::string text(5 * PerRecord(), 'x');
  const int32_t first = WriteMemoChain(file_, 0, text.data(), static_cast<int>(text.size()));
  const std::vector<int32_t> old = MemoChainRecords(file_, first);
  std::string shorter = "first piece" + std::string(PerRecord(), ' ') + "second";
  const int32_t now =
      WriteMemoChain(file_, first, shorter.data(), static_cast<int>(shorter.size()));
  std::vector<int32_t> chain = MemoChainRecords(file_, now);
  std::sort(chain.begin(), chain.end());
  std::vector<int32_t> firstTwo = {old[0], old[1]};
  std::sort(firstTwo.begin(), firstTwo.end());
  EXPECT_EQ(chain, firstTwo);
  EXPECT_EQ(file_.freeCount, 3);
  EXPECT_EQ(Load(now).substr(0, shorter.size()), shorter);
  // The three left over went to the deleted chain: the next inserts get
  // them back, the last deleted first.
  for (std::size_t k = 5; k-- > 2;) EXPECT_EQ(AddOwner(), old[k]);
}

TEST_F(MemoChainTest, AChainLongerThanTheBufferIsCutOnLoad) {
  Open(kNotesLength);
  int32_t next = 0;
  for (int k = 0; k < 130; ++k) next = AddChainRecord(static_cast<char>('a' + k % 26), next);
  // 130 records of 34 bytes hold 4420 bytes; 4028 of them are loaded.
  std::string text = Load(next);
  ASSERT_EQ(text.size(), static_cast<std::size_t>(kCapacity));
  EXPECT_EQ(text.substr(0, 34), std::string(34, 'z'));  // the last record added comes first
  EXPECT_EQ(text.substr(kCapacity - 16),
            std::string(16, static_cast<char>('a' + (129 - 118) % 26)));
  EXPECT_EQ(MemoChainRecords(file_, next).size(), 130u);
}

TEST_F(MemoChainTest, ARecordWithoutTheMarkEndsTheChainAndIsLeftAlone) {
  Open(kNotesLength);
  const int32_t stranger = AddChainRecord('s', 0, 0);  // an ordinary record
  const int32_t head = AddChainRecord('m', stranger);
  EXPECT_EQ(Load(head).substr(0, 40), std::string(34, 'm') + std::string(6, ' '));
  EXPECT_EQ(MemoChainRecords(file_, head), std::vector<int32_t>{head});
  std::string text(3 * PerRecord(), 'n');
  const int32_t now = WriteMemoChain(file_, head, text.data(), static_cast<int>(text.size()));
  for (int32_t n : MemoChainRecords(file_, now)) EXPECT_NE(n, stranger);
  DeleteMemoChain(file_, now);
  EXPECT_EQ(LiveRecordCount(file_), 1);
  EXPECT_EQ(Read(stranger)[10], 's');
}

struct Damage {
  const char* name;
  int operation;  // 0 read, 1 write back, 2 delete
  bool loop;      // else a number past the end of the file
};

class DamagedChainTest : public MemoChainTest, public ::testing::WithParamInterface<Damage> {};

// A loop or a number past the file never hangs or reads outside it.  A read
// ends in the engine's error path with the report (unless the caller asks
// to be told, as a screen showing the note does); writing the note anew or
// deleting it stops at the break, so that a damaged note can be replaced or
// go with its contact, and leaves what lies past the break to the repair.
TEST_P(DamagedChainTest, NeverFollowsTheBreak) {
  Open(kNotesLength);
  const int32_t c = AddChainRecord('c', 0);
  const int32_t b = AddChainRecord('b', c);
  const int32_t a = AddChainRecord('a', b);
  SetNext(c, GetParam().loop ? a : 999);
  std::string text(kCapacity, 'q');
  const int32_t live = LiveRecordCount(file_);
  switch (GetParam().operation) {
    case 0: {
      EXPECT_FATAL(Load(a), FatalScreen(1007, "Memo chain is damaged"));
      bool damaged = false;
      std::string read(kCapacity, ' ');
      ReadMemoChain(file_, a, read.data(), kCapacity, &damaged);
      EXPECT_TRUE(damaged);
      EXPECT_EQ(read.substr(0, 3 * MemoBytesPerRecord(42)).find_first_not_of("abc"),
                std::string::npos);
      break;
    }
    case 1: {
      const int32_t first = WriteMemoChain(file_, a, text.data(), kCapacity);
      bool damaged = true;
      std::string read(kCapacity, ' ');
      ReadMemoChain(file_, first, read.data(), kCapacity, &damaged);
      EXPECT_FALSE(damaged);
      EXPECT_EQ(read, text);
      break;
    }
    default: DeleteMemoChain(file_, a); EXPECT_EQ(LiveRecordCount(file_), live - 3);
  }
  EXPECT_EQ(IoErrorPending, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedChainTest,
    ::testing::Values(Damage{"ReadLoop", 0, true}, Damage{"ReadPastEnd", 0, false},
                      Damage{"WriteLoop", 1, true}, Damage{"WritePastEnd", 1, false},
                      Damage{"DeleteLoop", 2, true}, Damage{"DeletePastEnd", 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoChainTest, CheckNamesEveryKindOfBrokenChain) {
  Open(kNotesLength);
  const int32_t owner1 = AddOwner(), owner2 = AddOwner(), owner3 = AddOwner();
  const int32_t owner4 = AddOwner(), owner5 = AddOwner();
  // owner1: a loop; owner2: past the end; owner3: into an ordinary record;
  // owner4: into owner1's chain; owner5: a deleted record.
  const int32_t loopB = AddChainRecord('b', 0);
  const int32_t loopA = AddChainRecord('a', loopB);
  SetNext(loopB, loopA);
  SetOwnerMemo(owner1, loopA);
  SetOwnerMemo(owner2, AddChainRecord('p', 500));
  SetOwnerMemo(owner3, AddChainRecord('o', owner1));
  SetOwnerMemo(owner4, AddChainRecord('s', loopB));
  const int32_t orphan = AddChainRecord('x', 0);
  const int32_t gone = AddChainRecord('g', 0);
  DeleteRecord(file_, gone);
  SetOwnerMemo(owner5, gone);
  std::vector<uint8_t> control = Read(orphan);
  control[7] = 0;  // a zero byte; 1 to 31 are glyphs, which are text
  WriteRecord(file_, orphan, control.data());

  const std::vector<std::string> problems = Check();
  auto mentions = [&](const std::string& what) {
    for (const std::string& p : problems)
      if (p.find(what) != std::string::npos) return true;
    return false;
  };
  const std::string at = ", memo at offset 8: ";
  EXPECT_TRUE(mentions("record " + std::to_string(owner1) + at + "record " + std::to_string(loopB) +
                       " leads to " + std::to_string(loopA) + ", back into the chain (a loop)"));
  EXPECT_TRUE(mentions("leads to 500, outside the file"));
  EXPECT_TRUE(mentions("leads to " + std::to_string(owner1) + ", which is not a memo record"));
  EXPECT_TRUE(mentions("record " + std::to_string(owner4) + at));
  EXPECT_TRUE(mentions("which is in the chain of record " + std::to_string(owner1)));
  EXPECT_TRUE(mentions("leads to " + std::to_string(gone) + ", a deleted record"));
  EXPECT_TRUE(mentions("record " + std::to_string(orphan) + " is a memo record of no chain"));
  EXPECT_TRUE(mentions("record " + std::to_string(orphan) + " holds zero bytes"));
  EXPECT_EQ(problems.size(), 7u) << ::testing::PrintToString(problems);
}

// Shared files: a record is added only under the lock of record 0's status
// field; while another program holds it the notice shows, and the save
// goes on once the lock is free.
DataFile otherProgram;
std::string noticeSeen;
bool ReleaseOnNotice() {
  const std::string row = platform::RenderRow(4);
  if (row.find("Locked Linked Status Record Encountered") != std::string::npos) {
    noticeSeen = platform::RenderRow(3) + "\n" + row;
    LockRecord(otherProgram, 0, true);
  }
  return false;
}

TEST_F(MemoChainTest, AnAdditionWaitsForTheStatusLockOfAnotherProgram) {
  Open(kNotesLength);
  CloseDataFile(file_);
  platform::StartHeadlessDisplay(25, true);
  platform::UseVirtualClock(1995, 3, 14, 9, 0, 0);  // the notice's 4 seconds pass at once
  KeyboardInit();
  WindowsInit();
  Engine().MultiUserMode = true;
  OpenDataFile(file_, "M.DAT", kNotesLength);
  OpenDataFile(otherProgram, "M.DAT", kNotesLength);
  ASSERT_EQ(LockRecord(otherProgram, 0, false), 0);
  const KeyPressedFunction saved = KeyPressed;
  KeyPressed = ReleaseOnNotice;
  std::string text = "shared notes";
  const int32_t first = WriteMemoChain(file_, 0, text.data(), static_cast<int>(text.size()));
  KeyPressed = saved;
  EXPECT_NE(noticeSeen.find("Warning !!"), std::string::npos) << noticeSeen;
  EXPECT_GT(first, 0);
  EXPECT_EQ(Load(first).substr(0, text.size()), text);
  CloseDataFile(otherProgram);
  Engine().MultiUserMode = false;
}

// qvdb check on a contacts file finds the memo field by itself and names
// the broken chain; given offsets, it checks any file.
TEST_F(MemoChainTest, QvdbCheckNamesABrokenChain) {
  const std::string tool = std::string(QV_BUILD_DIR) + "/qvdb";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "qvdb is not built";
  const int notesOffset = FindField(1, "NOTES")->offset;
  auto run = [&](const std::string& arguments) {
    FILE* pipe = popen((tool + " " + arguments + " 2>&1").c_str(), "r");
    std::string output;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
    const int status = pclose(pipe);
    return std::make_pair(output, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  };
  length_ = File(1).Table().recordLength;
  CreateDataFile(file_, "LS1.DAT", length_);
  const int32_t owner = AddOwner();
  std::string text(700, 'n');
  const int32_t first = WriteMemoChain(file_, 0, text.data(), 700);
  std::vector<uint8_t> bytes = Read(owner);
  PutInt32At(bytes, static_cast<std::size_t>(notesOffset), first);
  WriteRecord(file_, owner, bytes.data());
  CloseDataFile(file_);
  auto [sound, soundCode] = run("check LS1.DAT " + std::to_string(length_));
  EXPECT_EQ(soundCode, 0) << sound;
  EXPECT_NE(sound.find("memo chains sound"), std::string::npos) << sound;

  OpenDataFile(file_, "LS1.DAT", length_);
  SetNext(MemoChainRecords(file_, first).back(), 77);
  CloseDataFile(file_);
  auto [broken, brokenCode] = run("check LS1.DAT " + std::to_string(length_));
  EXPECT_EQ(brokenCode, 1);
  EXPECT_NE(broken.find("record " + std::to_string(owner) + ", memo at offset " +
                        std::to_string(notesOffset)),
            std::string::npos)
      << broken;
  EXPECT_NE(broken.find("leads to 77, outside the file"), std::string::npos) << broken;
  // The same file under another name: only with the offset given.
  ASSERT_EQ(rename("LS1.DAT", "OTHER.DAT"), 0);
  EXPECT_EQ(run("check OTHER.DAT " + std::to_string(length_)).second, 0);
  EXPECT_EQ(
      run("check OTHER.DAT " + std::to_string(length_) + " " + std::to_string(notesOffset)).second,
      1);
}

}  // namespace
}  // namespace qv::testing
