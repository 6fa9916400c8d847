#include "util/memory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "console/keyboard.h"
#include "util/dos_memory.h"

namespace qv {
namespace {

class Memory : public ::testing::Test {
 protected:
  void TearDown() override { ClearAllocationLimitForTests(); }
};

TEST_F(Memory, LargestAllocatableFindsTheLimitToTheByte) {
  SetAllocationLimitForTests(5000);
  EXPECT_EQ(LargestAllocatable(8192), 5000u);
  EXPECT_EQ(LargestAllocatable(4000), 4000u);
  SetAllocationLimitForTests(8191);
  EXPECT_EQ(LargestAllocatable(8192), 8191u);
}

TEST_F(Memory, LargestAllocatableWithNoMemoryIsZero) {
  SetAllocationLimitForTests(0);
  EXPECT_EQ(LargestAllocatable(8192), 0u);
  EXPECT_EQ(LargestAllocatable(1), 0u);
}

TEST_F(Memory, AllocatedBlocksAreUsable) {
  auto* block = static_cast<char*>(AllocOrDie(100));
  block[99] = 'x';
  FreeChecked(block);
  FreeChecked(AllocOrDie(0));
}

TEST_F(Memory, DosBlocksComeInZeroedParagraphsAndRespectTheLimit) {
  auto* block = static_cast<unsigned char*>(DosAlloc(17));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(block[i], 0) << i;  // rounded up to two paragraphs
  DosFree(block);
  SetAllocationLimitForTests(600);
  EXPECT_EQ(DosLargestFree(), 600u);
  EXPECT_EQ(DosAllocHigh(700), nullptr);
  void* high = DosAllocHigh(539);
  EXPECT_NE(high, nullptr);
  DosFree(high);
}

// Shows the fatal screen as it stands when it waits for its key.
uint8_t ReportScreenAndPressKey() {
  std::fprintf(stderr, "[%s]\n[%s]\n[%s]\nattr=%02X\n", platform::RenderRow(10).c_str(),
               platform::RenderRow(11).c_str(), platform::RenderRow(12).c_str(),
               platform::VideoMemory()[((11 - 1) * 80 + (18 - 1)) * 2 + 1]);
  return 13;
}

TEST(MemoryDeathTest, ExhaustedHeapShowsTheFramedMessageAndExitsOne) {
  // "NOT ENOUGH MEMORY Press Any Key to Continue" is 43 characters: the frame
  // starts at column (80 - 43) / 2 = 18 and its rules are 45 wide.
  const std::string column(17, ' ');
  const std::string rules = "(─){45}";
  const std::string expected = "\\[" + column + "┌" + rules + "┐" + " *\\]\n" + "\\[" + column +
                               "│ NOT ENOUGH MEMORY Press Any Key to Continue │ *\\]\n" + "\\[" +
                               column + "└" + rules + "┘" + " *\\]\nattr=70";
  EXPECT_EXIT(
      {
        ReadKey = ReportScreenAndPressKey;
        SetAllocationLimitForTests(10);
        AllocOrDie(11);
      },
      ::testing::ExitedWithCode(1), expected);
}

TEST(MemoryDeathTest, FreeingNothingIsFatal) {
  EXPECT_EXIT(
      {
        ReadKey = ReportScreenAndPressKey;
        FreeChecked(nullptr);
      },
      ::testing::ExitedWithCode(1), "│ Invalid pointer operation Press Any Key to Continue │");
}

// The program starts with three descriptors from its shell (a pipe and a
// file) and a soft limit of 64; with the limit extended it opens far more
// files, still uses the inherited ones, and puts the limit back at exit.
TEST(HandlesDeathTest, InheritedDescriptorsSurviveTheExtendedLimit) {
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  if (original.rlim_max != RLIM_INFINITY && original.rlim_max < 255)
    GTEST_SKIP() << "hard limit below 255";
  rlimit lowered = original;
  lowered.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  char name[] = "/tmp/qv-handles-XXXXXX";
  const int file = mkstemp(name);
  ASSERT_GE(file, 0);

  EXPECT_EXIT(
      {
        ExtendHandles();
        std::vector<int> opened;
        for (int i = 0; i < 200; ++i) {
          const int fd = open("/dev/null", O_RDONLY);
          if (fd < 0) break;
          opened.push_back(fd);
        }
        const bool extended = opened.size() == 200 && platform::OpenFileLimit() >= 255;
        for (int fd : opened) close(fd);
        RestoreHandles();
        const bool restored = platform::OpenFileLimit() == 64;
        const std::string report = std::string(extended ? "extended" : "not-extended") +
                                   (restored ? " restored" : " not-restored");
        if (write(channel[1], report.data(), report.size()) != static_cast<ssize_t>(report.size()))
          _exit(3);
        if (write(file, "child", 5) != 5) _exit(4);
        platform::ExitProgram(0);
      },
      ::testing::ExitedWithCode(0), "");

  char buffer[64] = {};
  const ssize_t got = read(channel[0], buffer, sizeof buffer - 1);
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "extended restored");
  // The shell's own descriptors are intact after the program has ended.
  EXPECT_EQ(write(channel[1], "p", 1), 1);
  EXPECT_EQ(read(channel[0], buffer, 1), 1);
  EXPECT_EQ(lseek(file, 0, SEEK_SET), 0);
  EXPECT_EQ(read(file, buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "child");

  close(channel[0]);
  close(channel[1]);
  close(file);
  unlink(name);
  setrlimit(RLIMIT_NOFILE, &original);
}

}  // namespace
}  // namespace qv
