// Failed reads and writes, injected below the engine, end in the fatal
// screen with the report file; the application's hook runs exactly once.
#include <sys/stat.h>
#include <algorithm>
#include <unistd.h>

#include "platform/clock.h"
#include "engine/record_cache.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/fatal_expectations.h"

namespace qv::testing {
namespace {

DataFile* openFile = nullptr;
bool failAgainInHook = false;

// What the application's close-all-files routine does, noting each call.
void CloseFilesHook() {
  FILE* log = std::fopen("hook.log", "a");
  std::fputs("called\n", log);
  std::fclose(log);
  if (failAgainInHook) platform::InjectFileFault(platform::FileFault::DiskFull, 1);
  CloseDataFile(*openFile);
}

class FatalErrorTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The faults fail reads of the disk: no record may come from the cache.
    SetRecordCacheSize(0);
    platform::UseVirtualClock(1992, 3, 2, 14, 5, 9);
    name_ = Path("LS1.DAT");
    CreateDataFile(file_, name_.c_str(), 40);
    int32_t number = 0;
    for (int i = 0; i < 15; ++i) InsertRecord(file_, number, Record(40, 'a' + i).data());
    openFile = &file_;
    failAgainInHook = false;
    SetFatalErrorHook(CloseFilesHook);
  }
  void TearDown() override {
    SetFatalErrorHook(nullptr);
    if (file_.handle >= 0) CloseDataFile(file_);
    EngineTest::TearDown();
  }

  std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    std::string text = FileText(Path(kErrorReportName));
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        lines.push_back(text.substr(at) + "<no CR LF>");
        break;
      }
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  int HookCalls() {
    std::string log = FileText(Path("hook.log"));
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  std::string name_;
  DataFile file_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(40);
};

TEST_F(FatalErrorTest, ShortReadReportsTheFileAndRecord) {
  EXPECT_FATAL(
      {
        platform::InjectFileFault(platform::FileFault::ShortRead, 1);
        ReadRecord(file_, 12, buffer_.data());
      },
      FatalScreen(100, "Disk read error") + "open handles: 0");
  EXPECT_EQ(ReportLines(), std::vector<std::string>({
                               "Database I/O Fatal Error generated at Mon Mar 02 14:05:09 1992",
                               "",
                               "Error 100 Disk read error",
                               "",
                               "File: " + name_,
                               "Record: 12",
                           }));
  EXPECT_EQ(HookCalls(), 1);
}

TEST_F(FatalErrorTest, ShortWriteAndFullDiskAreDiskWriteErrors) {
  struct Case {
    platform::FileFault fault;
    int32_t record;
  };
  for (Case c :
       {Case{platform::FileFault::ShortWrite, 7}, Case{platform::FileFault::DiskFull, 16}}) {
    EXPECT_FATAL(
        {
          platform::InjectFileFault(c.fault, 1);
          if (c.record == 16) {
            int32_t number = 0;
            InsertRecord(file_, number, Record(40, 'n').data());
          } else {
            WriteRecord(file_, c.record, Record(40, 'w').data());
          }
        },
        FatalScreen(101, "Disk write error") + "open handles: 0");
    std::vector<std::string> lines = ReportLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "Error 101 Disk write error");
    EXPECT_EQ(lines[5], "Record: " + std::to_string(c.record));
  }
  EXPECT_EQ(HookCalls(), 2);  // once in each of the two ended programs
}

TEST_F(FatalErrorTest, HookRunsOnceEvenWhenItFailsAgain) {
  failAgainInHook = true;
  EXPECT_FATAL(
      {
        platform::InjectFileFault(platform::FileFault::ShortWrite, 1);
        WriteRecord(file_, 3, Record(40, 'w').data());
      },
      FatalScreen(101, "Disk write error") + "open handles: 0");
  EXPECT_EQ(HookCalls(), 1);
  // The report describes the error that ended the program: the hook's close.
  std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], "Record: 0");
}

// The fatal path runs once: an error in the hook's closing draws no second
// screen; the first error is the one shown, and the closing goes on.
TEST_F(FatalErrorTest, ASecondErrorWhileTheFirstIsReportedDrawsNoScreen) {
  failAgainInHook = true;
  EXPECT_FATAL(
      {
        platform::InjectFileFault(platform::FileFault::ShortRead, 1);
        ReadRecord(file_, 12, buffer_.data());
      },
      FatalScreen(100, "Disk read error") + "open handles: 0");
  EXPECT_EQ(HookCalls(), 1);
}

// Once the input is gone (a hang-up, a closed terminal), the screen would
// wait for a key that never comes: the program ends at once instead.
TEST_F(FatalErrorTest, WithTheInputGoneTheScreenDoesNotWait) {
  EXPECT_EXIT(
      {
        platform::RegisterExitAction(ReportScreenAtExit);
        platform::RequestTermination();
        platform::InjectFileFault(platform::FileFault::ShortRead, 1);
        ReadRecord(file_, 12, buffer_.data());
        std::_Exit(99);
      },
      ::testing::ExitedWithCode(1), "row 1: *\nrow 2: *\nrow 3: *\nopen handles: 0");
}

TEST_F(FatalErrorTest, KeyOperationsDoNotRetryInSingleUserOperation) {
  IndexFile index;
  CreateIndexFile(index, "LS1.K1", 10, false);
  char key[12] = "abc";
  InsertKey(index, 1, key);
  FlushIndexFile(index);
  EXPECT_FATAL(
      {
        platform::InjectFileFault(platform::FileFault::ShortRead, 1);
        int32_t reference = 0;
        LookupKey(index, reference, key);
      },
      FatalScreen(100, "Disk read error"));
  EXPECT_EQ(ReportLines()[4], "File: LS1.K1");
  CloseIndexFile(index);
}

TEST_F(FatalErrorTest, WriteProtectedReportStillEndsOnTheScreen) {
  WriteBytes(Path(kErrorReportName), {'o', 'l', 'd'});
  chmod(Path(kErrorReportName).c_str(), 0444);
  EXPECT_FATAL(WriteRecord(file_, 0, buffer_.data()),
               FatalScreen(2000, "Illegal attempt to alter STATUS record"));
  if (geteuid() != 0) {
    EXPECT_EQ(FileText(Path(kErrorReportName)), "old");
  }
}

TEST_F(FatalErrorTest, UnknownNumbersReadUnRecognized) {
  EXPECT_STREQ(ErrorText(9), "UnRecognized");
  EXPECT_STREQ(ErrorText(1004), "Index File created with different key or page size");
  char small[8];
  ErrorText(100, small, sizeof small);
  EXPECT_STREQ(small, "Disk re");
  EXPECT_FATAL(
      {
        IoError = 4242;
        CheckIoError(nullptr, 0);
        int16_t counter = 0;
        CheckedCall(counter, true);
      },
      FatalScreen(4242, "UnRecognized"));
  // Without a file the report ends after the error line.
  EXPECT_EQ(ReportLines().size(), 4u);
}

}  // namespace
}  // namespace qv::testing
