/*
 * Checks how a program gets its global block: from a parent that names a shared block on the
 * command line, or by making its own when no argument names a usable one. ParentBlock plays the
 * parent inside the test process, and each test sets the command line before GlobalBlockInit,
 * which reads it. The block is process-wide state and has to be released between starts. The last
 * two tests repeat the hand-over between real processes, with a report file carrying the child's
 * answer back.
 */
#include "app/global_block.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "records/program_paths.h"
#include "platform/process.h"
#include "platform/shared_block.h"
#include "util/memory.h"

namespace qv {
namespace {

// Puts a program name in front, so callers list only the real arguments and an empty list means a
// start without any.
void SetCommandLine(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "quorvantel");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  platform::SetArguments(static_cast<int>(argv.size()), argv.data());
}

std::string HandOver(uint32_t tag) { return kHandOverPrefix + EncodeBlockAddress(tag); }

// A parent's block under a tag of this test process, removed at the end.
class ParentBlock {
 public:
  explicit ParentBlock(std::size_t size = kGlobalBlockSize)
      : tag_(0x51000000u ^ static_cast<uint32_t>(getpid())), size_(size) {
    // A block left under this tag by an earlier run is dropped, so the test begins with a new one.
    platform::RemoveSharedBlock(tag_);
    block_ = static_cast<uint8_t*>(platform::CreateSharedBlock(tag_, size));
    // Nine bytes: the eight letters and the terminating zero.
    std::memcpy(block_, "ZENTROVA", 9);
  }
  ~ParentBlock() {
    platform::DetachSharedBlock(block_, size_);
    platform::RemoveSharedBlock(tag_);
  }
  uint8_t* bytes() { return block_; }
  uint32_t tag() const { return tag_; }
  // Reads up to the first zero byte, so it suits only texts that are already zero-terminated.
  std::string Text(int offset) const { return reinterpret_cast<const char*>(block_ + offset); }

 private:
  uint32_t tag_;
  std::size_t size_;
  uint8_t* block_;
};

class GlobalBlockTest : public ::testing::Test {
 protected:
  // Runs after the test body, when its ParentBlock has already been destroyed.
  void TearDown() override { ReleaseGlobalBlockForTests(); }
};

TEST(BlockAddress, EncodesEachByteLowNibbleFirst) {
  // The lowest byte comes first: 10h, 00h, 34h, 12h give "01", "00", "43", "21".
  EXPECT_EQ(DecodeBlockAddress("01004321"), 0x12340010u);  // segment 1234h, offset 0010h
  EXPECT_EQ(EncodeBlockAddress(0x12340010u), "01004321");
  // A digit is '0' plus the nibble, so Fh becomes '?' and not a letter.
  EXPECT_EQ(EncodeBlockAddress(0xFFFFFFFFu), "????????");
  // 'a' is 61h and counts as 1, 'p' is 70h and counts as 0, 'D' is 44h and counts as 4.
  EXPECT_EQ(DecodeBlockAddress("a1p0D3r1"), 0x12340011u);  // only the low 4 bits count
  for (uint32_t address : {0u, 0x9ABCDEF0u, 0x0F0F0F0Fu})
    EXPECT_EQ(DecodeBlockAddress(EncodeBlockAddress(address).c_str()), address);
}

TEST_F(GlobalBlockTest, StartedAloneMakesItsOwnBlock) {
  SetCommandLine({});
  GlobalBlockInit();
  const uint8_t* block = GlobalBlockAddress();
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(BlockFromParent());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 9), std::string("ZENTROVA\0", 9));
  // The size is stored low byte first: 1Bh + 2 * 256 = 539. The explicit lengths keep the zero
  // bytes in the comparison.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + kBlockSizeOffset), 4),
            std::string("\x1B\x02\0\0", 4));  // 539
  EXPECT_EQ(OperatorName(), "********");
  EXPECT_EQ(OperatorAccessLevel(), 0);
  EXPECT_EQ(MakerText(), "Morvane Systems Associates");
  EXPECT_EQ(BlockProgramName(), ProgramPath().name);
  EXPECT_EQ(block[kTextFormatOffset], 'C');
}

TEST_F(GlobalBlockTest, ChildWorksWithTheParentsOperator) {
  ParentBlock parent;
  std::memcpy(parent.bytes() + kOperatorNameOffset, "JONES", 6);
  parent.bytes()[kAccessLevelOffset] = 7;
  parent.bytes()[kTextFormatOffset] = 'C';
  // The hand-over stands behind other arguments, so it has to be found at any position.
  SetCommandLine({"data", "-LCD", HandOver(parent.tag())});
  GlobalBlockInit();
  EXPECT_TRUE(BlockFromParent());
  EXPECT_EQ(OperatorName(), "JONES");
  EXPECT_EQ(OperatorAccessLevel(), 7);
}

TEST_F(GlobalBlockTest, LengthPrefixedTextsAreConvertedInTheSharedBlock) {
  ParentBlock parent;
  uint8_t* block = parent.bytes();
  // A length byte and eight letters fill the same nine bytes as eight letters and a zero, so the
  // conversion fits in place.
  block[0] = 8;  // the name length-prefixed as well
  std::memcpy(block + 1, "ZENTROVA", 8);
  std::memcpy(block + kOperatorNameOffset, "\x08SUPERVIS", 9);  // a full 8-character name
  std::memcpy(block + kProgramNameOffset, "\x04MENU", 5);
  std::memcpy(block + kMakerTextOffset, "\x05Maker", 6);
  block[kFurtherTextOffset] = 200;  // longer than its field: emptied, not overrun
  block[kAccessLevelOffset] = 3;
  block[kTextFormatOffset] = 'P';
  SetCommandLine({HandOver(parent.tag())});
  GlobalBlockInit();

  EXPECT_EQ(OperatorName(), "SUPERVIS");
  EXPECT_EQ(BlockProgramName(), "MENU");
  EXPECT_EQ(MakerText(), "Maker");
  EXPECT_EQ(parent.Text(kOperatorNameOffset), "SUPERVIS");  // converted where the parent sees it
  EXPECT_EQ(parent.Text(kFurtherTextOffset), "");
  // The format mark changes along with the texts, so it still describes what the block holds.
  EXPECT_EQ(block[kTextFormatOffset], 'C');
  EXPECT_EQ(OperatorAccessLevel(), 3);
}

TEST_F(GlobalBlockTest, HandOversThatNameNoUsableBlockAreIgnored) {
  ParentBlock small(100);  // too small for a block
  ParentBlock wrongName;
  std::memcpy(wrongName.bytes(), "ZENTROVX", 9);
  const uint32_t missing = 0x5EADBEEFu;
  // Makes sure that nothing exists under this tag.
  platform::RemoveSharedBlock(missing);
  const std::vector<std::vector<std::string>> commandLines = {
      {HandOver(missing)},
      {HandOver(small.tag())},
      {HandOver(wrongName.tag())},
      {"ZVGV123"},
      {"ZVGV"},
      {"zvgv" + EncodeBlockAddress(wrongName.tag())},
  };
  for (const auto& commandLine : commandLines) {
    SCOPED_TRACE(commandLine[0]);
    SetCommandLine(commandLine);
    GlobalBlockInit();
    EXPECT_FALSE(BlockFromParent());
    EXPECT_EQ(OperatorName(), "********");
    // Without this the next command line would start with the block of the one before.
    ReleaseGlobalBlockForTests();
  }
}

TEST_F(GlobalBlockTest, FirstUsableHandOverWins) {
  ParentBlock parent;
  std::memcpy(parent.bytes() + kOperatorNameOffset, "SECOND", 7);
  // The first argument names no block; the search must go on to the next one and not fall back to
  // an own block.
  SetCommandLine({HandOver(0x5EADBEEFu), HandOver(parent.tag())});
  GlobalBlockInit();
  EXPECT_TRUE(BlockFromParent());
  EXPECT_EQ(OperatorName(), "SECOND");
}

TEST_F(GlobalBlockTest, UnterminatedParentTextsAreReadWithinTheirFields) {
  ParentBlock parent;
  // Fills everything from the operator name to the end of the block without a single zero, so only
  // the field widths, 8 and 40, can end the texts. The format mark is set again afterwards in case
  // the fill covered it.
  std::memset(parent.bytes() + kOperatorNameOffset, 'A', kGlobalBlockSize - kOperatorNameOffset);
  parent.bytes()[kTextFormatOffset] = 'C';
  SetCommandLine({HandOver(parent.tag())});
  GlobalBlockInit();
  EXPECT_EQ(OperatorName(), "AAAAAAAA");
  EXPECT_EQ(MakerText(), std::string(40, 'A'));
}

TEST(GlobalBlockDeathTest, NoRoomForABlockEndsTheProgramAsAFailure) {
  SetCommandLine({});
  // The statement runs in a child process, so the allocation limit does not reach the other tests.
  // The empty pattern accepts any error output.
  EXPECT_EXIT(
      {
        SetAllocationLimitForTests(0);
        GlobalBlockInit();
      },
      ::testing::ExitedWithCode(1), "");
}

// The far side of the parent stand-in: qvparent runs this test binary with
// only this test selected; it reports the block it received.
TEST(ParentHandOver, ChildSideReportsItsOperator) {
  // The variable is both the switch that enables this side and the name of the file to write.
  const char* report = std::getenv("QV_HANDOVER_REPORT");
  if (report == nullptr) GTEST_SKIP() << "runs only under qvparent";
  // The test runner's main does not hand the arguments over; take them from
  // the system, where the hand-over argument is the last one.
  std::ifstream cmdline("/proc/self/cmdline");
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(cmdline, argument, '\0');) arguments.push_back(argument);
  // Drops the real program name, because SetCommandLine puts its own in front.
  arguments.erase(arguments.begin());
  SetCommandLine(arguments);
  GlobalBlockInit();
  std::ofstream(report) << OperatorName() << ' ' << OperatorAccessLevel() << ' '
                        << (BlockFromParent() ? "parent" : "own") << '\n';
}

TEST(ParentHandOver, ParentStandInHandsOverNameAndLevel) {
  const std::string parent = std::string(QV_BUILD_DIR) + "/qvparent";
  if (access(parent.c_str(), X_OK) != 0) GTEST_SKIP() << "qvparent is not built";
  // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string report = ::testing::TempDir() + "handover_" + std::to_string(getpid());
  for (const char* format : {"", "--pascal "}) {
    SCOPED_TRACE(format);
    // Otherwise the second pass could read the first one's report and pass without a hand-over.
    std::remove(report.c_str());
    const std::string command =
        "QV_HANDOVER_REPORT=" + report + " " + parent + " --name BOSS --level 5 " + format + "-- " +
        self + " --gtest_filter=ParentHandOver.ChildSideReportsItsOperator > /dev/null";
    // A skipped child also exits with 0, so the proof of the hand-over is the report line.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(report);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "BOSS 5 parent");
  }
  std::remove(report.c_str());
}

}  // namespace
}  // namespace qv
