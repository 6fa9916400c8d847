/*
 * Runs one command of the contact screens. RunScreenCommand hides the menu, sends the command to a
 * setting, the sync, a screen switch, or the browsing or record group, and shows the menu again.
 * The last two groups run only while all files are open. Browsing commands also leave the contact
 * they started from in MREC.
 */
#include "app/screen_commands.h"

#include <cstring>

#include "app/agenda.h"
#include "app/delete_ops.h"
#include "app/kept_box.h"
#include "app/navigation.h"
#include "app/positioning.h"
#include "app/record_ops.h"
#include "app/record_state.h"
#include "app/reminders.h"
#include "app/screen_state.h"
#include "app/screen_switch.h"
#include "app/search.h"
#include "app/sync_run.h"
#include "records/keys.h"
#include "services/screen_saver.h"
#include "util/sound.h"

namespace qv {

namespace {

using Command = ScreenCommand;

bool IsBrowsingCommand(Command command) {
  // Membership goes by number, so a command numbered inside either range counts as browsing and,
  // without a case of its own, would be run as a search.
  const int number = CommandNumber(command);
  return (number >= CommandNumber(Command::NextRecord) &&
          number <= CommandNumber(Command::LastRecord)) ||
         (number >= CommandNumber(Command::PreviousContact) &&
          number <= CommandNumber(Command::Agenda));
}

// The browsing commands, each remembering the contact it started from in
// MREC (the search commands only when the contact changed).
void RunBrowsingCommand(Command command) {
  char before[kKeyBufferSize];
  // Read before the command runs, because the command may load another contact.
  CurrentContactNumber(before);
  switch (command) {
    case Command::NextRecord: NextOrPrevious('N'); break;
    case Command::PreviousRecord: NextOrPrevious('P'); break;
    case Command::Search: SearchByKey(); break;
    case Command::FirstRecord:
      if (BelongsToContact(ScreenFile()))
        FirstRecord();
      else
        Beep(BeepKind::Refused);
      break;
    case Command::LastRecord: LastRecord(); break;
    case Command::PreviousContact: PreviousContact(); break;
    case Command::Agenda: ShowAgenda(); break;
    case Command::SearchHistory: SearchOnScreen(FileNumber(FileId::History)); break;
    default:  // SearchContacts .. SearchCategories: screens 1 to 4
      // SearchContacts gives screen 1, and the command two numbers further gives screen 3.
      SearchOnScreen(CommandNumber(command) - CommandNumber(Command::SearchContacts) + 1);
      break;
  }
  // Below SearchContacts the starting contact is stored even when nothing moved, as after a
  // refused FirstRecord.
  if (CommandNumber(command) < CommandNumber(Command::SearchContacts)) {
    StoreIntoMrec(before);
    return;
  }
  char after[kKeyBufferSize];
  CurrentContactNumber(after);
  // A search that ends on the same contact leaves MREC as it was.
  if (std::strcmp(before, after) != 0) StoreIntoMrec(before);
}

// Edit, add, copy and delete, and adding a history or scheduled item from
// any screen.
void RunRecordCommand(Command command) {
  switch (command) {
    case Command::Edit: EditCommand(); break;
    case Command::Add: AddCommand(); break;
    case Command::Copy: CopyCommand(); break;
    case Command::Delete: DeleteCommand(); break;
    case Command::AddHistoryItem: AddHistoryItem(); break;
    case Command::AddScheduledItem: AddScheduledItem(); break;
    case Command::KeptProperties: KeptPropertiesBox(); break;
    default: break;
  }
}

}  // namespace

void RunScreenCommand(Command command) {
  const int number = CommandNumber(command);
  // Commands outside this range leave the previous LastCommand standing.
  if (number >= 1 && number <= CommandNumber(Command::PageUp)) LastCommand = number;
  HideCurrentMenu();
  if (command == Command::SaverDelay) {
    AskSaverDelay();
  } else if (command == Command::ReminderLead) {
    AskReminderLead();
  } else if (command == Command::SyncWithServer) {
    RunSyncFromMenu();
  } else if (number >= CommandNumber(Command::ShowScreen1) &&
             number <= CommandNumber(Command::ShowScreen8)) {
    SwitchToScreen(number - CommandNumber(Command::ShowScreen1) + 1);
  } else if (command == Command::ShowCategories) {
    SwitchToScreen(FileNumber(FileId::Categories));
  } else if (AllFilesOpen() && IsBrowsingCommand(command)) {
    // Browsing is tested first, since RunRecordCommand takes whatever is left and ignores commands
    // it does not know.
    RunBrowsingCommand(command);
  } else if (AllFilesOpen()) {
    RunRecordCommand(command);
  }
  // Every branch must reach this line; an early return above would leave the menu hidden.
  ShowCurrentMenu();
}

}  // namespace qv
