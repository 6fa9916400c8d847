// Contacts read from and added to the open application files (see
// records/application_files.h for opening them).  Reading goes through the
// engine and the field tables only; adding goes through the record
// operations' building blocks, so that every record gets its keys, its
// contact's counts and marks and its memo chains as the program gives them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exchange/contact.h"

namespace qv {

// A scheduled item (file 3) or a history item (file 7) as stored: texts
// trimmed of trailing blanks, the time parts as the screens hold them.
struct StoredItem {
  int file = 0;
  int32_t recordNumber = 0;
  std::string kind;  // "Call:", "Meeting:", "ToDo:"
  std::string date;  // 8 digits in the country's date order
  std::string hour;  // " 1" .. "12"
  std::string tensOfMinutes, minutes, amPm;
  std::string description;
  std::string outcome;  // history only: "Made", "Cxled", ...
  std::string uid;      // records/identities.h
};

struct StoredContact {
  Contact contact;
  std::vector<StoredItem> scheduled, history;  // in their key 1 order
  int32_t recordNumber = 0;                    // in LS1.DAT
  // Empty when the contact was read whole; else what of it could not be
  // read ("its note in LS1.DAT is damaged"): the rest is as far as it went.
  std::string damage;
};

// Every contact in contact-number order, with its items when withItems, its
// UID and theirs, and what it keeps beyond its fields.  A
// damaged contact (a note whose chain breaks off, an index entry naming no
// record in use) comes with its damage named instead of ending the run.
// REQUIRES: the files are open, and the visitor changes no record (the walk
// reads records ahead of it).
void ForEachStoredContact(bool withItems, const std::function<void(const StoredContact&)>& visit);
// The contact at that record of LS1.DAT, as ForEachStoredContact gives it;
// false when the record is no contact in use.
bool ReadStoredContact(int32_t recordNumber, bool withItems, StoredContact& stored);

// A field's value as the exports carry it: UTF-8, without the padding.
std::string FieldAsExported(const FieldVar& field);
// A memo's stored lines as the exports carry them (MemoToText, each line in
// UTF-8).
std::string MemoAsExported(std::string_view stored, int width);

// The memo text of `width` columns in `stored` as the exchange formats carry
// it.  A memo keeps no line ends, only lines: a line that the first word of
// the next one would not have fitted on is taken to be wrapped there, and
// the two are joined by a blank (by nothing when the line is one word cut
// at the width); the other line ends become "\n".  Lines are trimmed of
// trailing blanks, trailing empty lines dropped.
std::string MemoToText(std::string_view stored, int width);
// And back: each paragraph wrapped at a blank (or cut) to the width.
struct MemoLines {
  std::string memo;
  bool cut = false;         // lines lost at the end of the buffer
  int lineEndsAsWraps = 0;  // line ends after a full line: read back as blanks
};
MemoLines TextToMemo(std::string_view text, int width, int capacity);

}  // namespace qv
