/*
 * Turns a contact into a row of text cells under the column headings of Google Contacts or
 * Outlook. One builder function per dialect makes a list of columns, each pairing a heading with a
 * function that computes the cell from a contact. ColumnsOf keeps both lists for the life of the
 * program, and the header and the rows are made by walking the same list, so a cell's position
 * matches its heading. The column functions outlive the builders that made them, so what they
 * capture is captured by value.
 */
#include "exchange/contact_csv_dialects.h"

#include <algorithm>
#include <functional>

namespace qv {

namespace {

// A column: its name and how a contact fills it.
struct DialectColumn {
  std::string name;
  std::function<std::string(const Contact&)> value;
};

// Empty parts are dropped together with their separator: {"a", "", "b"} with ";" gives "a;b", and
// a list of empty parts gives "". The separator is added once something has been written, so the
// result never starts with one of its own.
std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const std::string& part : parts)
    if (!part.empty()) out += (out.empty() ? "" : separator) + part;
  return out;
}

// The first letter in capitals: "home" -> "Home".
std::string Label(std::string type) {
  // Only an ASCII small letter is changed, by the fixed distance of 32 between the two cases; the
  // locale plays no part, and the letters after the first stay as they are.
  if (!type.empty() && type[0] >= 'a' && type[0] <= 'z') type[0] = static_cast<char>(type[0] - 32);
  return type;
}

// The preferred address first, the others in their order.
std::vector<KeptAddress> PreferredFirst(std::vector<KeptAddress> addresses) {
  // A stable partition keeps the order within both groups: a, b, c with c preferred becomes c, a,
  // b. The list is a parameter by value, so the reordering stays out of the caller's copy.
  std::stable_partition(addresses.begin(), addresses.end(),
                        [](const KeptAddress& address) { return address.preferred; });
  return addresses;
}

// Of the main (0) or the second (1) address, the one of this use; nullopt
// when neither is.
struct PlacedAddress {
  AddressParts parts;
  bool found = false;
};
// Finds an address by what it is used for instead of by its position. The skip argument passes
// over that many matches first, which is how a second address of the same use is reached.
PlacedAddress AddressOfUse(const Contact& contact, Use use, int skip = 0) {
  // Anything but exactly "H", "W" or "2", an empty or longer text included, is handed on as 0.
  const char kind =
      contact.secondKind == "H" || contact.secondKind == "W" || contact.secondKind == "2"
          ? contact.secondKind[0]
          : 0;
  const AddressUses uses = AddressUsesOf(kind);
  const AddressParts main = MainAddressOf(contact), second = SecondAddressOf(contact);
  int seen = 0;
  for (const auto& [parts, partUse] :
       {std::pair{main, uses.main}, std::pair{second, uses.second}}) {
    // An empty address is passed over before it is counted, so when the main address is empty and
    // the second is for work, the second is the first work address.
    if (parts.Empty() || partUse != use) continue;
    // With two work addresses and skip 1, the main one compares 0 with 1 and raises the count,
    // then the second compares 1 with 1 and is returned.
    if (seen++ == skip) return {parts, true};
  }
  return {};
}

// A line number past the end gives an empty cell, so an address of one line can still be asked for
// its second.
std::string Street(const AddressParts& parts, std::size_t line) {
  return line < parts.lines.size() ? parts.lines[line] : "";
}

// "2/28/1970": Outlook's dates have a year; a date without one is left
// empty.
std::string MonthDayYear(const std::string& stored) {
  const std::string iso = StoredDateToIso(stored, false);  // "1970-02-28", digits checked
  if (iso.size() != 10) return "";
  // Reads the two digits at a position as a number, which drops a leading zero: "02" at position 5
  // becomes 0 * 10 + 2, written "2". Positions 5 and 8 are the month and the day of the ISO form,
  // and the length check above must come first.
  const auto number = [&](std::size_t at) {
    return std::to_string((iso[at] - '0') * 10 + (iso[at + 1] - '0'));
  };
  return number(5) + "/" + number(8) + "/" + iso.substr(0, 4);
}

// ----------------------------------------------------------------- Google

void GoogleAddresses(std::vector<DialectColumn>& columns, const std::string& name, int count,
                     bool web) {
  for (int i = 0; i < count; ++i) {
    const std::string head = name + " " + std::to_string(i + 1) + " - ";
    // Both columns of a pair select through this one function, so the label and the value describe
    // the same addresses. It is copied into each of them.
    const auto pick = [i, count, web](const Contact& contact) {
      std::vector<KeptAddress> all = KeptAddressesOf(contact, web ? "URL" : "EMAIL");
      const std::size_t first = static_cast<std::size_t>(i);
      // The last pair takes all that remain: with three pairs and five addresses, the third covers
      // the third to the fifth, and its value cell holds them joined by " ::: ".
      const std::size_t last = i + 1 == count ? all.size() : std::min(first + 1, all.size());
      return std::vector<KeptAddress>(all.begin() + static_cast<long>(std::min(first, all.size())),
                                      all.begin() + static_cast<long>(std::max(first, last)));
    };
    columns.push_back({head + "Label", [pick](const Contact& contact) {
                         const std::vector<KeptAddress> here = pick(contact);
                         if (here.empty()) return std::string();
                         // The label comes from the first address of the cell and its first type;
                         // the types of further addresses sharing the cell are not written. The
                         // list is not reordered for Google, so the "* " mark is what shows a
                         // preferred address.
                         const std::string type =
                             here[0].types.empty() ? "" : Label(here[0].types[0]);
                         return here[0].preferred ? "* " + type : type;
                       }});
    columns.push_back({head + "Value", [pick](const Contact& contact) {
                         std::vector<std::string> values;
                         for (const KeptAddress& address : pick(contact))
                           values.push_back(address.value);
                         return Joined(values, " ::: ");
                       }});
  }
}

std::vector<DialectColumn> GoogleColumns() {
  std::vector<DialectColumn> columns = {
      {"First Name", [](const Contact& c) { return c.firstName; }},
      {"Middle Name", [](const Contact& c) { return c.middleInitial; }},
      {"Last Name", [](const Contact& c) { return c.lastName; }},
      {"Name Prefix", [](const Contact& c) { return c.salutation; }},
      {"Nickname", [](const Contact& c) { return c.aka; }},
      {"Organization Name", [](const Contact& c) { return c.company; }},
      {"Organization Title", [](const Contact& c) { return c.title; }},
      {"Birthday", [](const Contact& c) { return StoredDateToIso(c.birthday, false); }},
      {"Notes", [](const Contact& c) { return c.notes; }},
      {"Labels", [](const Contact& c) { return Joined(c.categories, " ::: "); }},
  };
  GoogleAddresses(columns, "E-mail", 3, false);
  struct Phone {
    const char* label;
    std::string Contact::*member;
  };
  // The position in this table fixes the column number: a contact with just a mobile number fills
  // Phone 5 and leaves the other phone columns blank. Reordering the table changes which number
  // lands where.
  static const Phone kPhones[] = {{"Work", &Contact::phone1},   {"Home", &Contact::phone2},
                                  {"Work Fax", &Contact::fax1}, {"Home Fax", &Contact::fax2},
                                  {"Mobile", &Contact::mobile}, {"Pager", &Contact::pager}};
  int n = 0;
  for (const Phone& phone : kPhones) {
    const std::string head = "Phone " + std::to_string(++n) + " - ";
    // The label depends on the number being there, so an unused phone pair is blank in both cells.
    columns.push_back({head + "Label", [phone](const Contact& c) {
                         return (c.*phone.member).empty() ? "" : std::string(phone.label);
                       }});
    columns.push_back({head + "Value", [phone](const Contact& c) { return c.*phone.member; }});
  }
  // The main address, then the second; each labelled by its use.
  for (int i = 0; i < 2; ++i) {
    const std::string head = "Address " + std::to_string(i + 1) + " - ";
    // Here the number of the column chooses the address, so a second address stays in the Address
    // 2 columns even when the main one is empty.
    const auto parts = [i](const Contact& c) {
      return i == 0 ? MainAddressOf(c) : SecondAddressOf(c);
    };
    columns.push_back({head + "Label", [i, parts](const Contact& c) {
                         if (parts(c).Empty()) return std::string();
                         const char kind = c.secondKind.size() == 1 ? c.secondKind[0] : 0;
                         const AddressUses uses = AddressUsesOf(kind);
                         // Whatever use is not Home is labelled "Work".
                         return std::string(
                             (i == 0 ? uses.main : uses.second) == Use::Home ? "Home" : "Work");
                       }});
    // The lines of the street share one cell with line breaks between them, so a cell can span
    // several lines of text.
    columns.push_back(
        {head + "Street", [parts](const Contact& c) { return Joined(parts(c).lines, "\n"); }});
    columns.push_back({head + "City", [parts](const Contact& c) { return parts(c).city; }});
    columns.push_back({head + "Region", [parts](const Contact& c) { return parts(c).region; }});
    columns.push_back(
        {head + "Postal Code", [parts](const Contact& c) { return parts(c).postalCode; }});
    columns.push_back({head + "Country", [parts](const Contact& c) { return parts(c).country; }});
  }
  // The spouse, the referral and the associates.
  struct Relation {
    const char* label;
    std::function<std::string(const Contact&)> value;
  };
  const Relation relations[] = {
      {"Spouse", [](const Contact& c) { return c.spouse; }},
      {"Referred By", [](const Contact& c) { return c.referral; }},
      {"Assistant", [](const Contact& c) { return c.associates[0].name; }},
      {"Assistant", [](const Contact& c) { return c.associates[1].name; }},
      {"Assistant", [](const Contact& c) { return c.associates[2].name; }},
  };
  // The counter was used for the phones and starts over, so that the relations are numbered from
  // 1.
  n = 0;
  for (const Relation& relation : relations) {
    const std::string head = "Relation " + std::to_string(++n) + " - ";
    // Takes a copy of the whole entry, its function included, because the array of relations is
    // gone once this builder returns.
    columns.push_back({head + "Label", [relation](const Contact& c) {
                         return relation.value(c).empty() ? "" : std::string(relation.label);
                       }});
    columns.push_back({head + "Value", relation.value});
  }
  // Tests the converted date, as the value column does, not the stored text; a date that converts
  // to nothing leaves both cells blank.
  columns.push_back({"Event 1 - Label", [](const Contact& c) {
                       return StoredDateToIso(c.anniversary, false).empty() ? "" : "Anniversary";
                     }});
  columns.push_back(
      {"Event 1 - Value", [](const Contact& c) { return StoredDateToIso(c.anniversary, false); }});
  GoogleAddresses(columns, "Website", 2, true);
  return columns;
}

// ---------------------------------------------------------------- Outlook

void OutlookAddress(std::vector<DialectColumn>& columns, const std::string& prefix,
                    std::function<PlacedAddress(const Contact&)> which) {
  // The address is looked up afresh by each of these columns, through its own copy of the
  // function. When no address fits, the street cells find no lines and come out empty.
  columns.push_back(
      {prefix + "Street", [which](const Contact& c) { return Street(which(c).parts, 0); }});
  columns.push_back(
      {prefix + "Street 2", [which](const Contact& c) { return Street(which(c).parts, 1); }});
  columns.push_back(
      {prefix + "Street 3", [which](const Contact& c) {
         // Binding the reference to a member of the returned object keeps that temporary alive
         // until the function ends. This relies on the lookup returning by value.
         const std::vector<std::string>& lines = which(c).parts.lines;
         // The third street column takes the third line and all after it, so four lines end up as
         // one, one and two.
         return lines.size() > 2 ? Joined({lines.begin() + 2, lines.end()}, "\n") : "";
       }});
  columns.push_back({prefix + "City", [which](const Contact& c) { return which(c).parts.city; }});
  columns.push_back(
      {prefix + "State", [which](const Contact& c) { return which(c).parts.region; }});
  columns.push_back(
      {prefix + "Postal Code", [which](const Contact& c) { return which(c).parts.postalCode; }});
  columns.push_back(
      {prefix + "Country/Region", [which](const Contact& c) { return which(c).parts.country; }});
}

std::vector<DialectColumn> OutlookColumns() {
  std::vector<DialectColumn> columns = {
      {"Title", [](const Contact& c) { return c.salutation; }},
      {"First Name", [](const Contact& c) { return c.firstName; }},
      {"Middle Name", [](const Contact& c) { return c.middleInitial; }},
      {"Last Name", [](const Contact& c) { return c.lastName; }},
      {"Company", [](const Contact& c) { return c.company; }},
      {"Job Title", [](const Contact& c) { return c.title; }},
  };
  // Work addresses are the business one (the second of two work addresses
  // the other one), a home address the home one.
  OutlookAddress(columns, "Business ", [](const Contact& c) { return AddressOfUse(c, Use::Work); });
  OutlookAddress(columns, "Home ", [](const Contact& c) { return AddressOfUse(c, Use::Home); });
  // Skips the first work address, which the business columns already hold, so these stay blank
  // unless both addresses are for work.
  OutlookAddress(columns, "Other ", [](const Contact& c) { return AddressOfUse(c, Use::Work, 1); });
  const std::pair<const char*, std::string Contact::*> phones[] = {
      {"Business Phone", &Contact::phone1}, {"Home Phone", &Contact::phone2},
      {"Business Fax", &Contact::fax1},     {"Home Fax", &Contact::fax2},
      {"Mobile Phone", &Contact::mobile},   {"Pager", &Contact::pager}};
  // The capture makes a named copy because C++17 does not let a lambda capture a structured
  // binding directly.
  for (const auto& [name, member] : phones)
    columns.push_back({name, [member = member](const Contact& c) { return c.*member; }});
  const char* emails[] = {"E-mail Address", "E-mail 2 Address", "E-mail 3 Address"};
  for (std::size_t i = 0; i < 3; ++i)
    columns.push_back({emails[i], [i](const Contact& c) {
                         // Each of the three columns sorts the list in the same way before taking
                         // its own position, so together they show three different entries of one
                         // order. A fourth address has no column.
                         const std::vector<KeptAddress> all =
                             PreferredFirst(KeptAddressesOf(c, "EMAIL"));
                         return i < all.size() ? all[i].value : "";
                       }});
  columns.push_back({"Web Page", [](const Contact& c) {
                       const std::vector<KeptAddress> all =
                           PreferredFirst(KeptAddressesOf(c, "URL"));
                       return all.empty() ? "" : all[0].value;
                     }});
  // Outlook's dates go through MonthDayYear, while the Google columns write the ISO form
  // unchanged.
  columns.push_back({"Birthday", [](const Contact& c) { return MonthDayYear(c.birthday); }});
  columns.push_back({"Anniversary", [](const Contact& c) { return MonthDayYear(c.anniversary); }});
  columns.push_back({"Spouse", [](const Contact& c) { return c.spouse; }});
  columns.push_back({"Referred By", [](const Contact& c) { return c.referral; }});
  columns.push_back({"Categories", [](const Contact& c) { return Joined(c.categories, ";"); }});
  columns.push_back({"Notes", [](const Contact& c) { return c.notes; }});
  return columns;
}

// Both lists are built on the first call, whichever dialect is asked for, and are not changed
// afterwards, so the returned reference stays valid. Any dialect other than Outlook gets the
// Google columns.
const std::vector<DialectColumn>& ColumnsOf(CsvDialect dialect) {
  static const std::vector<DialectColumn> google = GoogleColumns();
  static const std::vector<DialectColumn> outlook = OutlookColumns();
  return dialect == CsvDialect::Outlook ? outlook : google;
}

}  // namespace

std::vector<std::string> DialectCsvHeader(CsvDialect dialect) {
  std::vector<std::string> header;
  for (const DialectColumn& column : ColumnsOf(dialect)) header.push_back(column.name);
  return header;
}

// The cells are the plain values, with line breaks and separators left in them; quoting them for a
// CSV file is not done here.
std::vector<std::string> ContactToDialectCsvRow(const Contact& contact, CsvDialect dialect) {
  std::vector<std::string> row;
  for (const DialectColumn& column : ColumnsOf(dialect)) row.push_back(column.value(contact));
  return row;
}

}  // namespace qv
