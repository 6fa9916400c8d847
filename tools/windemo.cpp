// A demonstration of the window manager in a real terminal: overlapping
// windows with frames, titles and shadows that the arrow keys move, a
// message box, a prompt, a choose box and the calendar.  Not part of the
// product; a person (or the terminal test) steps through it with keys.
//
//   windemo            Enter goes from one stage to the next, Esc ends.
#include <cstdio>
#include <string>

#include "entry/calendar.h"
#include "util/dates.h"
#include "entry/field_editor.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/process.h"
#include "screen/choose_box.h"
#include "console/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"
#include "services/services_init.h"
#include "util/utilities.h"
#include "util/version.h"

namespace qv {
namespace {

Window* OpenShown(int x, int y, int width, int height, uint8_t attribute, uint8_t frameAttribute,
                  uint8_t shadow, const char* frame, int titlePosition, const char* title) {
  if (!OpenWindow(0, x, y, width, height, attribute, frameAttribute, shadow, frame, titlePosition,
                  title))
    return nullptr;
  Window* w = TopWindow();
  ShowWindow(Visibility::Shown, w);
  return w;
}

// The status line at the bottom: straight onto the screen, over everything.
void Status(const char* text) {
  std::string line = " " + std::string(text);
  line.resize(80, ' ');
  WriteText(line.c_str(), 0x70, 1, Video().rows, nullptr);
}

// Stage 1: three overlapping windows; the arrow keys move the top one.
// Returns false on Esc.
bool WindowsStage(Window*& moving) {
  Window* back = OpenShown(3, 2, 40, 10, 0x1F, 0x1E, 0x08, kDoubleFrame.c_str(), 1, "Blue window");
  WriteText("The bottom window of the stack.", 0, 2, 2, back);
  WriteText("Its shadow falls on the fill pattern.", 0, 2, 3, back);
  Window* middle =
      OpenShown(30, 7, 36, 8, 0x2F, 0x2E, 0x08, kSingleFrame.c_str(), 4, "Green window");
  WriteText("Overlaps the blue one;", 0, 2, 2, middle);
  WriteText("its title is centred at the bottom.", 0, 2, 3, middle);
  moving = OpenShown(12, 12, 34, 6, 0x4F, 0x4E, 0x08, kSingleFrame.c_str(), 2, "Red window");
  WriteText("Move me with the arrow keys.", 0, 2, 2, moving);
  WriteText(std::string("Shadows ").append(5, '\xB2').c_str(), 0x4E, 2, 4, moving);
  Status("Arrows move the red window - Enter: next - Esc: quit");
  for (;;) {
    const uint8_t k = ReadKey();
    if (k == key::Esc) return false;
    if (k == key::Enter) return true;
    if (k == key::Up) StepWindow(WindowStep::Up, moving);
    if (k == key::Down) StepWindow(WindowStep::Down, moving);
    if (k == key::Left) StepWindow(WindowStep::Left, moving);
    if (k == key::Right) StepWindow(WindowStep::Right, moving);
  }
}

bool PromptStage(Window* moving) {
  Status("A message box, then a prompt");
  CursorState c;
  CursorOp(CursorOperation::Read, c);
  c.row = 8;
  CursorOp(CursorOperation::Move, c);
  MessageBox("Message", "This is a message box - press any key", 0);
  if (ReadKey() == key::Esc) return false;
  char name[256];
  Prompt(name, 'C', "Your name", "", "20S", "", nullptr, nullptr);
  if (LastExitKey == key::Esc) return false;
  WriteText(("Hello, " + std::string(name)).c_str(), 0x4E, 2, 3, moving);
  ShowNote(TopWindow(), "Note in a corner - Enter: next");
  Status("The prompt answered - Enter: next - Esc: quit");
  return ReadKey() != key::Esc;
}

bool ChooseStage() {
  ShowNote(nullptr, "");
  Status("A choose box: arrows and Enter, or a first letter");
  CursorState c;
  CursorOp(CursorOperation::Read, c);
  c.row = 4;
  c.column = 50;
  CursorOp(CursorOperation::Move, c);
  std::string value;
  const int item = ChooseBox("Made|Rcvd|Tried|Cancelled", "", value);
  Status(("Chosen: " + std::to_string(item) + " " + value + " - Enter: the calendar").c_str());
  return ReadKey() != key::Esc;
}

void CalendarStage() {
  Status("The calendar: arrows move, Esc ends");
  ShowCalendar(TodayDayNumber());
  Status("That was all - press any key");
  ReadKey();
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  if (qv::AnswerHelpOrVersion(
          argc, argv, "windemo",
          "usage: windemo\n"
          "The windows, boxes, prompt, choose box and calendar; Enter steps on, Esc ends.\n"))
    return 0;
  qv::platform::SetArguments(argc, argv);
  // The calendar opens on today: a test chooses the day.
  std::string clockProblem;
  if (!qv::platform::StartTestClockFromEnvironment(&clockProblem)) {
    std::fprintf(stderr, "windemo: %s\n", clockProblem.c_str());
    return 1;
  }
  qv::platform::InstallSignalHandlers();
  qv::platform::StartDisplay(qv::platform::BackendKind::Terminal);
  qv::UtilitiesInit();
  qv::WindowsInit();
  qv::ServicesInit();
  qv::FieldEditorInit();
  qv::ChooseInit();
  qv::SetFillPattern(0xB0, 0x17);
  qv::RefreshScreen();
  qv::Window* moving = nullptr;
  if (qv::WindowsStage(moving) && qv::PromptStage(moving) && qv::ChooseStage()) qv::CalendarStage();
  qv::CloseAllWindows();
  qv::platform::ShutdownDisplay();
  return 0;
}
