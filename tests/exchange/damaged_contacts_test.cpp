// One damaged contact does not keep the others from being exported: it is
// left out and named, and the exit code says so.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "run_tool.h"
#include "tests/records/file_bytes.h"

namespace qv {
namespace {

using testing::BuiltProgram;
using testing::Int32At;
using testing::PutInt32At;
using testing::Quoted;
using testing::RunCommand;
using testing::ScratchDirectory;

// Damages a stored note directly in the data file and checks how the export reports it. Qvio
// builds the command lines that import three cards and later export them, so the tool and the test
// share only files. The place to damage is computed from the record layout that FileOf gives, and
// the import must be finished before the bytes are read.
std::string Qvio(const std::string& data, const std::string& arguments) {
  return BuiltProgram("qvio") + " --data " + Quoted(data) + " " + arguments;
}

TEST(DamagedContacts, AContactWithADamagedNoteIsLeftOutOfTheExportAndNamed) {
  ScratchDirectory scratch;
  const std::string data = scratch / "data";
  const std::string cards = scratch / "cards.vcf";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  {
    std::ofstream out(cards);
    // Of the three cards only Bob's carries a note, so the non-zero note pointer found later must
    // be his.
    out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Able\r\nORG:Able Ltd\r\nEND:VCARD\r\n"
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob Broken\r\nORG:Broken Ltd\r\nNOTE:"
        << std::string(900, 'n') << "\r\nEND:VCARD\r\n"
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cy Clear\r\nORG:Clear Ltd\r\nEND:VCARD\r\n";
  }
  ASSERT_EQ(RunCommand(Qvio(data, "import vcard " + Quoted(cards))).exitCode, 0);
  // The note's first chain record leads past the end of the file.
  const RecordFile& contacts = FileOf(FileId::Contacts);
  const std::size_t length = static_cast<std::size_t>(contacts.RecordLength());
  const std::size_t notes = static_cast<std::size_t>(contacts.Field(contact::NOTES).offset);
  const std::string path = data + "/LS1.DAT";
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  int32_t first = 0;
  // Record 0 is passed over, and a record counts only if its first four bytes are zero; the search
  // stops at the first non-zero note pointer.
  for (std::size_t record = 1; record < bytes.size() / length && first == 0; ++record)
    if (Int32At(bytes, record * length) == 0) first = Int32At(bytes, record * length + notes);
  ASSERT_GT(first, 0);
  // The chain record must lie inside the bytes read, or the patch below would write outside the
  // vector.
  ASSERT_LT(static_cast<std::size_t>(first), bytes.size() / length);
  // The link is the record's last four bytes: with length 672 and first 5, the patch starts at 5 *
  // 672 + 668 = 4028.
  PutInt32At(bytes, static_cast<std::size_t>(first) * length + length - 4, 999999);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Both formats run on the same directory, so the second run needs the first export to have left
  // the damage in place.
  for (const char* format : {"vcard", "csv"}) {
    SCOPED_TRACE(format);
    const testing::RunResult run = RunCommand(Qvio(data, std::string("export ") + format));
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("Able Ltd"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Clear Ltd"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(Broken Ltd) left out: its note in LS1.DAT is damaged"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("qvdb repair " + data), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace qv
