// A reproducible workload of the application's record operations, typed
// into the headless program as a user would type them, for the crash and
// power-loss trials.
//
// Each operation of the workload is one record operation of the program
// (one transaction): add or copy a contact, edit its company, delete it
// with everything it has, write its notes (F3), add or edit the second
// address, add a scheduled item or finish one into the history, add a
// history item, a category (a new one, added to the list from the look-up),
// the notes of screens 5 and 6 with their memos, or an e-mail address kept
// for the contact.  Between operations the
// program may step to another contact.  The virtual clock moves one minute
// per operation, so that every run of a seed types and stores the same.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::testing {

// Makes `directory` (existing, empty) a database as the program leaves it
// after its first start and quit: the shipped categories and every file
// created.  Runs in a child process.
void CreateApplicationDatabase(const std::string& directory);

enum class Operation {
  AddContact,       // Ins on screen 1, a company typed
  CopyContact,      // the current contact copied
  EditContact,      // a new company (which reaches the contact's items)
  DeleteContact,    // with everything the contact has
  ContactNotes,     // F3 on screen 1: the contact's memo
  SecondAddress,    // screen 2, added or edited
  ScheduledItem,    // a call on screen 3, on a date of its own
  FinishItem,       // the current call deleted into the history ("Rcvd"),
                    // or one added when the contact has none
  HistoryItem,      // a finished call on screen 7, from screen 1
  Category,         // a new category from the look-up, on screen 4
  ScreenFiveNotes,  // the subject and memo of screen 5, added or edited
  ScreenSixNotes,   // the same on screen 6
  EmailAddress,     // an e-mail address typed into the contact's box (F4)
};

// Runs the program in this process on `directory` with the workload of
// `seed` (`operations` operations), then quits.  `afterCommit(n)` is called
// once the program has finished operation n (from 1) and waits for the next
// key.  Returns an empty string, or what went wrong (the program did not
// follow the script, or its files disagree with the workload at the end).
std::string RunApplicationWorkload(const std::string& directory, uint32_t seed, int operations,
                                   const std::function<void(int)>& afterCommit);

// The same with the given operations, in order, on whichever contact is
// current (a sub-record needs a contact: start with AddContact); the seed
// chooses the text typed.
std::string RunApplicationOperations(const std::string& directory, uint32_t seed,
                                     const std::vector<Operation>& operations,
                                     const std::function<void(int)>& afterCommit);

// Starts the program's start-up on `directory` as after a crash (the
// journal recovered with its notice, every file opened and closed), then
// checks every data file (memo chains included) and every index with the
// engine's checker.  Empty when the start-up succeeded and every file is
// sound, else the first problem.  Runs in this process.
std::string RecoverAndCheckApplicationFiles(const std::string& directory);

// A digest of the bytes of every file of the database (the journal, the
// readers' lock file and the settings folder left out): equal digests,
// equal files.
uint64_t ApplicationFilesDigest(const std::string& directory);

}  // namespace qv::testing
