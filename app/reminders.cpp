#include "app/reminders.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "records/application_files.h"
#include "app/screen_state.h"
#include "records/program_paths.h"
#include "records/reminder_log.h"
#include "records/schedule_scan.h"
#include "records/schedule_times.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "entry/clock_hook.h"
#include "engine/transaction.h"
#include "entry/field_editor.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "screen/message_box.h"
#include "screen/window.h"
#include "services/help.h"
#include "services/screen_saver.h"
#include "services/settings_block.h"
#include "util/numbers.h"
#include "util/sound.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr uint8_t kNoticeAttribute = 0x4F;  // bright white on red, as the record notices
constexpr uint8_t kNoticeShadow = 0x08;
constexpr int kWidestNotice = 78;
constexpr int kTopRow = 3;      // the first row inside the frame
constexpr int kStatusRows = 2;  // the status line and the bar stay in view
// Code-page literals are named before they are used (clang 14 cannot take
// them as temporaries in an initializer).
constexpr const auto& kAnswerKeys = "◄─┘ or Esc = Seen    F1 = Help"_cp437;
constexpr const auto& kTitleStart = "▌"_cp437;
constexpr const auto& kTitleEnd = "▐"_cp437;

// An item whose reminder is still to be seen, and how far it has been
// announced: 0 not yet, 1 at its lead time, 2 at its time.
struct Pending {
  ReminderCandidate candidate;
  ScheduledItem item;
  int announced = 0;
};

struct Reminders {
  bool started = false;
  std::string directory;
  ReminderLog log;
  // Every timed item read at the last refresh (for trimming the log), and
  // those of them still to be seen.
  std::vector<ReminderCandidate> candidates;
  std::vector<Pending> pending;
  // Every item whose reminder comes at or before this moment was read,
  // when the engine's count of updates stood at readAtUpdate.
  int64_t readUntil = 0;
  uint64_t readAtUpdate = 0;
  int readWithLead = -1;
  // Nothing comes due before quietUntil, found by the last look, while the
  // pending items (changed whenever pendingVersion moves on) and the lead
  // stay as they were: the looks at every key cost nothing until then.
  uint64_t pendingVersion = 0;
  int64_t quietUntil = INT64_MIN;
  uint64_t quietVersion = 0;
  int quietLead = -1;
  Window* notice = nullptr;
  std::vector<ReminderKey> shownKeys;
  std::vector<std::string> shownLines;
  bool takingKeys = false;
  bool writeFailureShown = false;
  IdleHookFunction previousIdle = nullptr;
  SaverInterruption previousInterruption = nullptr;
};

Reminders& State() {
  static Reminders state;
  return state;
}

int Lead() { return UsableReminderLead(SettingsReminderLead()); }

// Reads the items whose reminders come before the end of the day after
// tomorrow and that fall due from `since` on.
void ReadSchedule() {
  Reminders& state = State();
  const int lead = Lead();
  const DateParts end = DayNumberToDate(TodayDayNumber() + 3);
  state.readUntil = platform::LocalTimeToCalendarSeconds({end.year, end.month, end.day, 0, 0, 0});
  state.readAtUpdate = UpdateCount();
  state.readWithLead = lead;
  std::vector<Pending> pending;
  state.candidates.clear();
  for (ReminderItem& found : ReminderItemsBetween(state.log.since, state.readUntil, lead)) {
    state.candidates.push_back(found.candidate);
    if ((state.log.MarksOf(found.candidate.key) & kAcknowledged) != 0) continue;
    Pending entry{found.candidate, std::move(found.item), 0};
    for (const Pending& old : state.pending)
      if (old.candidate.key == entry.candidate.key) entry.announced = old.announced;
    pending.push_back(std::move(entry));
  }
  state.pending = std::move(pending);
  ++state.pendingVersion;
}

std::string FitTo(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

// "12/21/2026  9:00 am  Call:    Discuss the contract - Smith, John, Acme"
std::string LineOf(const ScheduledItem& item, DayNumber today) {
  char time[12];
  std::string line;
  if (item.day != today) line += ListDateText(item.date) + " ";
  const std::string_view shown = TwelveHourText(item.wall, time);
  line += std::string(8 - std::min<std::size_t>(8, shown.size()), ' ') + std::string(shown);
  std::string kind = item.kind;
  kind.resize(std::max<std::size_t>(kind.size(), 8), ' ');
  line += "  " + kind + " " + item.description;
  std::string who = item.name;
  if (!item.company.empty() && item.company != item.name)
    who += (who.empty() ? "" : ", ") + item.company;
  if (!who.empty()) line += " - " + who;
  return FitTo(line, kWidestNotice - 2);
}

std::string Footer() {
  if (State().takingKeys) return kAnswerKeys.c_str();
  return "Seen at the menu bar";
}

void CloseNotice() {
  Reminders& state = State();
  if (state.notice != nullptr) {
    CursorState cursor;
    CursorOp(CursorOperation::Read, cursor);
    CloseWindow(state.notice);
    CursorOp(CursorOperation::Move, cursor);
    CursorOp(CursorOperation::SetShape, cursor);
  }
  state.shownKeys.clear();
  state.shownLines.clear();
}

// The notice on top of every window, above or below the cursor's row so
// that the field being typed stays in view; it leaves the hardware cursor
// where it was.
void DrawNotice() {
  Reminders& state = State();
  CloseNotice();
  const int rows = Video().rows;
  const int room = std::max(1, rows - kTopRow - kStatusRows - 4);
  const DayNumber today = TodayDayNumber();
  for (const Pending& entry : state.pending) {
    if (entry.announced == 0) continue;
    if (static_cast<int>(state.shownLines.size()) == room) break;
    state.shownKeys.push_back(entry.candidate.key);
    state.shownLines.push_back(LineOf(entry.item, today));
  }
  if (state.shownLines.empty()) return;
  const std::string footer = Footer();
  std::size_t widest = footer.size() + 2;
  for (const std::string& line : state.shownLines) widest = std::max(widest, line.size() + 2);
  const int width = static_cast<int>(std::min<std::size_t>(widest, kWidestNotice));
  const int height = static_cast<int>(state.shownLines.size()) + 1;
  CursorState cursor;
  CursorOp(CursorOperation::Read, cursor);
  int top = kTopRow;
  if (!state.takingKeys && cursor.row >= top - 1 && cursor.row <= top + height)
    top = rows - kStatusRows - height;
  const std::string title = std::string(kTitleStart.c_str()) + kReminderTitle + kTitleEnd.c_str();
  if (!OpenWindow(0, (Video().columns - width) / 2 + 1, top, width, height, kNoticeAttribute,
                  kNoticeAttribute, kNoticeShadow, kDoubleFrame.c_str(), kTitleTopCentred,
                  title.c_str())) {
    state.shownKeys.clear();
    state.shownLines.clear();
    return;
  }
  state.notice = TopWindow();
  for (std::size_t i = 0; i < state.shownLines.size(); ++i)
    WriteText(AsPlainCodedText(" " + state.shownLines[i]).c_str(), 0, 1, static_cast<int>(i) + 1,
              state.notice);
  char centred[256];
  CenterString(centred, footer.c_str(), width);
  WriteText(AsPlainCodedText(centred).c_str(), 0, 1, height, state.notice);
  ShowWindow(Visibility::Shown, state.notice);
  CursorOp(CursorOperation::Move, cursor);
  CursorOp(CursorOperation::SetShape, cursor);
}

// The next moment something is to be announced, or the end of what was
// read; INT64_MAX for none.
int64_t NextMoment(int64_t now) {
  const Reminders& state = State();
  int64_t next = state.readUntil > now ? state.readUntil : INT64_MAX;
  const int lead = Lead();
  for (const Pending& entry : state.pending) {
    const int64_t moments[] = {ReminderMoment(entry.candidate.due, lead), entry.candidate.due};
    for (int stage = entry.announced; stage < 2; ++stage)
      if (moments[stage] > now) next = std::min(next, moments[stage]);
  }
  return next;
}

// Announces what has come due since the last look: the bell, the notice,
// and the saver's timing restarted, as a key would.
void AnnounceDue() {
  Reminders& state = State();
  if (!state.started) return;
  const int64_t now = platform::CalendarSeconds();
  const int lead = Lead();
  const auto wakeAt = [now](int64_t moment) {
    if (moment == INT64_MAX) return;
    const int64_t seconds = std::min<int64_t>(moment - now, 24 * 3600);
    WakeNoLaterThan(platform::MonotonicMs() + static_cast<uint64_t>(seconds) * 1000);
  };
  if (now < state.quietUntil && state.quietVersion == state.pendingVersion &&
      state.quietLead == lead) {
    wakeAt(state.quietUntil);
    return;
  }
  bool announced = false;
  for (Pending& entry : state.pending) {
    const int stage = now >= entry.candidate.due                         ? 2
                      : now >= ReminderMoment(entry.candidate.due, lead) ? 1
                                                                         : 0;
    if (stage <= entry.announced) continue;
    entry.announced = stage;
    announced = true;
  }
  if (announced) {
    Beep(BeepKind::Warning);
    Keyboard().keyActivity = true;
    DrawNotice();
    WakeNoLaterThan(platform::MonotonicMs());
  }
  const int64_t next = NextMoment(now);
  state.quietUntil = next;
  state.quietVersion = state.pendingVersion;
  state.quietLead = lead;
  wakeAt(next);
}

void RemindersIdle() {
  Reminders& state = State();
  if (state.previousIdle != nullptr) state.previousIdle();
  AnnounceDue();
}

// The saver gives way to a reminder that comes due.
bool ReminderWaiting() {
  const int64_t now = platform::CalendarSeconds();
  const int lead = Lead();
  for (const Pending& entry : State().pending) {
    const int stage = now >= entry.candidate.due                         ? 2
                      : now >= ReminderMoment(entry.candidate.due, lead) ? 1
                                                                         : 0;
    if (stage > entry.announced) return true;
  }
  return State().previousInterruption != nullptr && State().previousInterruption();
}

void SaveLog() {
  Reminders& state = State();
  TrimReminderLog(state.log, state.candidates, platform::CalendarSeconds());
  const std::string failure = WriteReminderLog(state.directory, state.log);
  if (failure.empty()) return;
  // Seen items stay seen for this run; the user hears once why they may
  // come back after the next start.
  platform::NoteWarning(failure);
  if (!state.writeFailureShown) {
    state.writeFailureShown = true;
    Alert(Utf8ToCp437(failure).substr(0, 76).c_str());
  }
}

void AcknowledgeShown() {
  Reminders& state = State();
  for (const ReminderKey& key : state.shownKeys) {
    state.log.Mark(key, kAcknowledged);
    state.pending.erase(std::remove_if(state.pending.begin(), state.pending.end(),
                                       [&](const Pending& p) { return p.candidate.key == key; }),
                        state.pending.end());
  }
  ++state.pendingVersion;
  SaveLog();
}

bool NoticeShown() { return !State().shownLines.empty(); }

// A click on the box stands for Enter, anywhere else for nothing.
bool ClickOnNotice(const MouseClick& click, uint8_t* key) {
  const Window* box = State().notice;
  if (click.buttons != 1 || box == nullptr) return false;
  if (click.column < box->viewX - 1 || click.column > box->viewX + box->viewWidth ||
      click.row < box->viewY - 1 || click.row > box->viewY + box->viewHeight)
    return false;
  *key = key::Enter;
  return true;
}

// The box at the bar: it takes the keys until everything shown is seen.
void TakeKeysUntilSeen() {
  Reminders& state = State();
  const ClickHandlerScope clicks(ClickOnNotice);
  state.takingKeys = true;
  DrawNotice();
  while (NoticeShown()) {
    const uint8_t key = ReadKey();
    const bool extended = Keyboard().lastKeyExtended;
    if (!extended && (key == key::Enter || key == key::Esc)) {
      AcknowledgeShown();
      DrawNotice();
    } else if (extended && key == key::F1) {
      ShowHelp(HelpWindows().windows[kReminderHelpWindow]);
    } else {
      Beep(BeepKind::Refused);
    }
  }
  state.takingKeys = false;
}

bool InterruptBarWait() {
  return NoticeShown() || platform::CalendarSeconds() >= State().readUntil;
}

// The schedule is read again when a command changed the files, the lead
// time changed, or the time read ahead has run out.
bool ScheduleToRead() {
  const Reminders& state = State();
  return UpdateCount() != state.readAtUpdate || Lead() != state.readWithLead ||
         platform::CalendarSeconds() >= state.readUntil;
}

}  // namespace

void StartReminders() {
  Reminders& state = State();
  if (state.started || !AllFilesOpen()) return;
  state = Reminders{};
  state.directory = DataPath();
  std::string notice;
  state.log = OpenReminderLog(state.directory, platform::CalendarSeconds(), notice);
  if (!notice.empty()) {
    platform::NoteWarning(notice);
    Alert(Utf8ToCp437("Reminders: " + notice).substr(0, 76).c_str());
  }
  state.started = true;
  state.previousIdle = SetIdleHook(RemindersIdle);
  state.previousInterruption = SetSaverInterruption(ReminderWaiting);
  ReadSchedule();
}

void StopReminders() {
  Reminders& state = State();
  if (!state.started) return;
  CloseNotice();
  SetIdleHook(state.previousIdle);
  SetSaverInterruption(state.previousInterruption);
  state.started = false;
}

void WaitForKeyAtTheBar() {
  Reminders& state = State();
  if (!state.started) {
    ClockHook(0, 0, nullptr);
    return;
  }
  if (ScheduleToRead()) ReadSchedule();
  for (;;) {
    AnnounceDue();
    if (NoticeShown()) {
      TakeKeysUntilSeen();
      continue;
    }
    if (WaitForKeyKeepingClock(InterruptBarWait)) return;
    if (ScheduleToRead()) ReadSchedule();
  }
}

void AskReminderLead() {
  char current[16];
  FormatLong(current, Lead(), 4);
  char answer[256];
  const auto acceptable = [](char* value) {
    const long minutes = ParseLong(value);
    return minutes >= 0 && minutes <= kLongestReminderLead;
  };
  Prompt(answer, 'N', kLeadQuestion, current, "####", "", acceptable,
         [] { ShowHelp(HelpWindows().windows[kLeadHelpWindow]); });
  if (LastExitKey == key::Esc || !acceptable(answer)) return;
  StoreReminderLead(static_cast<int>(ParseLong(answer)));
  const std::string failure = SaveReminderBlock();
  if (!failure.empty()) platform::NoteWarning(failure);
  if (State().started) ReadSchedule();
}

std::vector<std::string> ShownReminderLines() { return State().shownLines; }

}  // namespace qv
