// Moving through the contacts and through the current contact's records on
// screens 2 to 7, always in key 1 order of the screen's file, and the rows
// of the list screens 3, 4 and 7.
#pragma once

namespace qv {

// One step of file's key 1 ('N' next, anything else previous) from the
// file's current-record slot.  For a file with a parent the step counts only
// when it reaches a record of the current contact; otherwise the index steps
// back (staying on the contact's last record) and the result is false.
// Does not load the record.
bool StepWithinContact(char direction, int file);

// On CurrentScreen's file: the contact's first record in key 1 order (screen
// 1: the first contact), or an empty record when there is none; on a list
// screen the record goes to row 1.  Paints.  Command 4 and the fallback of
// many operations.
void FirstRecord();
// The contact's last record (screen 1: the last contact); beeps and changes
// nothing when the screen shows no record of the contact.  Command 5.
void LastRecord();
// direction 'N': next, anything else previous record of CurrentScreen's file
// within the contact; beeps at either end and leaves the record current.
// Commands 1 and 2, and Up/Down on the list screens.
void NextOrPrevious(char direction);
// The main loop's Up and Down on screens 1, 2, 5 and 6: the next or previous
// contact from whatever screen, then back to that screen; MREC receives the
// contact number left.
void NextOrPreviousContact(char direction);
// Command 22: back to the contact whose number stands in the current
// contact's MREC.  Called twice, it returns to the contact one started from.
void PreviousContact();

// Paints the rows of a list screen (files 3, 4 and 7): up to 14 records of
// the contact from TopRowRecordNo, the current one on CurrentRow (moving the
// window of rows when CurrentRow is 0 or 15).  Installed as the main loop's
// list-rows hook.
void PaintListRows(int file);

// The contact number (RECORD_NO of file 1's buffer) and storing one into
// MREC, for the commands that remember where they came from.
void CurrentContactNumber(char* out11);
void StoreIntoMrec(const char* number);

}  // namespace qv
