// Adding contacts read from other programs' files to the open application
// files, each with the records of its screens: the second address, the
// categories (new ones also go into the categories list), the notes of
// screens 5 and 6 and the three memos.
//
// Records are made the way the program's record operations make them: the
// next contact number, every key of every record through the record keys'
// building blocks, the contact's category count and mark, the memo chains,
// the full name composed from the name parts.  A value longer than its
// field is cut, a character the program's character set lacks becomes "?",
// and each such change is reported by the contact and the field.
#pragma once

#include <string>
#include <vector>

#include "exchange/contact.h"

namespace qv {

struct ImportResult {
  int contactsAdded = 0;
  int categoriesAdded = 0;            // new entries of the categories list
  std::vector<std::string> messages;  // "line 12 (Ann Carter): COMPANY cut to 40 characters"
};

// Adds one contact and its records.  REQUIRES: the files are open.
void AddImportedContact(const Contact& contact, ImportResult& result);

// An import as one transaction, added to contact by contact: after a
// failure half-way (a full disk, a crash) the files are as they were
// before, nothing of the import in them.  Not committed, it is abandoned.
// REQUIRES: the files are open and no transaction is.
class ContactImport {
 public:
  ContactImport();
  ~ContactImport();
  ContactImport(const ContactImport&) = delete;
  ContactImport& operator=(const ContactImport&) = delete;

  void Add(const Contact& contact, ImportResult& result);
  void Commit();
  void Abandon();

 private:
  bool open_ = true;
};

// Adds every contact as one transaction (a ContactImport).
void AddImportedContacts(const std::vector<Contact>& contacts, ImportResult& result);

}  // namespace qv
