// Contacts as rows of a CSV file and back.
//
// The tool's own files have a header row of the column names of
// ContactFields (contact.h), then "Categories" (separated by ";"), the
// memos "Notes", "Notes 5", "Notes 6", and the kept e-mail and web
// addresses (contact.h, KeptAddressesOf) "E-mail 1" .. "E-mail 3" and
// "Web Page 1", "Web Page 2", each with its "... Type" column ("work,pref";
// more addresses than columns share the last one, " ::: " between them);
// dates as "1970-02-28", "--02-28" or "--02".  Reading also knows the columns of the two common
// address-book exports:
//  - Google Contacts (both layouts: "Given Name" ... "Phone 1 - Type" and
//    "First Name" ... "Phone 1 - Label"), several values of one cell
//    separated by " ::: ";
//  - Outlook ("Title" there is the salutation, "Job Title" the title;
//    business address first, home address second; "E-mail Address",
//    "E-mail 2 Address", "E-mail 3 Address", "Web Page").
// The e-mail and web addresses of all three are kept with the contact.
// Columns that match nothing are named once and otherwise passed over.
#pragma once

#include <string>
#include <vector>

#include "exchange/contact.h"
#include "exchange/csv.h"

namespace qv {

std::vector<std::string> ContactCsvHeader();
std::vector<std::string> ContactToCsvRow(const Contact& contact);

enum class CsvDialect { Own, Google, Outlook };

class CsvContactReader {
 public:
  // From the header row.
  explicit CsvContactReader(const std::vector<std::string>& header);
  ~CsvContactReader();
  // The columns that match no field.
  const std::vector<std::string>& UnknownColumns() const { return unknown_; }
  // Whether a column holds a name, a company or an e-mail address: a file
  // without one is no list of contacts.
  bool NamesSomeone() const { return namesSomeone_; }
  // The contact of a row (source: "line N"); `messages` gets what had no
  // place.  False, with a message, for a row that cannot be read (more
  // fields than the header has columns).
  bool Read(const CsvRow& row, Contact& contact, std::vector<std::string>& messages) const;

  struct Column;

 private:
  std::vector<Column> columns_;
  std::vector<std::string> unknown_;
  bool namesSomeone_ = false;
  CsvDialect dialect_ = CsvDialect::Own;
};

}  // namespace qv
