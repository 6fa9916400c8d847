// Damaged and hostile files: the checker names the fault, and the engine
// ends in its error path instead of crashing, looping or overrunning a page.
#include <sys/wait.h>

#include <cstdio>
#include <functional>

#include "engine/checker.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/fatal_expectations.h"

namespace qv::testing {
namespace {

constexpr int kKeyLength = 4;
// A page is 5 bytes (the item count and a 4-byte child page number) and room for 36 items of 13
// bytes: 8 bytes, then the key and its NUL. That makes 5 + 36 * 13 = 473.
constexpr int kPageSize = 5 + 36 * (kKeyLength + 9);

// A closed index of 37 keys: a root (page 3) over two leaves (1 and 2).
class DamagedIndexTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    IndexFile index;
    CreateIndexFile(index, "X.K1", kKeyLength, false);
    // One page holds 36 keys, so the 37th forces the split: k00 to k17 end up in leaf 1, k18 in
    // the root and k19 to k36 in leaf 2, 18 items in each leaf.
    for (int n = 0; n <= 36; ++n) {
      char key[8];
      std::snprintf(key, sizeof key, "k%02d", n);
      InsertKey(index, n + 1, key);
    }
    CloseIndexFile(index);
    bytes_ = FileBytes(Path("X.K1"));
    ASSERT_EQ(Int32At(bytes_, 8), 3);
  }

 public:
  // Page 0 is the file's header, so page 1 starts at byte 473. Page and Item are public because
  // the damage lambdas call them from outside the class.
  std::size_t Page(int32_t page) const { return static_cast<std::size_t>(page) * kPageSize; }
  // Items count from 1: the first item of page 2 is at 946 + 5 = 951, and its key 8 bytes further,
  // at 959.
  std::size_t Item(int32_t page, int i) const {
    return Page(page) + 5 + (i - 1) * (kKeyLength + 9);
  }

  // Steps through the whole index; a sound engine never gets past the
  // bound, a looping one would.
  static void ScanIndex() {
    IndexFile index;
    OpenIndexFile(index, "X.K1", kKeyLength, false);
    char key[kMaxKeyLength + 1];
    int32_t reference = 0;
    for (int step = 0; step < 1000; ++step) {
      NextIndexKey(index, reference, key);
      if (!LastOk) break;
    }
    char probe[8] = "k20";
    // The scan goes through the keys in order; this insert goes down from the root towards leaf 2,
    // where k20 already is, so that path is tried as well.
    InsertKey(index, 99, probe);
  }

  std::vector<uint8_t> bytes_;
};

// The damage function gets the fixture along with the bytes, to find pages and items by number.
// The problem text is matched as a part of the checker's message.
struct IndexDamage {
  const char* name;
  std::function<void(std::vector<uint8_t>&, const DamagedIndexTest&)> damage;
  const char* problem;  // what the checker says
  int error;            // what the engine ends with
};

class DamagedIndexCaseTest : public DamagedIndexTest,
                             public ::testing::WithParamInterface<IndexDamage> {};

TEST_P(DamagedIndexCaseTest, CheckerNamesItAndEngineStopsSafely) {
  GetParam().damage(bytes_, *this);
  WriteBytes(Path("X.K1"), bytes_);
  CheckResult result = CheckIndexFileAt("X.K1", kKeyLength, false);
  ASSERT_FALSE(result.Ok());
  bool named = false;
  for (const std::string& problem : result.problems)
    named = named || problem.find(GetParam().problem) != std::string::npos;
  EXPECT_TRUE(named) << result.problems.front();
  std::string text =
      GetParam().error == kErrorIndexDamaged ? "Index File is damaged" : "Disk read error";
  EXPECT_FATAL(ScanIndex(), FatalScreen(GetParam().error, text));
}

// The 99 replaces the root's leftmost child. The 3 written into leaf 1 leads back up to the root,
// so a walk that did not notice would never end. The cut file has 2 * 473 + 100 = 1046 bytes and
// ends inside page 2.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedIndexCaseTest,
    ::testing::Values(
        IndexDamage{"ItemCountAbove36", [](auto& b, auto& t) { b[t.Page(1)] = 40; },
                    "item count 40 is above 36", kErrorIndexDamaged},
        IndexDamage{"ChildBeyondTheFile",
                    [](auto& b, auto& t) { DamagedIndexTest::PutInt32At(b, t.Page(3) + 1, 99); },
                    "child page 99 is outside the file", kErrorIndexDamaged},
        IndexDamage{"LoopOfPages",
                    [](auto& b, auto& t) { DamagedIndexTest::PutInt32At(b, t.Page(1) + 1, 3); },
                    "page 3 is reached twice", kErrorIndexDamaged},
        IndexDamage{"KeyWithoutItsNul",
                    [](auto& b, auto& t) {
                      // Overwrites five bytes, the four of the key and its NUL, so nothing ends
                      // the string within its item.
                      for (int i = 0; i <= kKeyLength; ++i) b[t.Item(2, 1) + 8 + i] = 'x';
                    },
                    "key without its NUL", kErrorIndexDamaged},
        // The root now lies past the end: refused before it is read.
        IndexDamage{"TruncatedFile", [](auto& b, auto& t) { b.resize(t.Page(2) + 100); },
                    "is not a multiple of the record length", kErrorIndexDamaged}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamagedIndexTest, PagesOnTheDeletedChainMustNotBeInTheTree) {
  WriteBytes(Path("X.K1.orig"), bytes_);
  // Byte 0 of the header holds the chain's first page and byte 4 the number of free pages; the -1
  // at the start of page 2 ends the chain.
  PutInt32At(bytes_, 0, 2);  // the chain names leaf 2, still in use
  PutInt32At(bytes_, 4, 1);
  PutInt32At(bytes_, Page(2), -1);
  WriteBytes(Path("X.K1"), bytes_);
  CheckResult result = CheckIndexFileAt("X.K1", kKeyLength, false);
  ASSERT_FALSE(result.Ok());
  EXPECT_NE(result.problems.front().find("on the deleted chain"), std::string::npos)
      << result.problems.front();
  // Leaf 2 left whole (its link reads as 18, its item count) and held in the
  // page stack of an open index: the chain walk takes only the link from the
  // held copy.
  bytes_ = FileBytes(Path("X.K1.orig"));
  // This time page 2 keeps its contents. Its first four bytes are the item count 18 and three zero
  // bytes of the leaf's empty child number, which together read as link 18, while the last page is
  // 3.
  PutInt32At(bytes_, 0, 2);
  PutInt32At(bytes_, 4, 1);
  WriteBytes(Path("X.K1"), bytes_);
  IndexFile index;
  OpenIndexFile(index, "X.K1", kKeyLength, false);
  char key[kMaxKeyLength + 1] = "k30";
  int32_t reference = 0;
  // k30 sorts above the root's k18, so the lookup goes down to leaf 2 and brings that page into
  // memory.
  LookupKey(index, reference, key);
  ASSERT_TRUE(LastOk);
  CheckResult live = CheckOpenIndex(index);
  std::string all;
  for (const std::string& problem : live.problems) all += problem + "\n";
  EXPECT_NE(all.find("link 18 in record 2 is outside the file"), std::string::npos) << all;
  EXPECT_NE(all.find("page 2 is in the tree and on the deleted chain"), std::string::npos) << all;
  CloseIndexFile(index);
}

// An index emptied by a full disk or a bad copy is named as such, not as a
// read error.
TEST_F(DamagedIndexTest, AnEmptyIndexIsNamedAsEmpty) {
  WriteBytes(Path("X.K1"), {});
  IndexFile index;
  EXPECT_FATAL(OpenIndexFile(index, "X.K1", kKeyLength, false),
               FatalScreen(1011, "File is empty or cut short"));
}

TEST_F(DamagedIndexTest, KeysOutOfOrderAndShortPagesAreNamed) {
  std::swap(bytes_[Item(1, 1) + 10], bytes_[Item(1, 2) + 10]);  // "k00" <-> "k01"
  // Leaf 2 has 18 items, the fewest allowed in a leaf here, so one less must be reported. Both
  // faults are expected from one check, so the checker must go on after the first.
  bytes_[Page(2)] = 17;
  WriteBytes(Path("X.K1"), bytes_);
  CheckResult result = CheckIndexFileAt("X.K1", kKeyLength, false);
  std::string all;
  for (const std::string& problem : result.problems) all += problem + "\n";
  EXPECT_NE(all.find("page 1 item 2: key \"k00\" is not above the one before it"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("page 2: 17 items, fewer than 18"), std::string::npos) << all;
}

// Data files.
struct DataDamage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* problem;
};

class DamagedDataTest : public EngineTest, public ::testing::WithParamInterface<DataDamage> {
 protected:
  // Leaves a status record and four records of 20 bytes, 100 bytes in all, with records 2 and 3
  // free so that the chain has links to damage.
  void SetUp() override {
    EngineTest::SetUp();
    DataFile file;
    CreateDataFile(file, "X.DAT", 20);
    int32_t number = 0;
    for (int i = 0; i < 4; ++i) InsertRecord(file, number, Record(20, 'r').data());
    DeleteRecord(file, 2);
    DeleteRecord(file, 3);
    CloseDataFile(file);
  }
};

TEST_P(DamagedDataTest, CheckerNamesTheFault) {
  std::vector<uint8_t> bytes = FileBytes(Path("X.DAT"));
  // The file must pass before the damage, so that what the checker finds afterwards comes from the
  // damage alone.
  ASSERT_TRUE(CheckDataFileAt("X.DAT", 20).Ok());
  GetParam().damage(bytes);
  WriteBytes(Path("X.DAT"), bytes);
  CheckResult result = CheckDataFileAt("X.DAT", 20);
  ASSERT_FALSE(result.Ok());
  EXPECT_NE(result.problems.front().find(GetParam().problem), std::string::npos)
      << result.problems.front();
}

// In the status record, byte 4 is the free count and byte 16 the record length; byte 40 is the
// link in deleted record 2. Twelve bytes are less than one 20-byte record.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedDataTest,
    ::testing::Values(DataDamage{"RecordLengthZero",
                                 [](auto& b) { EngineTest::PutInt32At(b, 16, 0); },
                                 "gives record length 0, expected 20"},
                      DataDamage{"ChainLoop", [](auto& b) { EngineTest::PutInt32At(b, 2 * 20, 3); },
                                 "loop back to record 3"},
                      DataDamage{"LinkOutOfRange",
                                 [](auto& b) { EngineTest::PutInt32At(b, 2 * 20, 77); },
                                 "link 77 in record 2 is outside the file"},
                      DataDamage{"FreeCountWrong", [](auto& b) { EngineTest::PutInt32At(b, 4, 5); },
                                 "holds 2 records but the free count is 5"},
                      DataDamage{"ShorterThanTheStatusRecord", [](auto& b) { b.resize(12); },
                                 "shorter than its status record"}),
    [](const auto& info) { return std::string(info.param.name); });

// Records 1 and 4 in use, 3 then 2 deleted (the chain 2 -> 3 -> end).  A
// chain that leads to a record in use is damaged: no insert overwrites it.
TEST_F(DamagedDataTest, AChainLinkToARecordInUseStopsBeforeWritingIt) {
  struct Case {
    const char* what;
    int32_t at;  // where the link to record 4 goes: 0 the chain's head
    // When the head itself names record 4, one insert reaches it; the damaged link sits behind
    // record 2, so a second insert is needed.
    int inserts;
    int32_t reported;
  };
  for (Case c : {Case{"the head", 0, 1, 4}, Case{"a link", 2 * 20, 2, 4}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = FileBytes(Path("X.DAT"));
    // Record 4 occupies bytes 80 to 99; this copy shows afterwards whether an insert wrote over
    // it.
    const std::vector<uint8_t> live(bytes.begin() + 4 * 20, bytes.begin() + 5 * 20);
    PutInt32At(bytes, c.at, 4);
    WriteBytes(Path("X.DAT"), bytes);
    EXPECT_FATAL(
        {
          DataFile file;
          OpenDataFile(file, "X.DAT", 20);
          int32_t number = 0;
          for (int i = 0; i < c.inserts; ++i) InsertRecord(file, number, Record(20, 'n').data());
        },
        FatalScreen(1010, "Data File is damaged"));
    EXPECT_NE(FileText(Path(kErrorReportName)).find("Record: " + std::to_string(c.reported)),
              std::string::npos);
    const std::vector<uint8_t> after = FileBytes(Path("X.DAT"));
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 4 * 20, after.begin() + 5 * 20), live);
    PutInt32At(bytes, c.at, c.at == 0 ? 2 : 3);
    WriteBytes(Path("X.DAT"), bytes);
  }
}

TEST_F(DamagedDataTest, AFileCutInARecordIsNamedWhenOpened) {
  std::vector<uint8_t> bytes = FileBytes(Path("X.DAT"));
  // The 93 bytes left give record 4, which starts at byte 80, only 13 of its 20 bytes, so the
  // report names record 4.
  bytes.resize(bytes.size() - 7);
  WriteBytes(Path("X.DAT"), bytes);
  DataFile file;
  EXPECT_FATAL(OpenDataFile(file, "X.DAT", 20), FatalScreen(1011, "File is empty or cut short"));
  EXPECT_NE(FileText(Path(kErrorReportName)).find("File: X.DAT\r\nRecord: 4"), std::string::npos);
}

// Each fault has its own code: a length of 24 is another record size (1003), a length of 0 is
// damage (1010), and a 12-byte file ends before the length field at byte 16 (1011).
TEST_F(DamagedDataTest, EngineReportsBadStatusRecords) {
  std::vector<uint8_t> bytes = FileBytes(Path("X.DAT"));
  PutInt32At(bytes, 16, 24);
  WriteBytes(Path("X.DAT"), bytes);
  DataFile file;
  EXPECT_FATAL(OpenDataFile(file, "X.DAT", 20),
               FatalScreen(1003, "Data File created with different record size"));
  // No record length the engine writes: damage, not another size.
  PutInt32At(bytes, 16, 0);
  WriteBytes(Path("X.DAT"), bytes);
  EXPECT_FATAL(OpenDataFile(file, "X.DAT", 20), FatalScreen(1010, "Data File is damaged"));
  bytes.resize(12);
  WriteBytes(Path("X.DAT"), bytes);
  EXPECT_FATAL(OpenDataFile(file, "X.DAT", 20), FatalScreen(1011, "File is empty or cut short"));
}

}  // namespace
}  // namespace qv::testing
