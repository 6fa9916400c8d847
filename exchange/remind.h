// Reminders while the program is closed: `qvio remind`, run by a cron job
// or a systemd timer, tells of every scheduled item whose reminder has
// come (its time less the lead time kept with the program's settings) and
// that neither the tool has told of before nor the user has seen in the
// program (records/reminder_log.h keeps both).  Each item is told of once,
// however often the tool runs.
//
// Told how: printed, one line per item; or, with a command, by running the
// command once per item.  The command runs without a shell: the item's
// texts are its last two arguments (a summary and a body, as notify-send
// takes them) and environment variables, never command-line syntax:
//   QV_REMIND_DATE         2026-12-22
//   QV_REMIND_TIME         09:00 (24-hour clock)
//   QV_REMIND_KIND         Call, Meeting or ToDo
//   QV_REMIND_DESCRIPTION  the item's description
//   QV_REMIND_CONTACT      the contact's name, QV_REMIND_COMPANY its company
//   QV_REMIND_SUMMARY      "9:00 am Call: Discuss the contract"
//   QV_REMIND_BODY         "John Smith, Acme - Tuesday, December 22, 2026"
// All texts are UTF-8.  An item counts as told once its command has ended
// with status 0; after any other end it is tried again at the next run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/schedule_scan.h"

namespace qv {

struct ReminderMessage {
  std::string line;     // what the printed form shows
  std::string summary;  // the command's two last arguments
  std::string body;
  std::vector<std::string> environment;  // NAME=value
};
ReminderMessage DescribeReminder(const ScheduledItem& item);

// How long one command may run before it is killed.
inline constexpr int kReminderCommandTimeoutMs = 60 * 1000;

struct RemindOutcome {
  int told = 0;                       // items told of now
  int failed = 0;                     // commands that did not end with 0 (tried again next time)
  std::vector<std::string> problems;  // one line each, for standard error
};

// Tells of every reminder due at `now` in the open data directory, marking
// each in the log as it is told (the log written after each, so that a run
// cut short repeats none of them).  An empty command prints them to
// standard output.  REQUIRES the files open.
RemindOutcome TellDueReminders(const std::string& directory,
                               const std::vector<std::string>& command, int leadMinutes,
                               int64_t now);

}  // namespace qv
