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

#include <memory>
#include <string>
#include <vector>

#include "exchange/contact.h"

namespace qv {

struct ImportResult {
  int contactsAdded = 0;
  int categoriesAdded = 0;            // new entries of the categories list
  std::vector<std::string> messages;  // "line 12 (Ann Carter): COMPANY cut to 40 characters"
};

class KeyBatch;
struct ContactCarryOver;

// An import as one transaction, added to contact by contact: after a
// failure half-way (a full disk, a crash) the files are as they were
// before, nothing of the import in them.  Not committed, it is abandoned.
// The contacts take the numbers after the highest one stored; the keys of
// every record wait in a batch and go into their indexes together, each
// index's in key order.
// REQUIRES: the files are open and no transaction is.
class ContactImport {
 public:
  ContactImport();
  ~ContactImport();
  ContactImport(const ContactImport&) = delete;
  ContactImport& operator=(const ContactImport&) = delete;

  // Adds the contact under the next number and returns that number.
  long Add(const Contact& contact, ImportResult& result);
  // The stored contact of that number becomes `contact`: what it holds
  // itself (its fields, second address, categories, notes and kept
  // properties) is written anew under the same number; its scheduled and
  // history items and its UIDs stay, and its items take its new name and
  // company.  False, with nothing changed, when there is no such contact.
  bool Replace(long number, const Contact& contact, ImportResult& result);
  // False, with nothing imported, when an index refused a key it was not
  // seen to hold (damaged files; the checker names them).
  bool Commit();
  void Abandon();

 private:
  void Store(const Contact& contact, long number, ImportResult& result,
             const ContactCarryOver* carried);

  std::unique_ptr<KeyBatch> keys_;
  long nextNumber_ = 0;
  bool open_ = true;
  bool refused_ = false;
};

// One contact, and every contact, as one transaction each (a ContactImport).
void AddImportedContact(const Contact& contact, ImportResult& result);
void AddImportedContacts(const std::vector<Contact>& contacts, ImportResult& result);

}  // namespace qv
