// Records written outside a group in single-user operation wait in the
// record cache and reach the file when they are pushed out, at close or
// flush, when a group begins and when multi-user operation starts.
#include <map>
#include <random>

#include "engine/checker.h"
#include "engine/record_cache.h"
#include "engine/transaction.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/fatal_expectations.h"

namespace qv::testing {
namespace {

constexpr int kLength = 40;

std::vector<uint8_t> Record(char fill, int number) {
  std::vector<uint8_t> bytes(kLength, static_cast<uint8_t>(fill));
  bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
  bytes[4] = static_cast<uint8_t>(number);
  bytes[5] = static_cast<uint8_t>(number >> 8);
  return bytes;
}

// Counts the write calls that reach the system.
class WriteCounter final : public platform::FileRecorder {
 public:
  WriteCounter() { platform::SetFileRecorder(this); }
  ~WriteCounter() override { platform::SetFileRecorder(nullptr); }
  void BeforeWrite(int, int64_t, const void*, std::size_t count) override {
    ++writes;
    bytes += count;
  }
  void BeforeTruncate(int, int64_t) override {}
  void AfterSync(int) override {}
  void AfterCreate(int, bool) override {}
  void BeforeRename(const char*, const char*) override {}
  void AfterDirectorySync(const char*) override {}
  int writes = 0;
  std::size_t bytes = 0;
};

class WriteBackTest : public EngineTest {
 protected:
  void TearDown() override {
    SetRecordCacheSize(kDefaultRecordCacheBytes);
    EngineTest::TearDown();
  }

  // Inserts records 1..count, each filled with `fill`.
  void InsertRecords(DataFile& file, int count, char fill) {
    for (int i = 1; i <= count; ++i) {
      int32_t number = 0;
      InsertRecord(file, number, Record(fill, i).data());
      ASSERT_EQ(number, i);
    }
  }

  std::vector<uint8_t> RecordOnDisk(const std::string& name, int number) {
    std::vector<uint8_t> bytes = FileBytes(Path(name));
    std::size_t at = static_cast<std::size_t>(number) * kLength;
    if (bytes.size() < at + kLength) return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(at),
                                bytes.begin() + static_cast<long>(at + kLength));
  }
};

TEST_F(WriteBackTest, RecordsReachTheFileAtCloseInAFewCalls) {
  DataFile file;
  CreateDataFile(file, "W.DAT", kLength);
  ASSERT_EQ(FileBytes(Path("W.DAT")).size(), std::size_t{kLength});  // the fresh status record
  WriteCounter counter;
  InsertRecords(file, 300, 'a');
  EXPECT_EQ(counter.writes, 0);
  EXPECT_EQ(FileBytes(Path("W.DAT")).size(), std::size_t{kLength});
  std::vector<uint8_t> back(kLength);
  ReadRecord(file, 123, back.data());
  EXPECT_EQ(back, Record('a', 123));
  CloseDataFile(file);
  // 12,000 bytes of neighbouring records in one call, then the status record.
  EXPECT_EQ(counter.writes, 2);
  EXPECT_EQ(FileBytes(Path("W.DAT")).size(), std::size_t{301 * kLength});
  EXPECT_EQ(RecordOnDisk("W.DAT", 300), Record('a', 300));
  EXPECT_TRUE(CheckDataFileAt(Path("W.DAT").c_str(), kLength).Ok());
}

// Scattered writes are written back along the way, so that a close makes
// a few hundred calls at most, however many records changed.
TEST_F(WriteBackTest, ScatteredWritesLeaveLittleForTheClose) {
  DataFile file;
  CreateDataFile(file, "X.DAT", kLength);
  InsertRecords(file, 2000, 'a');
  FlushDataFile(file);
  WriteCounter counter;
  for (int i = 1; i <= 2000; i += 2) WriteRecord(file, i, Record('b', i).data());
  int along = counter.writes;
  EXPECT_GT(along, 0);
  CloseDataFile(file);
  EXPECT_LE(counter.writes - along, 400);
  for (int i : {1, 2, 999, 1000, 1999, 2000})
    EXPECT_EQ(RecordOnDisk("X.DAT", i), Record(i % 2 != 0 ? 'b' : 'a', i)) << "record " << i;
}

TEST_F(WriteBackTest, FlushAndBeginUpdateWriteBackFirst) {
  DataFile file;
  CreateDataFile(file, "F.DAT", kLength);
  InsertRecords(file, 5, 'b');
  FlushDataFile(file);
  EXPECT_EQ(RecordOnDisk("F.DAT", 5), Record('b', 5));
  WriteRecord(file, 2, Record('c', 2).data());
  // The group begins with what was written before it on the file, so that
  // dropping the group keeps it.
  BeginUpdate();
  EXPECT_EQ(RecordOnDisk("F.DAT", 2), Record('c', 2));
  WriteRecord(file, 3, Record('d', 3).data());
  AbandonUpdate();
  CloseDataFile(file);
  EXPECT_EQ(RecordOnDisk("F.DAT", 2), Record('c', 2));
  EXPECT_EQ(RecordOnDisk("F.DAT", 3), Record('b', 3));
}

TEST_F(WriteBackTest, MultiUserOperationFindsEverythingOnTheFile) {
  DataFile file;
  CreateDataFile(file, "M.DAT", kLength);
  InsertRecords(file, 4, 'e');
  Engine().MultiUserMode = true;
  std::vector<uint8_t> back(kLength);
  ReadRecord(file, 1, back.data());
  EXPECT_EQ(back, Record('e', 1));
  EXPECT_EQ(RecordOnDisk("M.DAT", 4), Record('e', 4));
  // From now on every write goes to the file at once.
  WriteRecord(file, 4, Record('f', 4).data());
  EXPECT_EQ(RecordOnDisk("M.DAT", 4), Record('f', 4));
  CloseDataFile(file);
}

// Random writes through a cache far smaller than the files: every record
// pushed out reaches the file, every read sees the last write, and an open
// index checks clean with pages still unwritten.
TEST_F(WriteBackTest, ASmallCacheLosesNothing) {
  SetRecordCacheSize(4096);
  DataFile file;
  CreateDataFile(file, "S.DAT", kLength);
  IndexFile index;
  CreateIndexFile(index, "S.NDX", 12, false);
  std::map<int32_t, std::vector<uint8_t>> model;
  std::mt19937 random(7);
  char key[16];
  for (int step = 0; step < 3000; ++step) {
    if (model.empty() || random() % 3 != 0) {
      int32_t number = 0;
      std::vector<uint8_t> bytes = Record(static_cast<char>('a' + random() % 26), step);
      InsertRecord(file, number, bytes.data());
      model[number] = bytes;
      std::snprintf(key, sizeof key, "k%08d", number);
      InsertKey(index, number, key);
    } else {
      auto at = model.begin();
      std::advance(at, static_cast<long>(random() % model.size()));
      at->second = Record('z', step);
      WriteRecord(file, at->first, at->second.data());
    }
  }
  std::vector<uint8_t> back(kLength);
  for (const auto& [number, bytes] : model) {
    ReadRecord(file, number, back.data());
    ASSERT_EQ(back, bytes) << "record " << number;
  }
  CheckResult live = CheckOpenIndex(index);
  EXPECT_TRUE(live.Ok()) << live.problems.front();
  EXPECT_EQ(live.entries.size(), model.size());
  CloseIndexFile(index);
  CloseDataFile(file);
  for (const auto& [number, bytes] : model) ASSERT_EQ(RecordOnDisk("S.DAT", number), bytes);
  CheckResult closed = CheckIndexFileAt(Path("S.NDX").c_str(), 12, false);
  EXPECT_TRUE(closed.Ok());
  EXPECT_EQ(closed.entries, live.entries);
}

DataFile* hookFile = nullptr;
void CloseInHook() { CloseDataFile(*hookFile); }

// A write-back that fails names the record's file and the first record of
// the run; the records stay unwritten, and the closing on the fatal path
// writes them.
TEST_F(WriteBackTest, AFailedWriteBackIsReportedAndTriedAgainAtTheClose) {
  SetRecordCacheSize(4 * kLength);
  DataFile file;
  CreateDataFile(file, "E.DAT", kLength);
  InsertRecords(file, 4, 'g');  // pushed out the status record only
  hookFile = &file;
  SetFatalErrorHook(CloseInHook);
  EXPECT_FATAL(
      {
        platform::InjectFileFault(platform::FileFault::DiskFull, 1);
        int32_t number = 0;
        InsertRecord(file, number, Record('h', 5).data());  // pushes out record 1 and its run
      },
      FatalScreen(101, "Disk write error") + "open handles: 0");
  SetFatalErrorHook(nullptr);
  std::string report = FileText(Path(kErrorReportName));
  EXPECT_NE(report.find("File: E.DAT\r\nRecord: 1\r\n"), std::string::npos) << report;
  EXPECT_EQ(RecordOnDisk("E.DAT", 1), Record('g', 1));
  EXPECT_EQ(RecordOnDisk("E.DAT", 5), Record('h', 5));
  CloseDataFile(file);
  EXPECT_TRUE(CheckDataFileAt(Path("E.DAT").c_str(), kLength).Ok());
}

}  // namespace
}  // namespace qv::testing
