// Deleting the current record of a contact screen (command 9, the Del key):
// the confirmation, worded by screen; a scheduled item recorded first in the
// history with the outcome the user picks; everything that belongs to a
// deleted contact on screens 2 to 7 deleted with it; memo chains, index
// entries and the contact's counts kept right; the neighbour made current.
#pragma once

#include "records/application_files.h"

namespace qv {

inline constexpr const char* kWarningTitle = " Warning !! ";
inline constexpr const char* kDeleteContactText =
    "DELETE ALL SEVEN SCREENS FOR THIS CONTACT {Y/Esc} ?";
inline constexpr const char* kDeleteScreen2Text =
    "DELETE ALL DATA FROM SCREEN #2 FOR THIS CONTACT {Y/Esc} ?";
inline constexpr const char* kDeleteCategoryText =
    "DELETE the HIGHLIGHTED (only) Category from this screen {Y/Esc} ?";
inline constexpr const char* kDeleteScreen5Text =
    "DELETE ALL DATA FROM SCREEN #5 FOR THIS CONTACT {Y/Esc} ?";
inline constexpr const char* kDeleteScreen6Text =
    "DELETE ALL DATA FROM SCREEN #6 FOR THIS CONTACT {Y/Esc} ?";
inline constexpr const char* kDeleteActivityText =
    "DELETE the HIGHLIGHTED (only) Activity from this screen {Y/Esc} ?";
inline constexpr const char* kDeleteCallText =
    "Delete CALL (automatically recorded on screen #7) {Y/Esc} ? ";
inline constexpr const char* kDeleteMeetingText =
    "Delete MEETING (automatically recorded on screen #7) {Y/Esc} ? ";
inline constexpr const char* kDeleteToDoText =
    "Delete TODO (automatically recorded on screen #7) {Y/Esc} ? ";
inline constexpr const char* kNothingLeftTitle = "There is no screen #%d data left:";
inline constexpr const char* kNothingLeftText =
    "To DELETE ALL 7 SCREENS for this CONTACT, go to screen #1.";
inline constexpr const char* kBadIndexText = "Bad Index File, Cannot Delete Record";
inline constexpr const char* kDeletionNote = "Deletion in progress...";

// Command 9 on CurrentScreen: screen 1 deletes the contact with everything
// it has; screens 2 to 7 the screen's current record, or, when the contact
// has nothing there, the notice "There is no screen #N data left:".
// Afterwards key 1 stands on the record now current.
void DeleteCommand();
// The confirmation (asked again for any key but "Y" and Esc) and the
// deletion of CurrentScreen's current record; a beep and nothing else when
// the screen shows no record of the contact.  An index that does not hold
// the record refuses the deletion ("Bad Index File, Cannot Delete Record")
// and changes nothing.  The neighbour before it in key 1 order is made
// current when it still belongs to the contact, else the first record.
void DeleteCurrentRecord();
// Deletes file's current record with everything linked below it (files 2
// to 7 under a contact), its memo chains, its index entries, and its weight
// in the contact's counts.
void DeleteRecordCascade(RecordFile& file);
// Deletes the chain of every memo field of the record in file's buffer;
// the buffer is kept as it is.
void DeleteMemoChains(RecordFile& file);

}  // namespace qv
