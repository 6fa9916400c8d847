#include "app/sync_run.h"

#include <cstring>
#include <deque>
#include <string>

#include "app/navigation.h"
#include "app/positioning.h"
#include "app/record_state.h"
#include "app/screen_switch.h"
#include "app/startup_files.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "engine/directory_lock.h"
#include "engine/index_file.h"
#include "engine/transaction.h"
#include "platform/child_process.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "records/application_files.h"
#include "records/keys.h"
#include "records/program_paths.h"
#include "screen/window.h"
#include "util/sound.h"

namespace qv {
namespace {

constexpr int kWidth = 76;
constexpr int kHeight = 14;
constexpr int kTextRows = kHeight - 2;
constexpr std::size_t kLineWidth = kWidth - 4;  // inside the frame, a blank each side
constexpr uint8_t kTextAttribute = 0x1F;        // bright white on blue
constexpr uint8_t kFrameAttribute = 0x1E;
constexpr uint8_t kShadow = 8;
constexpr const char* kTitle = " Sync with the server ";

// qvio beside the program (the build folder, an installed bin/), else
// along PATH.
std::string QvioProgram() {
  const std::string beside = ProgramPath().directory + "qvio";
  return platform::KindOf(beside) == platform::PathKind::File ? beside : "qvio";
}

// The window of the sync's lines: the last ones written, the newest at the
// bottom, each cut to the width.
class LinesWindow {
 public:
  bool Open() {
    const int x = (Video().columns - kWidth) / 2 + 1;
    const int y = (Video().rows - kHeight) / 2;
    if (!OpenWindow(0, x, y, kWidth, kHeight, kTextAttribute, kFrameAttribute, kShadow,
                    kSingleFrame.c_str(), kTitleTopCentred, kTitle))
      return false;
    window_ = TopWindow();
    ShowWindow(Visibility::Shown, window_);
    return true;
  }
  ~LinesWindow() {
    if (window_ != nullptr) CloseWindow(window_);
  }

  // A line longer than the window goes on on the next row, broken at a
  // blank where it has one.
  void Add(const std::string& utf8) {
    std::string line = Utf8ToCp437(utf8);
    do {
      std::size_t cut = line.size();
      if (cut > kLineWidth) {
        cut = line.rfind(' ', kLineWidth);
        if (cut == std::string::npos || cut == 0) cut = kLineWidth;
      }
      lines_.push_back(line.substr(0, cut));
      line.erase(0, cut < line.size() && line[cut] == ' ' ? cut + 1 : cut);
    } while (!line.empty());
    while (lines_.size() > static_cast<std::size_t>(kTextRows)) lines_.pop_front();
    Draw();
  }

 private:
  void Draw() {
    int row = 1;
    for (std::string line : lines_) {
      line.resize(kLineWidth, ' ');
      WriteText(AsPlainCodedText(" " + line + " ").c_str(), kTextAttribute, 1, row++, window_);
    }
    platform::PresentFrame();
  }

  Window* window_ = nullptr;
  std::deque<std::string> lines_;
};

// Positions the screens on the contact with that number, or on the next
// one after it; the first contact when there is none.
void ReturnToContact(const char* number) {
  FirstRecord();
  RecordFile& contacts = FileOf(FileId::Contacts);
  char key[kKeyBufferSize];
  std::strcpy(key, number);
  int32_t record = 0;
  if (!SeekKey(contacts.Key(kContactKey), record, key)) return;
  contacts.currentRecordNo = record;
  LoadRecord(contacts);
  char ownKey[kKeyBufferSize];
  BuildKey(ownKey, contacts, 1);
  if (contacts.recordPresent) AlignKey(contacts, record, ownKey);
}

bool TakeTheFilesBack() {
  return LockDataDirectoryWithNotice() && RecoverJournalWithNotice() && OpenAllFilesWithNotice();
}

std::string OutcomeText(const platform::CommandResult& run) {
  if (!run.started) return "qvio did not start: " + run.problem;
  switch (run.exitStatus) {
    case 0: return "Synced.";
    case 1: return "The sync failed; nothing was changed.";
    case 3: return "Synced in part; the next sync goes on from there.";
    case 4: return "Saved; the change is completed at the next start.";
    default: return "qvio ended with status " + std::to_string(run.exitStatus) + ".";
  }
}

}  // namespace

void RunSyncFromMenu() {
  if (!AllFilesOpen()) {
    Beep(BeepKind::Refused);
    return;
  }
  char number[kKeyBufferSize];
  CurrentContactNumber(number);
  {
    LinesWindow lines;
    if (!lines.Open()) return;
    lines.Add("Closing the files ...");
    CloseAllFilesWithNotice();
    ReleaseJournal();
    UnlockDataDirectory();
    const platform::CommandResult run = platform::RunCommandReadingLines(
        {QvioProgram(), "--data", DataPath(), "sync", "--progress"}, {}, 0,
        [&](const std::string& line) { lines.Add(line); });
    lines.Add("");
    lines.Add(OutcomeText(run) + "  Press a key.");
    ReadKey();
  }
  if (!TakeTheFilesBack()) {
    // Nothing can go on without the files: the program ends as a start
    // that could not open them does, with the cause on the screen.
    platform::ExitProgram(1);
  }
  ReturnToContact(number);
  ShowScreen(' ');
}

}  // namespace qv
