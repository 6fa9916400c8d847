// Readers beside a writer: what they see of a journal nobody recovered, of
// commits made while they read, and of journals they must refuse.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/readers.h"
#include "engine/transaction.h"
#include "tests/engine/engine_fixture.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kLength = 40;
constexpr int kKeyLength = 8;

class ReadersTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    NewFiles();
  }
  void NewFiles() {
    CreateDataFile(data_, "T.DAT", kLength);
    CreateIndexFile(index_, "T.K1", kKeyLength, false);
    CloseFiles();
  }
  void TearDown() override {
    EndReading();
    EngineTest::TearDown();
  }

  void OpenFiles() {
    ASSERT_TRUE(OpenDataFile(data_, Path("T.DAT").c_str(), kLength).Ok());
    ASSERT_TRUE(OpenIndexFile(index_, Path("T.K1").c_str(), kKeyLength, false).Ok());
  }
  void CloseFiles() {
    CloseIndexFile(index_);
    CloseDataFile(data_);
  }

  // One group: adds the keys `from`..`to` ("key<n>", record bytes n) and
  // takes out the keys in `removed`.
  void Commit(int from, int to, const std::vector<int>& removed = {}) {
    BeginUpdate();
    for (int n = from; n <= to; ++n) {
      int32_t number = 0;
      InsertRecord(data_, number, Record(kLength, static_cast<uint8_t>(n)).data());
      std::string key = "key" + std::to_string(n);
      InsertKey(index_, number, key.data());
    }
    for (int n : removed) {
      std::string key = "key" + std::to_string(n);
      int32_t number = 0;
      RemoveKey(index_, number, key.data());
      DeleteRecord(data_, number);
    }
    CommitUpdate();
  }

  // What the open files say: every key with the fill byte of its record, or
  // -1 where the record does not carry its key's number.
  std::map<std::string, int> Contents() {
    std::map<std::string, int> seen;
    ResetIndexPosition(index_);
    int32_t number = 0;
    char key[kKeyLength + 1] = {};
    while (NextIndexKey(index_, number, key)) {
      std::vector<uint8_t> bytes(kLength);
      ReadRecord(data_, number, bytes.data());
      const int n = std::stoi(std::string(key).substr(3));
      seen[key] = bytes == Record(kLength, static_cast<uint8_t>(n)) ? n : -1;
    }
    return seen;
  }
  static std::map<std::string, int> Expected(int from, int to, const std::set<int>& removed = {}) {
    std::map<std::string, int> expected;
    for (int n = from; n <= to; ++n)
      if (removed.count(n) == 0) expected["key" + std::to_string(n)] = n;
    return expected;
  }

  // Records 1 on, read at once and one by one.
  std::vector<uint8_t> AllRecords() {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(RecordCount(data_) - 1) * kLength);
    EXPECT_TRUE(ReadRecords(data_, 1, RecordCount(data_) - 1, bytes.data()).Ok());
    return bytes;
  }
  std::vector<uint8_t> EachRecord() {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(RecordCount(data_) - 1) * kLength);
    for (int32_t n = 1; n < RecordCount(data_); ++n)
      ReadRecord(data_, n, &bytes[static_cast<std::size_t>(n - 1) * kLength]);
    return bytes;
  }

  // The bytes of every file in the directory, by name.
  std::map<std::string, std::vector<uint8_t>> Directory() const {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(directory_))
      files[entry.path().filename().string()] = FileBytes(entry.path().string());
    return files;
  }

  DataFile data_;
  IndexFile index_;
};

// A writer killed after its commit point left the journal with the group,
// and the files with none of it or part of it: the reader sees the whole
// group, writes nothing, and sees what a recovery then makes of the files.
TEST_F(ReadersTest, ReadsThroughAJournalNobodyRecoveredAndWritesNothing) {
  struct Torn {
    const char* name;
    bool dataAfter, indexAfter;
  };
  for (const Torn torn :
       {Torn{"nothing written", false, false}, Torn{"the index written, not the data", false, true},
        Torn{"the data written, not the index", true, false}}) {
    SCOPED_TRACE(torn.name);
    RecoverJournal(directory_.c_str());
    OpenFiles();
    Commit(1, 40);
    CloseFiles();  // cuts the journal back
    const auto before = Directory();
    OpenFiles();
    Commit(41, 80, {3, 17, 40});
    const std::vector<uint8_t> journal = FileBytes(Path(kJournalName));
    CloseFiles();
    const auto after = Directory();
    // As the kill left them.
    WriteBytes(Path("T.DAT"), (torn.dataAfter ? after : before).at("T.DAT"));
    WriteBytes(Path("T.K1"), (torn.indexAfter ? after : before).at("T.K1"));
    WriteBytes(Path(kJournalName), journal);
    const auto killed = Directory();

    const ReadingReport reading = BeginReading(directory_.c_str());
    ASSERT_TRUE(reading.reading) << reading.message;
    EXPECT_EQ(reading.committedGroups, 1);
    OpenFiles();
    EXPECT_EQ(Contents(), Expected(1, 80, {3, 17, 40}));
    EXPECT_EQ(LiveRecordCount(data_), 77);
    EXPECT_EQ(AllRecords(), EachRecord());
    CloseFiles();
    EndReading();
    EXPECT_EQ(Directory(), killed) << "the reader changed a file";

    ASSERT_EQ(RecoverJournal(directory_.c_str()).outcome, RecoveryOutcome::Recovered);
    EXPECT_EQ(FileBytes(Path("T.DAT")), after.at("T.DAT"));
    EXPECT_EQ(FileBytes(Path("T.K1")), after.at("T.K1"));
    NewFiles();  // the next trial starts from empty files again
  }
}

// Records read at once are those read one by one, inside a group and after
// its commit.
TEST_F(ReadersTest, ReadingRecordsAtOnceSeesWhatReadingThemOneByOneSees) {
  RecoverJournal(directory_.c_str());
  OpenFiles();
  Commit(1, 30);
  BeginUpdate();
  std::vector<uint8_t> changed = Record(kLength, 99);
  WriteRecord(data_, 7, changed.data());
  int32_t number = 0;
  InsertRecord(data_, number, Record(kLength, 98).data());
  EXPECT_EQ(AllRecords(), EachRecord());
  CommitUpdate();
  EXPECT_EQ(AllRecords(), EachRecord());
  CloseFiles();
}

// A writer in another process, told by a pipe to commit a group ('c') or
// to quit ('q'), answering each with a byte once done.
class WriterProcess {
 public:
  explicit WriterProcess(const std::function<void(char)>& onCommand) {
    int toChild[2], fromChild[2];
    EXPECT_EQ(pipe(toChild), 0);
    EXPECT_EQ(pipe(fromChild), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild[1]);
      close(fromChild[0]);
      char command = 0;
      while (read(toChild[0], &command, 1) == 1) {
        onCommand(command);
        if (write(fromChild[1], &command, 1) != 1 || command == 'q') break;
      }
      _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    commands_ = toChild[1];
    answers_ = fromChild[0];
  }
  ~WriterProcess() {
    close(commands_);
    close(answers_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool Do(char command) {
    char answer = 0;
    return write(commands_, &command, 1) == 1 && read(answers_, &answer, 1) == 1 &&
           answer == command;
  }

 private:
  pid_t pid_ = -1;
  int commands_ = -1, answers_ = -1;
};

// While a reader reads, the writer's commits go to the journal only: the
// reader's files do not change under it; the next reader sees them through
// the journal, and the writer puts them into the files once nobody reads.
TEST_F(ReadersTest, CommitsWhileAReaderReadsWaitInTheJournalAndReachTheFilesAfter) {
  int committed = 0;
  WriterProcess writer([&](char command) {
    if (command == 'o') {
      RecoverJournal(directory_.c_str());
      OpenFiles();
    } else if (command == 'c') {
      Commit(committed * 10 + 1, committed * 10 + 10);
      ++committed;
    } else if (command == 'q') {
      CloseFiles();
    }
  });
  ASSERT_TRUE(writer.Do('o'));
  ASSERT_TRUE(writer.Do('c'));
  const std::vector<uint8_t> dataBefore = FileBytes(Path("T.DAT"));

  ASSERT_TRUE(BeginReading(directory_.c_str()).reading);
  OpenFiles();  // beside the writer, which holds the files
  EXPECT_EQ(Contents(), Expected(1, 10));
  ASSERT_TRUE(writer.Do('c'));  // commits keys 11 to 20 while we read
  EXPECT_EQ(FileBytes(Path("T.DAT")), dataBefore) << "written under a reader";
  EXPECT_EQ(Contents(), Expected(1, 10));
  CloseFiles();
  EndReading();

  const ReadingReport next = BeginReading(directory_.c_str());
  ASSERT_TRUE(next.reading) << next.message;
  EXPECT_GE(next.committedGroups, 2);
  OpenFiles();
  EXPECT_EQ(Contents(), Expected(1, 20));
  CloseFiles();
  EndReading();
  EXPECT_EQ(FileBytes(Path("T.DAT")), dataBefore) << "the writer has not been asked to go on";

  ASSERT_TRUE(writer.Do('c'));  // no reader now: everything reaches the files
  ASSERT_TRUE(writer.Do('q'));
  OpenFiles();
  EXPECT_EQ(Contents(), Expected(1, 30));
  CloseFiles();
}

// A group too large for memory writes into the files before it commits
// (engine/internal/spill.h): a reader meanwhile sees the files as they were
// before it, records it appended included, and the whole group once it
// has committed.
TEST_F(ReadersTest, AReaderBesideASpilledGroupSeesTheFilesAsTheyWereBeforeIt) {
  WriterProcess writer([&](char command) {
    if (command == 'o') {
      RecoverJournal(directory_.c_str());
      OpenFiles();
      Commit(1, 30);
    } else if (command == 's') {
      Engine().GroupMemoryLimit = 3000;
      BeginUpdate();
      for (int n = 31; n <= 300; ++n) {
        int32_t number = 0;
        InsertRecord(data_, number, Record(kLength, static_cast<uint8_t>(n)).data());
        std::string key = "key" + std::to_string(n);
        InsertKey(index_, number, key.data());
      }
    } else if (command == 'c') {
      CommitUpdate();
    } else if (command == 'q') {
      CloseFiles();
    }
  });
  ASSERT_TRUE(writer.Do('o'));
  const std::vector<uint8_t> dataBefore = FileBytes(Path("T.DAT"));
  ASSERT_TRUE(writer.Do('s'));
  ASSERT_GT(FileBytes(Path("T.DAT")).size(), dataBefore.size()) << "the group did not spill";

  const ReadingReport reading = BeginReading(directory_.c_str());
  ASSERT_TRUE(reading.reading) << reading.message;
  OpenFiles();
  EXPECT_EQ(Contents(), Expected(1, 30));
  EXPECT_EQ(LiveRecordCount(data_), 30);
  EXPECT_EQ(RecordCount(data_), 31);
  EXPECT_EQ(AllRecords(), EachRecord());
  CloseFiles();
  EndReading();

  ASSERT_TRUE(writer.Do('c'));
  ASSERT_TRUE(BeginReading(directory_.c_str()).reading);
  OpenFiles();
  EXPECT_EQ(Contents(), Expected(1, 300));
  CloseFiles();
  EndReading();
  ASSERT_TRUE(writer.Do('q'));
}

// A journal a recovery would refuse is refused by a reader too, with the
// same reason, and nothing is read or changed.
TEST_F(ReadersTest, RefusesTheJournalsRecoveryRefuses) {
  RecoverJournal(directory_.c_str());
  OpenFiles();
  Commit(1, 5);
  const std::vector<uint8_t> journal = FileBytes(Path(kJournalName));
  CloseFiles();
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"damaged header",
       [&] {
         std::vector<uint8_t> bytes = journal;
         bytes[20] ^= 0xFF;
         WriteBytes(Path(kJournalName), bytes);
       },
       "is damaged; nothing was read"},
      {"a file it names is missing",
       [&] {
         WriteBytes(Path(kJournalName), journal);
         fs::rename(Path("T.K1"), Path("T.K1.away"));
       },
       "names T.K1, which is missing; nothing was read"},
      {"written for other files",
       [&] {
         fs::rename(Path("T.K1.away"), Path("T.K1"));
         WriteBytes(Path(kJournalName), journal);
         std::vector<uint8_t> data = FileBytes(Path("T.DAT"));
         PutInt32At(data, 4, 99);  // a free count neither the base nor a group has
         WriteBytes(Path("T.DAT"), data);
       },
       "was written for other files than these"},
      {"a symbolic link",
       [&] {
         fs::rename(Path(kJournalName), Path("elsewhere"));
         fs::create_symlink(Path("elsewhere"), Path(kJournalName));
       },
       "is a symbolic link"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    each.damage();
    const auto files = Directory();
    const ReadingReport reading = BeginReading(directory_.c_str());
    EXPECT_FALSE(reading.reading);
    EXPECT_NE(reading.message.find(each.refusal), std::string::npos) << reading.message;
    EXPECT_FALSE(ReadingBesideWriter());
    EXPECT_EQ(Directory(), files);
  }
}

// A lock file planted as a link to another file is not used.
TEST_F(ReadersTest, ALockFileThatIsALinkIsRefused) {
  WriteBytes(Path("target"), {});
  fs::create_symlink(Path("target"), Path("QVREAD.LCK"));
  const ReadingReport reading = BeginReading(directory_.c_str());
  EXPECT_FALSE(reading.reading);
  EXPECT_NE(reading.message.find("symbolic link"), std::string::npos) << reading.message;
}

}  // namespace
}  // namespace qv::testing
