// qvdb check DIR names each kind of damage, and qvdb repair DIR mends it:
// afterwards the check is clean, and every readable contact is there.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/keys.h"
#include "tests/records/file_bytes.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::Int32At;
using testing::PutInt32At;

// The status stays -1 for a command that did not exit by itself, so a crash matches neither the 0
// nor the 1 the tests expect.
struct ShellRun {
  int status = -1;
  std::string output;
};

// Runs a command line through the shell and gathers what it prints, errors included, because the
// tests look for messages without caring which stream carried them. The output is read to its end
// before `pclose`, which waits for the command and yields its status.
ShellRun Shell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Tool(const std::string& name) { return std::string(QV_BUILD_DIR) + "/" + name; }

// The length comes from the program's own table, so the byte offsets below follow a change of the
// record layout.
std::size_t ContactLength() {
  return static_cast<std::size_t>(FileOf(FileId::Contacts).RecordLength());
}

// The first record of the contacts file in use (status 0) with a note.
int32_t ContactWithNote(const std::vector<char>& bytes) {
  // Record n starts at byte n * length. The search begins at 1 because record 0 holds the file's
  // own data, such as the head of the deleted chain. The result 0 therefore can mean "none", and
  // callers assert that it is above 0 before they use it as an offset.
  const std::size_t length = ContactLength();
  const auto notes =
      static_cast<std::size_t>(FileOf(FileId::Contacts).Field(contact::NOTES).offset);
  // The whole-number division leaves out a partial record at the end, so the reads stay inside the
  // buffer.
  for (std::size_t record = 1; record < bytes.size() / length; ++record)
    if (Int32At(bytes, record * length) == 0 && Int32At(bytes, record * length + notes) > 0)
      return static_cast<int32_t>(record);
  return 0;
}

// The first record of the contacts file in use with no memo at all (each
// memo's lines would be rows of the export that counts the contacts).
int32_t ContactWithoutMemos(const std::vector<char>& bytes) {
  const std::size_t length = ContactLength();
  // The memo fields are found by their type in the table, not by name, so a memo field added later
  // is looked at too.
  const FieldTable& table = FileOf(FileId::Contacts).Table();
  for (std::size_t record = 1; record < bytes.size() / length; ++record) {
    bool memos = false;
    for (int i = 0; i < table.fieldCount; ++i) {
      const auto at = record * length + static_cast<std::size_t>(table.fields[i].offset);
      memos = memos || (table.fields[i].type == 'M' && Int32At(bytes, at) != 0);
    }
    if (Int32At(bytes, record * length) == 0 && !memos) return static_cast<int32_t>(record);
  }
  return 0;
}

// Counts contacts as a user would get them, through the export, so a contact that is in the file
// but cannot be read is missed. It counts line ends: 42 lines make 40 contacts. An export that
// printed nothing gives -2, which the lower bound in `SetUp` refuses.
int Contacts(const std::string& data) {
  const ShellRun run = Shell(Tool("qvio") + " --data '" + data + "' export csv");
  int rows = 0;
  for (char c : run.output) rows += c == '\n';
  return rows - 2;  // the header row and the summary line
}

// One way to spoil a data directory, with what the two commands must say about it. The texts are
// looked for as parts of the output, so they can leave out record numbers that depend on the
// generated data.
struct Damage {
  const char* name;
  std::function<void(const fs::path& data)> apply;
  const char* checkFinds;  // what `qvdb check DIR` names before the repair
  const char* repairSays;  // what `qvdb repair DIR` says it changed
  int contactsLost;        // contacts that cannot come back
};

// Each case gets a generated data directory of its own, because the damage and the repair both
// change files in place. The contacts are counted while the data is whole; that number is the
// measure for the count after the repair.
class RepairTest : public ::testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the name it chose over the six X, so this has to be an array that can be
    // changed, not a pointer to a literal.
    char pattern[] = "/tmp/qv-repair-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    data_ = (root_ / "data").string();
    ASSERT_EQ(Shell(Tool("qvgen") + " '" + data_ + "' 40 5").status, 0);
    contacts_ = Contacts(data_);
    ASSERT_GT(contacts_, 30);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  std::string data_;
  int contacts_ = 0;
};

TEST_P(RepairTest, TheCheckNamesItAndTheRepairMendsIt) {
  // A failed ASSERT inside `apply` leaves only that function; the test goes on, and the check
  // below then fails as well because nothing was damaged.
  GetParam().apply(data_);
  const ShellRun before = Shell(Tool("qvdb") + " check '" + data_ + "'");
  // `qvdb check` exits with 1 when it finds damage and 0 when it finds none. Both values are
  // tested, so a tool that could not be started does not pass for one that found something.
  EXPECT_EQ(before.status, 1) << before.output;
  EXPECT_NE(before.output.find(GetParam().checkFinds), std::string::npos) << before.output;
  const ShellRun repair = Shell(Tool("qvdb") + " repair '" + data_ + "'");
  EXPECT_EQ(repair.status, 0) << repair.output;
  EXPECT_NE(repair.output.find(GetParam().repairSays), std::string::npos) << repair.output;
  EXPECT_NE(repair.output.find("after the repair every file is sound"), std::string::npos)
      << repair.output;
  const ShellRun after = Shell(Tool("qvdb") + " check '" + data_ + "'");
  EXPECT_EQ(after.status, 0) << after.output;
  // A sound check alone would also pass if the repair threw records away; the count shows that no
  // more went than the damage had destroyed.
  EXPECT_EQ(Contacts(data_), contacts_ - GetParam().contactsLost);
  // What was replaced is kept beside it.
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(data_))
    kept = kept || entry.path().string().find(".before-repair") != std::string::npos;
  EXPECT_TRUE(kept);
}

// The name of each case becomes part of the test's name, where GoogleTest takes only letters,
// digits and underscores, and no name twice in one suite.
INSTANTIATE_TEST_SUITE_P(
    Damages, RepairTest,
    ::testing::Values(Damage{"ChainHeadOnAContactInUse",
                             [](const fs::path& data) {
                               std::vector<char> bytes = testing::FileBytes(data / "LS1.DAT");
                               PutInt32At(bytes, 0, 3);  // the first free record is contact 3
                               PutInt32At(bytes, 4, 1);
                               testing::WriteFileBytes(data / "LS1.DAT", bytes);
                             },
                             "LS1.DAT: deleted chain", "LS1.DAT: deleted chain made anew", 0},
                      Damage{"ContactsFileCutInARecord",
                             [](const fs::path& data) {
                               // The last record loses its tail and cannot be completed. The
                               // repair drops it, and as it is a contact, the count falls by one.
                               fs::resize_file(data / "LS1.DAT",
                                               fs::file_size(data / "LS1.DAT") - 100);
                             },
                             "LS1.DAT: cut in the middle of a record",
                             "LS1.DAT: cut back to its last whole", 1},
                      Damage{"IndexStatusRecordZeroed",
                             [](const fs::path& data) {
                               // Only the index is harmed. Its contents can be derived again from
                               // the data file, so no contact is lost here or in the other index
                               // cases.
                               std::vector<char> bytes = testing::FileBytes(data / "LS1.K3");
                               std::fill(bytes.begin(), bytes.begin() + 20, '\0');
                               testing::WriteFileBytes(data / "LS1.K3", bytes);
                             },
                             "LS1.K3: ", "LS1.K3: made anew from LS1.DAT", 0},
                      Damage{"IndexEntryNamingNoRecord",
                             [](const fs::path& data) {
                               // The first item of the first page of the contact number
                               // index: its data reference.
                               const int pageSize =
                                   IndexPageSize(KeyLength(FileId::Contacts, kContactKey));
                               std::vector<char> bytes = testing::FileBytes(data / "LS1.K2");
                               // The page size depends on the key's length. The first page of
                               // items starts one page into the file, after the status record. The
                               // number 999999 lies far beyond the few records generated, so it
                               // cannot name a real one by chance.
                               PutInt32At(bytes, static_cast<std::size_t>(pageSize) + 5, 999999);
                               testing::WriteFileBytes(data / "LS1.K2", bytes);
                             },
                             "names record 999999, which is not a record in use",
                             "LS1.K2: made anew from LS1.DAT", 0},
                      Damage{"NoteChainBroken",
                             [](const fs::path& data) {
                               std::vector<char> bytes = testing::FileBytes(data / "LS1.DAT");
                               const std::size_t length = ContactLength();
                               const int32_t owner = ContactWithNote(bytes);
                               ASSERT_GT(owner, 0);
                               const auto notes = static_cast<std::size_t>(
                                   FileOf(FileId::Contacts).Field(contact::NOTES).offset);
                               // The notes field holds the number of the first memo record, which
                               // lies in the same file and has the same length as a contact's.
                               const int32_t first = Int32At(bytes, owner * length + notes);
                               // The last four bytes of a memo record link to the next one.
                               // Pointing them past the end breaks the chain after its first
                               // record: the repair ends the chain there and the contact stays.
                               PutInt32At(bytes, first * length + length - 4, 999999);
                               testing::WriteFileBytes(data / "LS1.DAT", bytes);
                             },
                             "outside the file", "cut at record", 0},
                      Damage{"IndexPageWithTooManyItems",
                             [](const fs::path& data) {
                               const int pageSize = IndexPageSize(KeyLength(FileId::Contacts, 1));
                               std::vector<char> bytes = testing::FileBytes(data / "LS1.K1");
                               // A page begins with its item count in one byte. For this key's
                               // length a page holds 36 items, so 40 is impossible.
                               bytes[static_cast<std::size_t>(pageSize)] = 40;
                               testing::WriteFileBytes(data / "LS1.K1", bytes);
                             },
                             "item count 40 is above 36", "LS1.K1: made anew from LS1.DAT", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A contact's record marked deleted by hand: its UIDs (and its items')
// name a contact not on file, and go.
INSTANTIATE_TEST_SUITE_P(OwnFiles, RepairTest,
                         ::testing::Values(Damage{
                             "UidsOfAContactNotOnFile",
                             [](const fs::path& data) {
                               std::vector<char> bytes = testing::FileBytes(data / "LS1.DAT");
                               // A contact with memos would blur the count: its memo lines are
                               // export rows too, and would vanish along with it, so the loss
                               // would be more than one.
                               const int32_t contact = ContactWithoutMemos(bytes);
                               ASSERT_GT(contact, 0);
                               // Any status but 0 takes the record out of use. The contact stays
                               // deleted after the repair, hence the one lost; what the repair
                               // removes is the UID records that still name it.
                               PutInt32At(bytes, contact * ContactLength(), -1);
                               testing::WriteFileBytes(data / "LS1.DAT", bytes);
                             },
                             "QVUIDS.DAT: record ", "of a contact or an item not on file deleted",
                             1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
