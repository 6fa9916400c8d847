// The screen commands: what a menu item of kind "P" (its parameter is the
// command's number) and the keys of the main loop run.
#pragma once

namespace qv {

enum class ScreenCommand : int {
  NextRecord = 1,
  PreviousRecord = 2,
  Search = 3,
  FirstRecord = 4,
  LastRecord = 5,
  Edit = 6,  // edit the current record, or add one when the screen has none
  Add = 7,
  Copy = 8,
  Delete = 9,
  PageDown = 10,  // no action besides being recorded in LastCommand
  PageUp = 11,
  SaverDelay = 12,
  ReminderLead = 13,  // ask for the reminders' lead time
  AddHistoryItem = 20,
  AddScheduledItem = 21,
  PreviousContact = 22,
  SearchContacts = 23,  // 23..26: switch to screen 1..4 and search there
  SearchSecondAddresses = 24,
  SearchSchedule = 25,
  SearchCategories = 26,
  SearchHistory = 27,   // switch to screen 7 and search there
  Agenda = 28,          // the scheduled items of every contact from today on
  KeptProperties = 29,  // the contact's e-mail and web addresses and the rest it keeps
  SyncWithServer = 30,  // the sync with the server, run by qvio (app/sync_run.h)
  ShowScreen1 = 101,    // 101..108: switch to screen 1..8
  ShowScreen2 = 102,
  ShowScreen3 = 103,
  ShowScreen4 = 104,
  ShowScreen5 = 105,
  ShowScreen6 = 106,
  ShowScreen7 = 107,
  ShowScreen8 = 108,
  ShowCategories = 116,  // screen 8, which has no window: the screen stays
};
inline constexpr int CommandNumber(ScreenCommand command) { return static_cast<int>(command); }

// Records the command's number in LastCommand (1..11 only), hides the
// current menu's window, runs the command and shows the menu again.  A
// record command does nothing while the files are not open; a number that
// is no command does nothing.
void RunScreenCommand(ScreenCommand command);

}  // namespace qv
