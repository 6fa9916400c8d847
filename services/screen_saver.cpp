#include "services/screen_saver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "util/dates.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "screen/colour_set.h"
#include "console/keyboard.h"
#include "screen/message_box.h"
#include "console/video.h"
#include "screen/window.h"
#include "util/memory.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr const char* kSaverTitle = "Quorvantel Screen Saver";
constexpr const char* kSaverPrompt = "Press Any Key to Continue";
constexpr int kTimeStyleTwelveHour = 2;

// The saver's timing, the routine it runs and what may cut it short.
struct ScreenSaver {
  int delaySeconds = kSaverDefaultDelay;
  double lastActivity = 0;
  bool timing = false;  // lastActivity has been set by a first poll
  SaverRoutine saverRoutine = RunSaver;
  SaverInterruption interruption = nullptr;
};
ScreenSaver saver;

bool Interrupted() { return saver.interruption != nullptr && saver.interruption(); }

int BoxWidth() {
  const int longest = std::max<int>({11, static_cast<int>(std::strlen(kSaverTitle)),
                                     static_cast<int>(std::strlen(kSaverPrompt))});
  return longest + 2;
}

void WriteCentred(const char* text, int row, int width, Window* box) {
  char line[256];
  CenterString(line, text, width);
  WriteText(line, 0, 1, row, box);
}

// Moves the box one cell at a time to column x, then to row y.
void WanderTo(int x, int y, Window* box) {
  while (box->viewX != x) {
    const int before = box->viewX;
    StepWindow(box->viewX < x ? WindowStep::Right : WindowStep::Left, box);
    if (box->viewX == before) break;
    DelayMs(5);
  }
  while (box->viewY != y) {
    const int before = box->viewY;
    StepWindow(box->viewY < y ? WindowStep::Down : WindowStep::Up, box);
    if (box->viewY == before) break;
    DelayMs(20);
  }
}

// A key wait sleeps no longer than until the saver is due (whole seconds
// are counted, so the moment may come up to a second late).
void WakeAtStart(long seconds) {
  WakeNoLaterThan(platform::MonotonicMs() + static_cast<uint64_t>(seconds) * 1000);
}

void ClearScreen() {
  FillCells(Video().rows * Video().columns, ' ', 0x07, Video().screen);
  MarkWholeScreenWritten();
}

}  // namespace

int SaverDelay() { return saver.delaySeconds; }
void SetSaverDelay(int seconds) { saver.delaySeconds = seconds; }
void SetSaverRoutine(SaverRoutine routine) { saver.saverRoutine = routine ? routine : RunSaver; }
SaverInterruption SetSaverInterruption(SaverInterruption check) {
  return std::exchange(saver.interruption, check);
}

void SaverIdle() {
  if (saver.delaySeconds < 1) return;
  KeyboardState& keyboard = Keyboard();
  const double now = SecondsSinceMidnight();
  if (keyboard.keyActivity || !saver.timing) {
    saver.timing = true;
    keyboard.keyActivity = false;
    saver.lastActivity = now;
    WakeAtStart(saver.delaySeconds + 1);
    return;
  }
  // Across midnight the difference of the two times of day is taken as it
  // is, so the saver then starts at once.
  const long idle = static_cast<long>(std::fabs(now - saver.lastActivity));
  if (idle <= saver.delaySeconds) {
    WakeAtStart(saver.delaySeconds + 1 - idle);
    return;
  }
  const int bytes = Video().rows * Video().columns * 2;
  auto* saved = static_cast<uint8_t*>(TryAllocate(static_cast<std::size_t>(bytes)));
  if (!saved) return;
  CursorState cursor;
  CursorOp(CursorOperation::Read, cursor);
  std::memcpy(saved, Video().screen, static_cast<std::size_t>(bytes));
  ClearScreen();
  CursorState hidden = HiddenCursor();
  CursorOp(CursorOperation::SetShape, hidden);
  // A display that could not be shown brings the old screen back with the
  // timing left as it was, so the next poll tries again.
  if (saver.saverRoutine()) {
    keyboard.keyActivity = true;
    // An interruption leaves no key to take.
    if (KeyPressed()) ReadKey();
  }
  ClearScreen();
  std::memcpy(Video().screen, saved, static_cast<std::size_t>(bytes));
  FreeChecked(saved);
  CursorOp(CursorOperation::Move, cursor);
  CursorOp(CursorOperation::SetShape, cursor);
}

namespace {

// While the screen is saved a click only brings it back: it stands for a
// key the saver takes and drops, and reaches nothing under it.
bool ClickWakesTheScreen(const MouseClick&, uint8_t* key) {
  *key = ' ';
  return true;
}

}  // namespace

bool RunSaver() {
  const ClickHandlerScope clicks(ClickWakesTheScreen);
  const int width = BoxWidth();
  const int height = 3;
  if (!OpenWindow(0, 2, 2, width, height, kChooseBoxAttribute, kChooseBoxFrameAttribute, 0,
                  kSingleFrame.c_str(), kTitleTopCentred, ""))
    return false;
  Window* box = TopWindow();
  SetRestoreFromComposite(false);
  WriteCentred(kSaverTitle, 2, width, box);
  WriteCentred(kSaverPrompt, 3, width, box);
  ShowWindow(Visibility::Shown, box);
  std::srand(static_cast<unsigned>(platform::CalendarSeconds() % 37));
  const int columnRange = std::max(1, Video().columns - width - 3);
  const int rowRange = std::max(1, Video().rows - height - 3);
  while (!KeyPressed() && !Interrupted()) {
    // The column is drawn before the row.
    const int column = std::rand() % columnRange + 2;
    const int row = std::rand() % rowRange + 2;
    WanderTo(column, row, box);
    for (int i = 0; i < 50; ++i) {
      if (KeyPressed() || Interrupted()) break;
      WriteCentred(TimeOfDayText(kTimeStyleTwelveHour).c_str(), 1, width, box);
      DelayMs(100);
    }
  }
  SetRestoreFromComposite(true);
  CloseWindow(box);
  return true;
}

}  // namespace qv

namespace qv {
namespace {

bool AcceptableDelay(char* value) {
  const long seconds = ParseLong(value);
  return seconds == 0 || (seconds >= 5 && seconds <= 600);
}

}  // namespace

void AskSaverDelay() {
  char current[16];
  FormatLong(current, SaverDelay(), 3);
  char answer[256];
  Prompt(answer, 'N', "Delay Before Screen Save, 5..600 secs. [0 == Disable Screen Save]", current,
         "###", "", AcceptableDelay, nullptr);
  // Esc brings the old delay back; Ctrl-Enter may end on any value, which is
  // only taken when it lies in the range.
  if (AcceptableDelay(answer)) SetSaverDelay(static_cast<int>(ParseLong(answer)));
}

}  // namespace qv
