// Reminders while the program runs.  A scheduled item is reminded at its
// lead time before its time (the lead kept with the settings,
// services/settings_block.h) and, when it has not been seen by then, again
// at its time: the bell rings and a notice on top of the screen names the
// item and its contact.  The notice takes no keys while anything but the
// menu bar waits for them (a field being typed keeps every key); once the
// bar waits again, the notice takes the keys until the user says it has
// been seen (Enter or Esc), and what was seen is not reminded again, in
// this run or any later one (app/reminder_log.h).  Items that fell due
// while the program was closed are shown at the next start.
//
// The program still sleeps while it waits: the idle hook asks for a wake-up
// at the next reminder's moment and nothing runs between.  The schedule is
// read only while the bar waits (after every command, so a new or changed
// item counts at once), never from inside another wait, whose records and
// index positions it must not move.
#pragma once

#include <string>
#include <vector>

namespace qv {

inline constexpr int kReminderHelpWindow = 42;
inline constexpr int kLeadHelpWindow = 43;
inline constexpr const char* kReminderTitle = "Reminder";
inline constexpr const char* kLeadQuestion =
    "Remind how many minutes before a scheduled item, 0..1440 ?";

// Starts the reminders of the open data directory: the log read (made when
// missing; a damaged one is put aside as QVREMIND.BAD and named in an
// alert), the idle hook and the saver's interruption installed.  Nothing
// when the files are not open.
void StartReminders();
// Closes the notice and takes the hooks out again.
void StopReminders();

// The main loop's key wait at the bar, in place of the clock hook: reads
// the schedule, keeps the clock items, and shows due reminders in a box
// that takes the keys until they are seen.  Returns when a key is pending.
void WaitForKeyAtTheBar();

// Command 13: asks for the lead time and saves it with the settings.
void AskReminderLead();

// The item lines the notice shows now (none when it is closed); for tests.
std::vector<std::string> ShownReminderLines();

}  // namespace qv
