// The contact screens edited as the program will edit them, before the
// record commands drive them from the menu: loads "LS.ZVW" and "LS.ZVH"
// from the program's folder, keeps one record of each screen in memory
// (nothing is written to disk) and runs the screen edit loop on it.
//
// It starts editing screen 1.  In a screen: Enter, Down and Tab go to the
// next field, Up and Shift-Tab back, F1 shows the field's help, F2 the
// calendar, F10 accepts the screen, Esc abandons it (the record goes back
// to what it was).  Between edits: 1..7 edit that screen, any other key
// the same screen again, Alt-X quits.
#include <cstring>
#include <string>
#include <vector>

#include "app/contact_screens.h"
#include "records/application_files.h"
#include "records/full_name.h"
#include "app/screen_state.h"
#include "app/program.h"
#include "records/screen_layout.h"
#include "console/keyboard.h"
#include "entry/clock_hook.h"
#include "entry/field_editor.h"
#include "entry/screen_edit.h"
#include "entry/timed_notice.h"
#include "platform/display.h"
#include "platform/process.h"
#include "screen/window.h"
#include "screen/window_file.h"
#include "util/dates.h"
#include "util/strings.h"

namespace {

std::string programFolder;
const char* ProgramFolder() { return programFolder.c_str(); }

constexpr const char* kHint = " 1..7 edit a screen    Alt-X quit ";
constexpr uint8_t kHintAttribute = 0x70;

void Set(qv::FieldRef field, const char* text) { qv::FileOf(field.file).SetText(field, text); }

// The records a new contact starts with.
void NewRecords() {
  for (qv::RecordFile& file : qv::ApplicationFiles()) file.Clear();
  Set(qv::contact::COUNTRY, "USA");
  Set(qv::contact::MARRIEDYND, "?");
  Set(qv::contact::RECORD_NO, "         1");
  Set(qv::contact::IS1OPEN, "\xFB");
  Set(qv::second_address::ADDRESS2KIND, "2");
  Set(qv::schedule::HR, " 9");
  Set(qv::schedule::TMIN, "0");
  Set(qv::schedule::MIN, "0");
  Set(qv::schedule::AM, "am");
}

void Paint(int screen) {
  for (int file = 1; file <= qv::kScreenCount; ++file) qv::ShowScreenFields(file, screen, 0);
}

void ShowScreen(int screen) {
  for (int k = 1; k <= qv::kScreenCount; ++k)
    qv::ShowWindow(k <= screen ? qv::Visibility::Shown : qv::Visibility::Hidden,
                   qv::ScreenWindows().windows[k]);
  Paint(screen);
}

std::string Trimmed(const char* text) {
  char out[256];
  return qv::TrimRight(out, text);
}

// One edit of a screen; Esc puts the record back as it was.
void EditOnce(int screen) {
  ShowScreen(screen);
  qv::RecordFile& file = qv::FileOf(qv::FileIdOf(screen));
  const std::vector<char> saved(file.Buffer(), file.Buffer() + file.RecordLength());
  qv::SetFieldWaitHook(qv::ClockHook);
  qv::EditScreen(screen, 0, 0);
  qv::SetFieldWaitHook(nullptr);
  if (qv::LastExitKey == qv::key::F10) {
    qv::RecordFile& contacts = qv::FileOf(qv::FileId::Contacts);
    if (screen == 1) qv::ComposeFullName(contacts);
    Paint(screen);
    const std::string name = Trimmed(contacts.Field(qv::contact::NAME).value);
    qv::ShowTimedNotice(
        "Accepted",
        ("Kept in memory: " + (name.empty() ? "screen " + std::to_string(screen) : name)).c_str(),
        0);
  } else {
    std::memcpy(file.Buffer(), saved.data(), saved.size());
    Paint(screen);
    qv::ShowTimedNotice("Abandoned", "The screen is as it was", 0);
  }
}

void ShowDate() {
  const qv::StatusItem& date = qv::ScreenStatusItems().date;
  if (date.column == 0) return;
  const std::string today = qv::TodayStoredDate();
  const std::string text = date.option ? qv::ListDateText(today) : qv::LongDate(today);
  qv::WriteText(text.c_str(), 0, date.column, date.row, qv::ScreenWindows().mainWindow);
}

void ShowHint() { qv::WriteText(kHint, kHintAttribute, 1, qv::Video().rows, nullptr); }

}  // namespace

int main(int argc, char** argv) {
  qv::platform::SetArguments(argc, argv);
  qv::platform::InstallSignalHandlers();
  if (!qv::platform::StartDisplay(qv::platform::BackendKind::Terminal)) return 0;
  qv::StartAllModules();
  qv::Include(qv::ExitKeys(), qv::key::AltX);
  const std::string self = qv::platform::ProgramPath();
  programFolder = self.substr(0, self.rfind('/'));
  qv::SetFileSearchPathHook(ProgramFolder);
  qv::ScreenWindows().path = "LS.ZVW";
  qv::HelpWindows().path = "LS.ZVH";
  if (qv::LoadWindowFile(qv::ScreenWindows()) != qv::WindowFileResult::Loaded ||
      qv::LoadWindowFile(qv::HelpWindows()) != qv::WindowFileResult::Loaded) {
    qv::platform::KeepFinalMessage("entrydemo: LS.ZVW and LS.ZVH must lie beside the program\n");
    qv::CloseAllWindows();
    qv::platform::ShutdownDisplay();
    return 0;
  }
  NewRecords();
  qv::SetStatusWindow(qv::ScreenWindows().mainWindow);
  qv::ShowWindow(qv::Visibility::Shown, qv::ScreenWindows().mainWindow);
  ShowDate();
  int screen = 1;
  for (;;) {
    EditOnce(screen);
    ShowHint();
    qv::ClockHook(0, 0, nullptr);
    const uint8_t key = qv::ReadKey();
    if (key == qv::key::AltX) break;
    if (key >= '1' && key <= '7') screen = key - '0';
  }
  qv::SetStatusWindow(nullptr);
  qv::CloseWindowSet(qv::HelpWindows());
  qv::CloseWindowSet(qv::ScreenWindows());
  qv::CloseAllWindows();
  qv::platform::ShutdownDisplay();
  return 0;
}
