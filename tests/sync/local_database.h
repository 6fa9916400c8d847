// A data directory opened in the test's process and changed the way the
// program's screens change it: a contact added, a field of screen 1 edited
// (its keys and full name following), a contact deleted with everything it
// has, a scheduled or history item added.  Contacts and items are named by
// their UIDs, as the sync names them.
#pragma once

#include <map>
#include <string>

#include "exchange/contact_store.h"
#include "records/field_tables.h"

namespace qv::testing {

class LocalDatabase {
 public:
  // Opens the directory (made when missing) for writing.
  explicit LocalDatabase(const std::string& directory);
  ~LocalDatabase();
  LocalDatabase(const LocalDatabase&) = delete;
  LocalDatabase& operator=(const LocalDatabase&) = delete;
  bool Opened() const { return opened_; }
  const std::string& Problem() const { return problem_; }

  // Returns the new contact's UID.
  std::string AddContact(const std::string& first, const std::string& last,
                         const std::string& company = "");
  void Edit(const std::string& uid, FieldRef field, const std::string& utf8);
  void Delete(const std::string& uid);
  // An item of the contact (file 3 or 7) on date "MMDDYYYY" at hour:minute
  // (24-hour); returns its UID.
  std::string AddItem(const std::string& contactUid, FileId file, const std::string& kind,
                      const std::string& date, int hour, int minute, const std::string& description,
                      const std::string& outcome = "");

  // The item's description, as an edit on its screen changes it.
  void EditItem(const std::string& uid, const std::string& description);

  // The contacts by UID; the one of that UID (its items with it).
  std::map<std::string, StoredContact> Contacts();
  StoredContact Contact(const std::string& uid);
  // The items by UID, with the UID of their contact.
  struct Item {
    std::string contactUid;
    StoredItem item;
  };
  std::map<std::string, Item> Items();

 private:
  bool opened_ = false;
  std::string problem_;
};

}  // namespace qv::testing
