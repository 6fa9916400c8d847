// Contacts with every field the formats carry filled, for the round trips.
#pragma once

#include "exchange/contact.h"

namespace qv::testing {

// Every field set, with text that needs escaping and characters beyond
// ASCII that CP437 has.
inline Contact FullContact() {
  Contact c;
  c.number = 42;
  c.company = "Müller, Söhne; Partner";
  c.salutation = "Dr.";
  c.firstName = "Jürgen";
  c.middleInitial = "Q";
  c.lastName = "Ångström";
  c.fullName = "Dr. Jürgen Q. Ångström";
  // The literal holds a single backslash, which a writer must double and a reader must halve
  // again.
  c.aka = "Jü\\rgen";
  c.title = "Chief Engineer";
  c.phone1 = "+49 30 1234";
  c.phone2 = "+49 30 5678";
  c.fax1 = "+49 30 1239";
  c.fax2 = "+49 30 5679";
  c.address1 = "Hauptstraße 5";
  c.address2 = "Hinterhaus";
  c.address3 = "3. Stock";
  c.city = "Berlin";
  c.state = "Berlin";
  c.zip = "10115";
  c.country = "Germany";
  // Month and day without a year. 29 February exists only in leap years, so a check against an
  // ordinary year would lose it.
  c.birthday = "0229";
  c.maritalStatus = "Y";
  c.anniversary = "06181995";
  c.spouse = "Maria";
  // The empty line and the two leading blanks are there because unfolding and trimming could
  // easily eat them.
  c.notes = "First line, with a comma; and a semicolon\n\n  indented after an empty line\nlast";
  c.secondKind = "H";
  c.address12 = "Seeweg 1";
  c.address22 = "";
  c.address32 = "";
  c.city2 = "Potsdam";
  c.state2 = "Brandenburg";
  c.zip2 = "14467";
  c.mobile = "+49 170 5555";
  c.pager = "+49 160 1111";
  c.referral = "Karl Klein";
  c.otherNotes = "Speaks French";
  c.associates[0] = {"Anna Alt", "Assistant", "+49 30 1", "+49 30 2"};
  // Gaps between filled parts: an empty part must keep its place, or the telephone number would
  // come back as the title.
  c.associates[1] = {"Bernd Bau", "", "+49 30 3", ""};
  c.associates[2] = {"Clara Cie", "Lawyer", "", "+49 30 4"};
  // The comma inside "Golf, Tennis" must not split it into two categories.
  c.categories = {"Customers", "Golf, Tennis", "VIP"};
  c.subject5 = "Project Ω";
  c.notes5 = "Notes of screen 5\nsecond line";
  c.subject6 = "Family";
  c.notes6 = "Notes of screen 6";
  return c;
}

}  // namespace qv::testing
