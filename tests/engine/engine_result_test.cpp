// Engine operations return what they came to, and a fatal error goes to the
// handler the program installed, with the hook's closing before it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "engine/record_cache.h"
#include "engine/transaction.h"
#include "tests/engine/engine_fixture.h"

namespace qv::testing {
namespace {

class EngineResultTest : public EngineTest {};

TEST_F(EngineResultTest, OperationsReturnTheirOutcome) {
  DataFile data;
  IndexFile index;
  EngineResult missing = OpenDataFile(data, "NONE.DAT", 40);
  EXPECT_EQ(missing.outcome, Outcome::Refused);
  EXPECT_EQ(missing.error, platform::kDosFileNotFound);
  EXPECT_EQ(missing.systemError, ENOENT);
  EXPECT_FALSE(LastOk);
  EXPECT_EQ(IoErrorPending, 0);
  EXPECT_EQ(CreateDataFile(data, "no/such/dir/X.DAT", 40).error, platform::kDosPathNotFound);
  EXPECT_EQ(IoErrorPending, 0);
  EXPECT_EQ(OpenIndexFile(index, "NONE.K1", 8, false).outcome, Outcome::Refused);

  ASSERT_TRUE(CreateDataFile(data, "R.DAT", 40));
  ASSERT_TRUE(CreateIndexFile(index, "R.K1", 8, false));
  int32_t number = 0;
  EXPECT_TRUE(InsertRecord(data, number, Record(40, 'a').data()));
  int32_t reference = 0;
  // A fresh key buffer for each call: the operations write into them.
  std::deque<std::string> keys;
  auto key = [&keys](const char* text) {
    keys.emplace_back(text);
    keys.back().resize(16);
    return keys.back().data();
  };
  struct Case {
    const char* what;
    EngineResult result;
    Outcome expected;
  };
  // In order: each step sees the index the steps before it left.
  const Case cases[] = {
      {"next of an empty index", NextIndexKey(index, reference, key("")), Outcome::NotFound},
      {"insert", InsertKey(index, number, key("alpha")), Outcome::Done},
      {"insert again", InsertKey(index, 7, key("alpha")), Outcome::Duplicate},
      {"lookup", LookupKey(index, reference, key("alpha")), Outcome::Done},
      {"lookup of a missing key", LookupKey(index, reference, key("zulu")), Outcome::NotFound},
      {"seek past the last key", SeekKey(index, reference, key("zulu")), Outcome::NotFound},
      {"previous without a position", PrevIndexKey(index, reference, key("")), Outcome::Done},
      {"previous before the first", PrevIndexKey(index, reference, key("")), Outcome::NotFound},
      {"remove of a missing key", RemoveKey(index, reference, key("zulu")), Outcome::NotFound},
      {"remove", RemoveKey(index, reference, key("alpha")), Outcome::Done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.outcome, c.expected);
    EXPECT_EQ(c.result.error, 0);
  }
  EXPECT_TRUE(CloseIndexFile(index));
  EXPECT_TRUE(CloseDataFile(data));
}

// What the handler was told, printed by the child for the parent to match.
void PrintFatalError(const FatalError& error) {
  std::fprintf(stderr, "handler: %u %s %d saved=%d\n", error.number, error.fileName.c_str(),
               error.recordNumber, error.changeSaved ? 1 : 0);
  std::fprintf(stderr, "cause: %s\n", error.Cause().c_str());
  std::fflush(stderr);
  std::_Exit(7);
}

void NoteHook() { std::fprintf(stderr, "hook first\n"); }

TEST_F(EngineResultTest, AFatalErrorGoesToTheInstalledHandlerAfterTheHook) {
  SetRecordCacheSize(0);
  DataFile data;
  CreateDataFile(data, "F.DAT", 40);
  EXPECT_EXIT(
      {
        SetFatalErrorHook(NoteHook);
        SetFatalErrorHandler(PrintFatalError);
        platform::InjectFileFault(platform::FileFault::ShortRead, 1);
        std::vector<uint8_t> buffer(40);
        ReadRecord(data, 0, buffer.data());
        std::_Exit(99);
      },
      ::testing::ExitedWithCode(7),
      "hook first\nhandler: 100 F.DAT 0 saved=0\n"
      "cause: Database I/O Fatal Error 100 \\(Disk read error\\) in F.DAT, record 0\n");
  CloseDataFile(data);
}

// A commit whose journal write or sync fails changed nothing; one whose
// journal write held and whose write into the file failed (here at the
// close, which writes out what commits left in memory) is saved: the
// handler says which, and the next start finds exactly that.
TEST_F(EngineResultTest, TheHandlerKnowsWhetherTheFailedChangeIsSaved) {
  SetRecordCacheSize(0);
  struct Case {
    platform::FileFault fault;
    int failing;  // of the commit's writes (1 the journal's, 2 the first file's) or syncs
    const char* saved;
    bool recordThereAfterwards;
  };
  using platform::FileFault;
  for (Case c : {Case{FileFault::ShortWrite, 1, "saved=0", false},
                 Case{FileFault::DiskFull, 1, "saved=0", false},
                 Case{FileFault::SyncFails, 1, "saved=0", false},
                 Case{FileFault::ShortWrite, 2, "saved=1", true},
                 Case{FileFault::DiskFull, 2, "saved=1", true}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.fault)) + " at " + std::to_string(c.failing));
    DataFile data;
    ASSERT_TRUE(CreateDataFile(data, "S.DAT", 40));
    CloseDataFile(data);
    EXPECT_EXIT(
        {
          RecoverJournal(directory_.c_str());
          OpenDataFile(data, "S.DAT", 40);
          int32_t number = 0;
          BeginUpdate();  // a first commit makes the journal
          InsertRecord(data, number, Record(40, 'a').data());
          CommitUpdate();
          SetFatalErrorHandler(PrintFatalError);
          BeginUpdate();
          InsertRecord(data, number, Record(40, 'b').data());
          platform::InjectFileFault(c.fault, c.failing);
          CommitUpdate();
          CloseDataFile(data);
          std::_Exit(99);
        },
        ::testing::ExitedWithCode(7), std::string("handler: 101 .* ") + c.saved);
    EXPECT_NE(RecoverJournal(directory_.c_str()).outcome, RecoveryOutcome::Refused);
    ASSERT_TRUE(OpenDataFile(data, "S.DAT", 40));
    EXPECT_EQ(LiveRecordCount(data), c.recordThereAfterwards ? 2 : 1);
    CloseDataFile(data);
    std::remove("S.DAT");
  }
}

}  // namespace
}  // namespace qv::testing
