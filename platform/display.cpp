#include "platform/display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/terminal_backend.h"

namespace qv::platform {
namespace {

// Tests' backend: nothing is shown; input comes only from PushInput.
class HeadlessBackend final : public DisplayBackend {
 public:
  HeadlessBackend(int rows, bool colour) {
    info_.rows = static_cast<uint8_t>(rows);
    info_.mode = colour ? 3 : 7;
  }
  TextModeInfo ModeInfo() const override { return info_; }
  void Present(const uint8_t*, const HardwareCursor&) override {}
  void PumpInput(int timeoutMs) override;
  void RingBell() override {}
  void Shutdown() override {}

 private:
  TextModeInfo info_;
  uint64_t starvedSinceMs_ = 0;
  long starvedPolls_ = 0;
  bool starving_ = false;
};

// A test that waits for input it never pushes would hang; after this many
// empty polls in a row (or this long on the real clock) the program ends
// with a message instead.  Virtual time a test moves on does not count.
constexpr long kHeadlessStarvedPollLimit = 1'000'000;
constexpr uint64_t kHeadlessRealStarvationLimitMs = 20'000;
// The longest one empty poll sleeps (on the virtual clock it moves the
// clock on): the input here comes only from the test's pump, asked at each
// empty poll, and tests' scripts step through time in waits no longer than
// this whether the program asked for a later moment or for none.
constexpr int kHeadlessLongestWaitMs = 5'000;

StarvedInputHook& StarvedHook();

void HeadlessBackend::PumpInput(int timeoutMs) {
  InputEvent probe;
  if (PeekInput(&probe)) {
    starving_ = false;
    return;
  }
  if (StarvedInputHook hook = StarvedHook()) {
    hook();
    if (PeekInput(&probe)) {
      starving_ = false;
      return;
    }
  }
  const uint64_t now = MonotonicMs();
  if (!starving_) {
    starving_ = true;
    starvedSinceMs_ = now;
    starvedPolls_ = 0;
  }
  const bool tooLong = VirtualClockActive()
                           ? ++starvedPolls_ > kHeadlessStarvedPollLimit
                           : now - starvedSinceMs_ > kHeadlessRealStarvationLimitMs;
  if (tooLong) {
    std::fputs("headless display: the program waits for input that never comes\n", stderr);
    std::abort();
  }
  SleepMs(timeoutMs < 0 ? kHeadlessLongestWaitMs : std::min(timeoutMs, kHeadlessLongestWaitMs));
}

struct DisplayState {
  std::unique_ptr<DisplayBackend> backend;
  bool terminal = false;
  bool shutDown = false;
  uint8_t cells[kMaxRows * kColumns * 2] = {};
  HardwareCursor cursor;
  std::vector<std::string> finalMessages;
  StarvedInputHook starvedHook = nullptr;  // tests' input pump, when set
};

DisplayState& State() {
  static DisplayState state;
  return state;
}

StarvedInputHook& StarvedHook() { return State().starvedHook; }

void EnsureBackend() {
  DisplayState& s = State();
  if (!s.backend) s.backend = std::make_unique<HeadlessBackend>(kMinRows, true);
}

std::string& StartFailure() {
  static std::string failure;
  return failure;
}

}  // namespace

void SetStarvedInputHook(StarvedInputHook hook) { StarvedHook() = hook; }

const std::string& DisplayStartFailure() { return StartFailure(); }

bool StartDisplay(BackendKind kind) {
  DisplayState& s = State();
  if (kind == BackendKind::Terminal) {
    if (auto terminal = MakeTerminalBackend(&StartFailure())) {
      s.backend = std::move(terminal);
      s.terminal = true;
      return true;
    }
  }
  // Installed even when a terminal was asked for, so Display remains usable after a false result.
  s.backend = std::make_unique<HeadlessBackend>(kMinRows, true);
  s.terminal = false;
  return kind == BackendKind::Headless;
}

void StartHeadlessDisplay(int rows, bool colour) {
  // The limits keep the rows inside the cell buffer and within the byte that ModeInfo reports them
  // in.
  if (rows < kMinRows) rows = kMinRows;
  if (rows > kMaxRows) rows = kMaxRows;
  State().backend = std::make_unique<HeadlessBackend>(rows, colour);
  State().terminal = false;
}

DisplayBackend& Display() {
  EnsureBackend();
  return *State().backend;
}

bool DisplayIsTerminal() { return State().terminal; }

uint8_t* VideoMemory() { return State().cells; }

// Counts the visible rows only: 25 rows give 4,000 bytes, half of the buffer.
int VideoMemoryBytes() { return Display().ModeInfo().rows * kColumns * 2; }

HardwareCursor& Cursor() { return State().cursor; }

void PresentFrame() {
  DisplayState& s = State();
  if (s.shutDown) return;
  Display().Present(s.cells, s.cursor);
}

void ShutdownDisplay() {
  DisplayState& s = State();
  // Tests the pointer rather than calling Display, which would create a backend just to shut it
  // down.
  if (!s.shutDown && s.backend) s.backend->Shutdown();
  s.shutDown = true;
  // Printed after the backend has shut down, or the text would go to the screen being left. The
  // list is then emptied, so a later call prints only messages kept since.
  for (const std::string& text : s.finalMessages) {
    std::fputs(text.c_str(), stderr);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  }
  s.finalMessages.clear();
}

// Line ends stay line ends; every other byte is shown as its glyph.
void KeepFinalMessage(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n' || c == '\t')
      out += static_cast<char>(c);
    else if (c != '\r')
      AppendUtf8(out, kCp437ToUnicode[c]);
  }
  State().finalMessages.push_back(out);
}

std::string RenderRow(int row) {
  std::string out;
  if (row < 1 || row > Display().ModeInfo().rows) return out;
  // Rows count from 1 and take 160 bytes each, so row 2 starts at byte 160.
  const uint8_t* cell = State().cells + (row - 1) * kColumns * 2;
  // Steps over the attribute bytes; a zero character becomes a space, so untouched cells keep the
  // columns aligned.
  for (int column = 0; column < kColumns; ++column, cell += 2)
    AppendUtf8(out, cell[0] == 0 ? U' ' : kCp437ToUnicode[cell[0]]);
  return out;
}

std::string RenderText() {
  std::string out;
  const int rows = Display().ModeInfo().rows;
  for (int row = 1; row <= rows; ++row) {
    out += RenderRow(row);
    out += '\n';
  }
  return out;
}

}  // namespace qv::platform
