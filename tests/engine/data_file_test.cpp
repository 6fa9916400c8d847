// Data files: the bytes of the format, the deleted chain, sizes and handles.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/record_cache.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/fatal_expectations.h"

namespace qv::testing {
namespace {

using DataFileTest = EngineTest;

// The status record fills slot 0, so a new file has one slot but no live record. The expected
// image pins the layout: chain head -1 at offset 0, slot count at 12, record length at 16, and
// zeros elsewhere.
TEST_F(DataFileTest, NewFileHoldsOnlyTheStatusRecord) {
  DataFile file;
  CreateDataFile(file, "NEW.DAT", 30);
  ASSERT_TRUE(LastOk);
  EXPECT_EQ(RecordCount(file), 1);
  EXPECT_EQ(LiveRecordCount(file), 0);
  CloseDataFile(file);
  std::vector<uint8_t> expected(30, 0);
  expected[0] = expected[1] = expected[2] = expected[3] = 0xFF;
  expected[16] = 30;
  // Stored count is the slot count at close: 1.
  expected[12] = 1;
  EXPECT_EQ(FileBytes(Path("NEW.DAT")), expected);
}

// The bytes are read while the file is still open, so they show what creation itself writes. The
// slot count at offset 12 is 0 here and becomes 1 only at close.
TEST_F(DataFileTest, CreateWritesZeroStoredCountUntilClosed) {
  DataFile file;
  CreateDataFile(file, "NEW.DAT", 20);
  std::vector<uint8_t> bytes = FileBytes(Path("NEW.DAT"));
  ASSERT_EQ(bytes.size(), 20u);
  EXPECT_EQ(Int32At(bytes, 0), -1);
  EXPECT_EQ(Int32At(bytes, 4), 0);
  EXPECT_EQ(Int32At(bytes, 8), 0);
  EXPECT_EQ(Int32At(bytes, 12), 0);
  EXPECT_EQ(Int32At(bytes, 16), 20);
  CloseDataFile(file);
}

// A record starts at its number times the record length. Three slots of 24 bytes, status record
// included, make 72, and record 2 starts at 48. Checking its bytes also shows that rewriting
// record 1 left its neighbour alone.
TEST_F(DataFileTest, RecordsLandAtTheirOffsetsAndReadBack) {
  DataFile file;
  CreateDataFile(file, "R.DAT", 24);
  int32_t first = 0, second = 0;
  InsertRecord(file, first, Record(24, 'a').data());
  InsertRecord(file, second, Record(24, 'b').data());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  WriteRecord(file, 1, Record(24, 'c').data());
  std::vector<uint8_t> back(24);
  ReadRecord(file, 1, back.data());
  EXPECT_EQ(back, Record(24, 'c'));
  CloseDataFile(file);
  std::vector<uint8_t> bytes = FileBytes(Path("R.DAT"));
  ASSERT_EQ(bytes.size(), 72u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 48, bytes.end()), Record(24, 'b'));
}

// Deleted slots form a last-in, first-out list linked through the first four bytes of each deleted
// record, with its head in the status record and -1 as its end. Deleting 3 and then 5 gives 5 -> 3
// -> -1, so inserts take 5, then 3, and only then append slot 6.
TEST_F(DataFileTest, DeletedRecordsAreReusedLastDeletedFirst) {
  DataFile file;
  CreateDataFile(file, "D.DAT", 20);
  int32_t number = 0;
  for (int i = 0; i < 5; ++i) InsertRecord(file, number, Record(20, 'x').data());
  EXPECT_EQ(file.freeCount, 0);
  DeleteRecord(file, 3);
  EXPECT_EQ(file.freeCount, 1);
  DeleteRecord(file, 5);
  EXPECT_EQ(file.freeCount, 2);
  // Six slots less the status record and two deleted ones leave 3.
  EXPECT_EQ(LiveRecordCount(file), 3);
  // The raw bytes are compared next, so the chain must be brought to the file first.
  FlushDataFile(file);
  std::vector<uint8_t> bytes = FileBytes(Path("D.DAT"));
  EXPECT_EQ(Int32At(bytes, 0), 5);  // chain head
  EXPECT_EQ(Int32At(bytes, 4), 2);
  EXPECT_EQ(Int32At(bytes, 5 * 20), 3);  // record 5 links to 3
  EXPECT_EQ(Int32At(bytes, 3 * 20), -1);
  InsertRecord(file, number, Record(20, 'y').data());
  EXPECT_EQ(number, 5);
  InsertRecord(file, number, Record(20, 'y').data());
  EXPECT_EQ(number, 3);
  EXPECT_EQ(file.freeCount, 0);
  InsertRecord(file, number, Record(20, 'y').data());
  EXPECT_EQ(number, 6);
  EXPECT_EQ(RecordCount(file), 7);
  CloseDataFile(file);
}

// Lengths are held between 20 and 1024. The reopening passes the length asked for, not the stored
// one, so OpenDataFile has to clamp as well: otherwise asking for 10 would not match the 20 in the
// file.
TEST_F(DataFileTest, RecordLengthsAreClamped) {
  struct Case {
    int asked, stored;
  };
  for (Case c : {Case{10, 20}, Case{20, 20}, Case{1024, 1024}, Case{5000, 1024}, Case{-3, 20}}) {
    DataFile file;
    CreateDataFile(file, "C.DAT", c.asked);
    EXPECT_EQ(file.recordLength, c.stored) << c.asked;
    CloseDataFile(file);
    EXPECT_EQ(FileBytes(Path("C.DAT")).size(), static_cast<std::size_t>(c.stored)) << c.asked;
    OpenDataFile(file, "C.DAT", c.asked);
    EXPECT_TRUE(LastOk);
    EXPECT_EQ(IoErrorPending, 0);
    CloseDataFile(file);
  }
}

// Both failures leave IoErrorPending at 0, so the caller learns of them from LastOk. They differ
// in IoError: a missing file leaves its code there, while a failed create leaves 0.
TEST_F(DataFileTest, MissingFileIsNotAnError) {
  DataFile file;
  OpenDataFile(file, "ABSENT.DAT", 40);
  EXPECT_FALSE(LastOk);
  EXPECT_EQ(file.handle, -1);
  EXPECT_EQ(IoErrorPending, 0);
  EXPECT_EQ(IoError, platform::kDosFileNotFound);
  CreateDataFile(file, "no-such-dir/X.DAT", 40);
  EXPECT_FALSE(LastOk);
  EXPECT_EQ(IoErrorPending, 0);
  EXPECT_EQ(IoError, 0);
}

TEST_F(DataFileTest, SlotCountComesFromTheFileLengthNotTheStoredCount) {
  // The records reach the file at once (as a write-back of the cache would
  // bring them), the status record only at close.
  SetRecordCacheSize(0);
  DataFile file;
  CreateDataFile(file, "S.DAT", 20);
  int32_t number = 0;
  for (int i = 0; i < 3; ++i) InsertRecord(file, number, Record(20, 'z').data());
  // The program stops without closing: the status record still says 0.
  int dosError = 0;
  // Closing the bare handle goes around CloseDataFile, which would have stored the slot count.
  platform::CloseFile(file.handle, &dosError);
  DataFile again;
  OpenDataFile(again, "S.DAT", 20);
  ASSERT_TRUE(LastOk);
  EXPECT_EQ(again.storedCount, 0);
  // Four slots of 20 bytes, the status record and three inserts, are counted although the stored
  // count is 0.
  EXPECT_EQ(RecordCount(again), 4);
  CloseDataFile(again);
  SetRecordCacheSize(kDefaultRecordCacheBytes);
}

TEST_F(DataFileTest, AdoptSizeChangeRewritesTheStoredLength) {
  DataFile file;
  CreateDataFile(file, "A.DAT", 100);
  int32_t number = 0;
  InsertRecord(file, number, Record(100, 'a').data());  // long enough to read 120 bytes
  CloseDataFile(file);
  // The flag has to be set before the open, where the lengths are compared. SetUp clears it again
  // for the next test.
  Engine().AdoptSizeChange = true;
  OpenDataFile(file, "A.DAT", 120);
  EXPECT_TRUE(LastOk);
  EXPECT_EQ(IoErrorPending, 0);
  EXPECT_EQ(file.headerRecordLength, 120);
  CloseDataFile(file);
  EXPECT_EQ(Int32At(FileBytes(Path("A.DAT")), 16), 120);
}

// The same files and lengths as in the adopting test, but with AdoptSizeChange left false, so 120
// against a stored 100 ends the program. The report names record 0, the status record.
TEST_F(DataFileTest, DifferentRecordSizeIsFatal) {
  DataFile file;
  CreateDataFile(file, "A.DAT", 100);
  int32_t number = 0;
  InsertRecord(file, number, Record(100, 'a').data());  // long enough to read 120 bytes
  CloseDataFile(file);
  EXPECT_FATAL(OpenDataFile(file, "A.DAT", 120),
               FatalScreen(1003, "Data File created with different record size"));
  std::string report = FileText(Path(kErrorReportName));
  EXPECT_NE(report.find("Error 1003 Data File created with different record size\r\n"),
            std::string::npos);
  EXPECT_NE(report.find("File: A.DAT\r\nRecord: 0\r\n"), std::string::npos);
}

TEST_F(DataFileTest, StatusRecordCannotBeWrittenOrDeleted) {
  DataFile file;
  CreateDataFile(file, "W.DAT", 20);
  EXPECT_FATAL(WriteRecord(file, 0, Record(20, 'q').data()),
               FatalScreen(2000, "Illegal attempt to alter STATUS record"));
  // Read before the second fatal end, because each report replaces the one before it.
  std::string report = FileText(Path(kErrorReportName));
  EXPECT_NE(
      report.find(
          "Error 2000 Illegal attempt to alter STATUS record\r\n\r\nFile: W.DAT\r\nRecord: 0\r\n"),
      std::string::npos);
  EXPECT_FATAL(DeleteRecord(file, 0), FatalScreen(2000, "Illegal attempt to alter STATUS record"));
  // Nothing reached the file.
  EXPECT_EQ(Int32At(FileBytes(Path("W.DAT")), 0), -1);
}

// A new file ends after slot 0, so record 1 would start at offset 20, exactly the end of the file,
// and the read gets no bytes.
TEST_F(DataFileTest, ReadingPastTheLastSlotIsADiskReadError) {
  DataFile file;
  CreateDataFile(file, "P.DAT", 20);
  std::vector<uint8_t> buffer(20);
  EXPECT_FATAL(ReadRecord(file, 1, buffer.data()), FatalScreen(100, "Disk read error"));
  EXPECT_NE(FileText(Path(kErrorReportName)).find("File: P.DAT\r\nRecord: 1\r\n"),
            std::string::npos);
}

TEST_F(DataFileTest, AChainLeadingToTheStatusRecordIsRefused) {
  DataFile file;
  CreateDataFile(file, "L.DAT", 20);
  int32_t number = 0;
  InsertRecord(file, number, Record(20, 'a').data());
  DeleteRecord(file, 1);
  // A damaged chain: record 1's link names the status record (0, as a
  // record in use holds).  Neither record 1 nor the status record is taken.
  WriteRecord(file, 1, Record(20, 'a').data());
  FlushDataFile(file);
  EXPECT_FATAL(InsertRecord(file, number, Record(20, 'b').data()),
               FatalScreen(1010, "Data File is damaged"));
  const std::vector<uint8_t> bytes = FileBytes(Path("L.DAT"));
  // The length field lies inside the status record, so a 'b' record written over slot 0 would have
  // changed it.
  EXPECT_EQ(Int32At(bytes, 16), 20);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 40), Record(20, 'a'));
}

TEST_F(DataFileTest, EraseDeletesTheFile) {
  int openBefore = platform::OpenHandleCount();
  DataFile file;
  CreateDataFile(file, "E.DAT", 20);
  // Called on an open file with no close before it, so the erase must also give up the handle. The
  // count is compared with the one at the start because earlier tests may have left handles open.
  EraseDataFile(file);
  EXPECT_EQ(access(Path("E.DAT").c_str(), F_OK), -1);
  EXPECT_EQ(platform::OpenHandleCount(), openBefore);
}

TEST_F(DataFileTest, HandlesMoveAboveTheLowRangeWithoutClosingOneInUse) {
  // Occupy the next relocation number: relocation must step over it.
  int busy = fcntl(open("/dev/null", O_RDONLY), F_DUPFD, Engine().NextRelocatedHandle);
  ASSERT_GE(busy, Engine().NextRelocatedHandle);
  DataFile file;
  CreateDataFile(file, "H.DAT", 20);
  EXPECT_GT(file.handle, 19);
  EXPECT_NE(file.handle, busy);
  // F_GETFD fails on a closed descriptor, so this shows that the relocation did not replace the
  // busy one, as a plain dup2 would.
  EXPECT_NE(fcntl(busy, F_GETFD), -1);
  int32_t number = 0;
  // The moved handle must still work: the status record and this one make the 40 bytes checked
  // below.
  InsertRecord(file, number, Record(20, 'h').data());
  CloseDataFile(file);
  EXPECT_EQ(FileBytes(Path("H.DAT")).size(), 40u);
  close(busy);
}

TEST_F(DataFileTest, SecondSingleUserOpenIsRefusedAsAccessDenied) {
  DataFile file;
  CreateDataFile(file, "U.DAT", 20);
  CloseDataFile(file);
  OpenDataFile(file, "U.DAT", 20);
  ASSERT_TRUE(LastOk);
  // The second open comes from another process, whose LastOk and IoError are its own copies, so
  // the verdict returns as the exit status.
  pid_t child = fork();
  if (child == 0) {
    DataFile other;
    OpenDataFile(other, "U.DAT", 20);
    // _exit keeps the child from running on into the fixture's TearDown, which would delete the
    // directory the parent still uses.
    _exit(!LastOk && IoError == platform::kDosAccessDenied && IoErrorPending == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseDataFile(file);
}

}  // namespace
}  // namespace qv::testing
