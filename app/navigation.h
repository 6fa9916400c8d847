// Moving through the contacts and through the current contact's records on
// screens 2 to 7, always in key 1 order of the screen's file (the first
// record and the steps themselves are app/positioning.h), and the return to
// the contact one came from.
#pragma once

namespace qv {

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

// The contact number (RECORD_NO of the contacts' buffer) and storing one
// into MREC, for the commands that remember where they came from.
void CurrentContactNumber(char* out11);
void StoreIntoMrec(const char* number);

}  // namespace qv
