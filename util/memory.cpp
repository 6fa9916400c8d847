/*
 * Allocates and frees heap blocks, stops the program with a framed message when that fails, and
 * raises the open-file limit. Allocations pass through TryAllocate, where the test limit is
 * applied, so a simulated shortage reaches AllocOrDie and LargestAllocatable alike. The blocks
 * come from malloc and must go back through free.
 */
#include "util/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "console/console.h"
#include "console/keyboard.h"

namespace qv {

namespace {

constexpr std::size_t kNoLimit = SIZE_MAX;
std::size_t allocationLimit = kNoLimit;

constexpr int kHandlesWanted = 255;
constexpr int kMaxFatalTextLength = 75;  // the framed line then still fits in 80 columns

void WriteFrameLine(int column, int row, const std::string& line) {
  ConsoleGotoXY(column, row);
  ConsoleWrite((line + "\r\n").c_str());
}

}  // namespace

void SetAllocationLimitForTests(std::size_t limit) { allocationLimit = limit; }
void ClearAllocationLimitForTests() { allocationLimit = kNoLimit; }

void* TryAllocate(std::size_t size) {
  if (size > allocationLimit) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocOrDie(std::size_t size) {
  void* block = TryAllocate(size);
  if (block == nullptr) FatalMemoryScreen("NOT ENOUGH MEMORY");
  return block;
}

void FreeChecked(void* block) {
  if (block == nullptr) FatalMemoryScreen("Invalid pointer operation");
  std::free(block);
}

// Finds the size by trial allocation and halving. With size 1000 and a limit of 300, 500 fails,
// 250 fits, and the search closes in on 300. The answer holds for this moment; a later allocation
// can still fail.
std::size_t LargestAllocatable(std::size_t size) {
  auto fits = [](std::size_t bytes) {
    void* block = TryAllocate(bytes);
    // The probe is released at once, since a held block would distort the next trial; free accepts
    // null.
    std::free(block);
    return block != nullptr;
  };
  if (fits(size)) return size;
  // Invariant: low can be had (0 trivially), high cannot.
  std::size_t low = 0;
  std::size_t high = size;
  while (high - low > 1) {
    // Written this way because low + high could overflow for very large sizes.
    const std::size_t middle = low + (high - low) / 2;
    if (fits(middle))
      low = middle;
    else
      high = middle;
  }
  return low;
}

void FatalMemoryScreen(const char* message) {
  std::string text = std::string(message) + " Press Any Key to Continue";
  if (text.size() > kMaxFatalTextLength) text.resize(kMaxFatalTextLength);
  const int length = static_cast<int>(text.size());
  // Centres the text: "NOT ENOUGH MEMORY" with the prompt has 43 characters, so the column is 18.
  // The frame adds two characters on either side.
  const int column = (80 - length) / 2;
  std::string rule;
  for (int i = 0; i < length; ++i) rule += "─"_cp437.view();

  ConsoleClearScreen();
  ConsoleTextAttribute(0x70);
  WriteFrameLine(column, 10, std::string("┌─"_cp437) + rule + std::string("─┐"_cp437));
  WriteFrameLine(column, 11, std::string("│ "_cp437) + text + std::string(" │"_cp437));
  WriteFrameLine(column, 12, std::string("└─"_cp437) + rule + std::string("─┘"_cp437));
  ConsoleTextAttribute(0x07);
  // ReadKey is a pointer that may be unset; then there is no wait.
  if (ReadKey != nullptr) ReadKey();
  ConsoleClearScreen();
  platform::NoteFailure(message);
  platform::ExitProgram(1);
}

void ExtendHandles() {
  static bool done = false;
  if (done) return;
  // Set before the work, so a second call neither repeats the warning nor registers the exit
  // action twice.
  done = true;
  if (!platform::RaiseOpenFileLimit(kHandlesWanted)) {
    // The hard limit is too low: say so and carry on with what there is;
    // opening all the files will then fail with its own message.
    ConsoleWrite("Unable to Extend File Handle Count.  Press Any Key");
    ConsoleWrite("\n\r");
    if (ReadKey != nullptr) ReadKey();
  }
  platform::RegisterExitAction(RestoreHandles);
}

void RestoreHandles() { platform::RestoreOpenFileLimit(); }

}  // namespace qv
