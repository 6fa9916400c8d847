// The qvdb tool, run as a program over files in a scratch directory.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/engine/engine_fixture.h"

namespace qv::testing {
namespace {

// Builds shell commands for the qvdb program, feeds it lines on standard input and compares its
// whole output and exit code. Run works by relative names, so the tool and the tests must share
// the scratch directory as working directory. The tests go from sound files to damaged and missing
// ones, and the exit codes tell the outcomes apart: 0 for success, 1 for a fault found, 2 for a
// bad argument.
class QvdbTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    tool_ = std::string(QV_BUILD_DIR) + "/qvdb";
    if (access(tool_.c_str(), X_OK) != 0) GTEST_SKIP() << "qvdb is not built";
  }
  // Runs qvdb with `arguments` and `input`; returns its output and exit code.
  std::pair<std::string, int> Run(const std::string& arguments, const std::string& input = "") {
    WriteBytes(Path("input.txt"), std::vector<uint8_t>(input.begin(), input.end()));
    // Standard error is folded into the output, so error messages can be compared along with the
    // answers.
    std::string command = tool_ + " " + arguments + " < input.txt 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
    int status = pclose(pipe);
    // A tool ended by a signal gives -1, which no test takes for an exit code.
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }
  std::string tool_;
};

TEST_F(QvdbTest, BatchListAndCheckAnIndex) {
  auto [answers, code] = Run("batch-index T.K1 10 dup",
                             "+ 3 smith\n+ 1 jones\n+ 2 smith\n+ 2 smith\n- 9 nobody\n"
                             "? sm\n- 1 jones\n? zz\nhello\n+ 4 van der berg\n");
  EXPECT_EQ(code, 0);
  // The second "+ 2 smith" is a dup even in an index that allows duplicates, since key and number
  // are both the same. "? sm" finds the lower numbered of the two smiths.
  EXPECT_EQ(answers, "ok\nok\nok\ndup\nmissing\n2\tsmith\nok\nmissing\nbad command\nok\n");
  auto [listing, listCode] = Run("list-index T.K1 10 dup");
  EXPECT_EQ(listCode, 0);
  // Keys are cut to the 10 bytes of the index: "van der berg" is kept as "van der be".
  EXPECT_EQ(listing, "2\tsmith\n3\tsmith\n4\tvan der be\n");
  auto [check, checkCode] = Run("check-index T.K1 10 dup");
  EXPECT_EQ(checkCode, 0);
  EXPECT_EQ(check, "ok: 3 entries, 1 page, depth 1, 0 deleted pages\n");
}

TEST_F(QvdbTest, DamagedPageEndsTheRunAsAFailureAndKeepsEarlierChanges) {
  std::string keys;
  // Makes k00 to k36, 37 keys where a page holds 36, so the last one splits the root.
  for (int n = 0; n <= 36; ++n)
    keys += "+ " + std::to_string(n + 1) + " k" + (n < 10 ? "0" : "") + std::to_string(n) + "\n";
  ASSERT_EQ(Run("batch-index X.K1 4 nodup", keys).second, 0);
  // A root (page 3) over two leaves; the right one (page 2) gets a count
  // no page can have.
  std::vector<uint8_t> bytes = FileBytes(Path("X.K1"));
  ASSERT_EQ(Int32At(bytes, 8), 3);
  // The count is the first byte of the page, and page 2 starts at twice the page size.
  bytes[2 * IndexPageSize(4)] = 40;
  WriteBytes(Path("X.K1"), bytes);
  // a00 sorts before every k key and goes to the left leaf, so it succeeds. k30 needs the damaged
  // right leaf and ends the run, so the third command gets no answer.
  auto [answers, code] = Run("batch-index X.K1 4 nodup", "+ 50 a00\n? k30\n+ 51 a01\n");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(answers,
            "ok\nqvdb: Database I/O Fatal Error 1006 (Index File is damaged) in X.K1, record 2 "
            "(report in ZVIOERR.OR)\nqvdb: qvdb repair . mends the damaged file\n");
  // The insert before the error reached the file.
  EXPECT_EQ(Run("batch-index X.K1 4 nodup", "? a\n").first, "50\ta00\n");
  auto [check, checkCode] = Run("check-index X.K1 4 nodup");
  EXPECT_EQ(checkCode, 1);
  EXPECT_EQ(check, "page 2: item count 40 is above 36\n");
}

TEST_F(QvdbTest, CheckNamesTheFaultAndFails) {
  DataFile file;
  CreateDataFile(file, "D.DAT", 20);
  int32_t number = 0;
  for (int i = 0; i < 5; ++i) InsertRecord(file, number, Record(20, 'd').data());
  DeleteRecord(file, 4);
  CloseDataFile(file);
  auto [sound, soundCode] = Run("check D.DAT 20");
  EXPECT_EQ(soundCode, 0);
  // Six slots are the status record and five inserts; one of the five is deleted, leaving four in
  // use.
  EXPECT_EQ(sound, "ok: 6 slots, 4 records in use, 1 deleted\n");
  auto [wrong, wrongCode] = Run("check D.DAT 24");
  EXPECT_EQ(wrongCode, 1);
  // Read at the wrong length the rest of the file would be noise.
  EXPECT_EQ(wrong, "the status record gives record length 20, expected 24\n");
  auto [missing, missingCode] = Run("check-index NONE.K1 5 nodup");
  EXPECT_EQ(missingCode, 1);
  EXPECT_NE(missing.find("cannot open NONE.K1: File not found"), std::string::npos) << missing;
  EXPECT_EQ(Run("check-index NONE.K1 5 maybe").second, 2);
}

}  // namespace
}  // namespace qv::testing
