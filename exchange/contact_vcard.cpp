#include "exchange/contact_vcard.h"

#include <algorithm>
#include <cstdio>

#include "exchange/content_lines.h"
#include "exchange/text_encoding.h"

namespace qv {

namespace {

// ---------------------------------------------------------------- writing

class CardWriter {
 public:
  explicit CardWriter(VcardVersion version) : v4_(version == VcardVersion::V4) {}

  bool V4() const { return v4_; }
  void Line(const std::string& head, const std::string& escapedValue) {
    AppendFoldedLine(out_, head + ":" + escapedValue);
  }
  // A text property, left out when empty.
  void Text(const std::string& head, const std::string& value) {
    if (!value.empty()) Line(head, EscapeText(value));
  }
  // TYPE values, and the preference the way each version writes it.
  std::string Types(const std::string& types, bool preferred) const {
    if (!preferred) return ";TYPE=" + types;
    return v4_ ? ";TYPE=" + types + ";PREF=1" : ";TYPE=" + types + ",pref";
  }
  std::string Take() { return std::move(out_); }

 private:
  bool v4_;
  std::string out_;
};

std::string AddressValue(const AddressParts& address) {
  std::string street;
  for (const std::string& line : address.lines) street += (street.empty() ? "" : "\n") + line;
  return JoinEscaped(
      {"", "", street, address.city, address.region, address.postalCode, address.country}, ';');
}

// Which address is home and which work, from the second address's kind.
void WriteAddresses(CardWriter& card, const Contact& contact) {
  const char kind = contact.secondKind.empty() ? ' ' : contact.secondKind[0];
  const AddressParts main = MainAddressOf(contact);
  const AddressParts second = SecondAddressOf(contact);
  const std::string mainType = kind == 'W' ? "home" : "work";
  const std::string secondType = kind == 'H' ? "home" : "work";
  if (!main.Empty()) card.Line("ADR" + card.Types(mainType, true), AddressValue(main));
  if (!second.Empty() || kind != ' ') {
    std::string head = "ADR" + card.Types(secondType, false);
    if (kind != ' ') head += ";X-QV-KIND=" + std::string(1, kind);
    card.Line(head, AddressValue(second));
  }
}

void WritePhones(CardWriter& card, const Contact& contact) {
  struct Phone {
    const std::string& number;
    const char* types;
    bool preferred;
  };
  const Phone phones[] = {
      {contact.phone1, "work,voice", true}, {contact.phone2, "voice", false},
      {contact.fax1, "work,fax", false},    {contact.fax2, "fax", false},
      {contact.mobile, "cell", false},      {contact.pager, "pager", false},
  };
  for (const Phone& phone : phones)
    // 4.0 takes a telephone as a tel: URI unless the value says it is text.
    if (!phone.number.empty())
      card.Line(std::string(card.V4() ? "TEL;VALUE=text" : "TEL") +
                    card.Types(phone.types, phone.preferred),
                EscapeText(phone.number));
}

void WriteRelations(CardWriter& card, const Contact& contact) {
  if (card.V4()) {
    card.Text("RELATED;TYPE=spouse;VALUE=text", contact.spouse);
    card.Text("referral.RELATED;TYPE=contact;VALUE=text", contact.referral);
  } else {
    card.Text("X-SPOUSE", contact.spouse);
    card.Text("X-QV-REFERRAL", contact.referral);
  }
  for (int i = 0; i < 3; ++i) {
    const Associate& associate = contact.associates[i];
    const std::string group = "assoc" + std::to_string(i + 1) + ".";
    card.Text(group + (card.V4() ? "RELATED;TYPE=co-worker;VALUE=text" : "X-QV-ASSOCIATE"),
              associate.name);
    card.Text(group + "X-QV-TITLE", associate.title);
    card.Text(group + "X-QV-PHONE", associate.phone);
    card.Text(group + "X-QV-FAX", associate.fax);
  }
}

void WriteNotes(CardWriter& card, const Contact& contact) {
  card.Text("NOTE", contact.notes);
  card.Text("NOTE;X-QV-SCREEN=2", contact.otherNotes);
  card.Text("NOTE;X-QV-SCREEN=5", contact.notes5);
  card.Text("X-QV-SUBJECT5", contact.subject5);
  card.Text("NOTE;X-QV-SCREEN=6", contact.notes6);
  card.Text("X-QV-SUBJECT6", contact.subject6);
}

// ---------------------------------------------------------------- reading

std::string Unescaped(const VcardProperty& property) {
  return std::string(TrimBlanks(UnescapeText(property.value)));
}

std::vector<std::string> Components(const VcardProperty& property, char separator) {
  std::vector<std::string> parts = SplitEscaped(property.value, separator);
  for (std::string& part : parts) part = std::string(TrimBlanks(part));
  return parts;
}

std::string Component(const std::vector<std::string>& parts, std::size_t i) {
  return i < parts.size() ? parts[i] : "";
}

bool Preferred(const VcardProperty& property) {
  return property.Parameter("PREF") != nullptr || property.HasType("pref");
}

int GroupAssociate(const VcardProperty& property) {
  if (property.group.size() == 6 && property.group.rfind("assoc", 0) == 0) {
    const char n = property.group[5];
    if (n >= '1' && n <= '3') return n - '0';
  }
  return 0;
}

class CardReader {
 public:
  CardReader(const VcardCard& card, CardNotes& notes) : card_(card), notes_(notes) {
    contact_.source = "line " + std::to_string(card.line);
  }

  Contact Read() {
    notes_.binaryValues += card_.binaryValuesSkipped;
    std::vector<const VcardProperty*> addresses;
    for (const VcardProperty& property : card_.properties) {
      if (property.name == "ADR") {
        addresses.push_back(&property);
        continue;
      }
      Take(property);
    }
    PlaceAddresses(addresses);
    if (!hasNameParts_ && !formattedName_.empty() && formattedName_ != contact_.company)
      SplitFullName(contact_, formattedName_);
    // Kept for messages; the stored full name is composed from the parts.
    contact_.fullName = formattedName_;
    return std::move(contact_);
  }

 private:
  void Note(const VcardProperty& property, const std::string& message) {
    notes_.messages.push_back("line " + std::to_string(property.line) + ": " + message);
  }

  void Take(const VcardProperty& property) {
    const std::string& name = property.name;
    if (name == "BEGIN" || name == "END" || name == "VERSION" || name == "PRODID" ||
        name == "UID" || name == "REV" || name == "KIND") {
      return;
    }
    if (name == "N") return TakeName(property);
    if (name == "FN") {
      formattedName_ = Unescaped(property);
      return;
    }
    if (name == "ORG") {
      const std::vector<std::string> parts = Components(property, ';');
      contact_.company = Component(parts, 0);
      for (std::size_t i = 1; i < parts.size(); ++i)
        if (!parts[i].empty())
          Note(property, "ORG unit \"" + parts[i] + "\" has no field; left out");
      return;
    }
    if (name == "TITLE") return Single(property, contact_.title);
    if (name == "NICKNAME") return Single(property, contact_.aka);
    if (name == "TEL") return TakePhone(property);
    if (name == "BDAY") return TakeDate(property, contact_.birthday);
    if (name == "ANNIVERSARY" || name == "X-ANNIVERSARY")
      return TakeDate(property, contact_.anniversary);
    if (name == "X-QV-MARRIED") return Single(property, contact_.maritalStatus);
    if (name == "RELATED" || name == "X-QV-ASSOCIATE") return TakeRelation(property);
    if (name == "X-SPOUSE") return Single(property, contact_.spouse);
    if (name == "X-QV-REFERRAL") return Single(property, contact_.referral);
    if (name == "X-QV-TITLE" || name == "X-QV-PHONE" || name == "X-QV-FAX")
      return TakeAssociateDetail(property);
    if (name == "CATEGORIES") {
      for (const std::string& category : Components(property, ',')) AddCategory(contact_, category);
      return;
    }
    if (name == "NOTE") return TakeNote(property);
    if (name == "X-QV-SUBJECT5") return Single(property, contact_.subject5);
    if (name == "X-QV-SUBJECT6") return Single(property, contact_.subject6);
    ++notes_.unknownProperties[name];
  }

  void Single(const VcardProperty& property, std::string& field) {
    const std::string value = Unescaped(property);
    if (value.empty()) return;
    if (!field.empty() && field != value) {
      Note(property, property.name + " \"" + value + "\": the field is taken; left out");
      return;
    }
    field = value;
  }

  void TakeName(const VcardProperty& property) {
    const std::vector<std::string> parts = Components(property, ';');
    contact_.lastName = Component(parts, 0);
    contact_.firstName = Component(parts, 1);
    contact_.middleInitial = Component(parts, 2);
    contact_.salutation = Component(parts, 3);
    if (!Component(parts, 4).empty())
      Note(property, "name suffix \"" + parts[4] + "\" has no field; left out");
    for (std::size_t i = 0; i < 4; ++i)
      if (!Component(parts, i).empty()) hasNameParts_ = true;
  }

  void TakePhone(const VcardProperty& property) {
    std::string number = Unescaped(property);
    if (number.rfind("tel:", 0) == 0) number.erase(0, 4);
    if (number.empty()) return;
    if (const int associate = GroupAssociate(property)) {
      std::string& field = property.HasType("fax") ? contact_.associates[associate - 1].fax
                                                   : contact_.associates[associate - 1].phone;
      if (field.empty()) {
        field = number;
        return;
      }
    }
    PhoneKind kind = PhoneKind::Voice;
    if (property.HasType("fax"))
      kind = PhoneKind::Fax;
    else if (property.HasType("cell") || property.HasType("mobile"))
      kind = PhoneKind::Mobile;
    else if (property.HasType("pager"))
      kind = PhoneKind::Pager;
    if (!PlacePhone(contact_, number, kind))
      Note(property, "telephone " + number + ": no free field; left out");
  }

  void TakeDate(const VcardProperty& property, std::string& field) {
    const std::string value = Unescaped(property);
    const std::optional<std::string> stored = ParseExchangeDate(value);
    if (!stored) {
      Note(property, property.name + " \"" + value + "\" is not a date; left out");
      return;
    }
    field = *stored;
  }

  void TakeRelation(const VcardProperty& property) {
    const VcardParameter* valueType = property.Parameter("VALUE");
    const bool text =
        property.name != "RELATED" || (valueType != nullptr && !valueType->values.empty() &&
                                       EqualsIgnoringCase(valueType->values[0], "text"));
    const std::string value = Unescaped(property);
    if (value.empty()) return;
    if (!text && value.find(':') != std::string::npos) {
      ++notes_.unknownProperties["RELATED (a link)"];
      return;
    }
    if (const int associate = GroupAssociate(property))
      return Single(property, contact_.associates[associate - 1].name);
    if (property.HasType("spouse")) return Single(property, contact_.spouse);
    if (property.group == "referral") return Single(property, contact_.referral);
    if (property.HasType("co-worker") || property.HasType("colleague")) {
      for (Associate& associate : contact_.associates) {
        if (associate.name.empty()) {
          associate.name = value;
          return;
        }
      }
      Note(property, "associate \"" + value + "\": all three associates are taken; left out");
      return;
    }
    ++notes_.unknownProperties["RELATED"];
  }

  void TakeAssociateDetail(const VcardProperty& property) {
    const int associate = GroupAssociate(property);
    if (associate == 0) {
      ++notes_.unknownProperties[property.name];
      return;
    }
    Associate& who = contact_.associates[associate - 1];
    if (property.name == "X-QV-TITLE") return Single(property, who.title);
    if (property.name == "X-QV-PHONE") return Single(property, who.phone);
    return Single(property, who.fax);
  }

  void TakeNote(const VcardProperty& property) {
    const std::string value = UnescapeText(property.value);
    const VcardParameter* screen = property.Parameter("X-QV-SCREEN");
    const std::string which = screen != nullptr && !screen->values.empty() ? screen->values[0] : "";
    if (which == "2") return Single(property, contact_.otherNotes);
    if (which == "5") return Single(property, contact_.notes5);
    if (which == "6") return Single(property, contact_.notes6);
    if (TrimBlanks(value).empty()) return;
    // Notes of other programs: all of them on screen 1, a blank line
    // between.
    if (!contact_.notes.empty()) contact_.notes += "\n\n";
    contact_.notes += value;
  }

  static char KindOf(const VcardProperty& property) {
    if (const VcardParameter* kind = property.Parameter("X-QV-KIND");
        kind != nullptr && !kind->values.empty()) {
      const std::string value = UpperAscii(kind->values[0]);
      if (value == "H" || value == "W" || value == "2") return value[0];
    }
    return property.HasType("home") ? 'H' : 'W';
  }

  // The preferred address (else the first one) is the main address; the one
  // marked as the second address (else the next one) is the second.
  void PlaceAddresses(std::vector<const VcardProperty*> addresses) {
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const VcardProperty* a, const VcardProperty* b) {
                       const bool aSecond = a->Parameter("X-QV-KIND") != nullptr,
                                  bSecond = b->Parameter("X-QV-KIND") != nullptr;
                       if (aSecond != bSecond) return bSecond;
                       return Preferred(*a) && !Preferred(*b);
                     });
    for (const VcardProperty* property : addresses) {
      const std::vector<std::string> parts = Components(*property, ';');
      AddressParts address;
      if (!Component(parts, 0).empty()) address.lines.push_back("PO Box " + parts[0]);
      for (std::size_t i : {1u, 2u}) {
        std::string part = Component(parts, i);
        std::size_t start = 0;
        while (start <= part.size()) {
          std::size_t end = part.find('\n', start);
          if (end == std::string::npos) end = part.size();
          const std::string_view line =
              TrimBlanks(std::string_view(part).substr(start, end - start));
          if (!line.empty()) address.lines.emplace_back(line);
          start = end + 1;
        }
      }
      address.city = Component(parts, 3);
      address.region = Component(parts, 4);
      address.postalCode = Component(parts, 5);
      address.country = Component(parts, 6);
      const bool markedSecond = property->Parameter("X-QV-KIND") != nullptr;
      if (address.Empty() && !markedSecond) continue;
      if (!markedSecond && PlaceMainAddress(contact_, address)) continue;
      if (PlaceSecondAddress(contact_, address, KindOf(*property))) continue;
      Note(*property, "a third address has no place; left out");
    }
  }

  const VcardCard& card_;
  CardNotes& notes_;
  Contact contact_;
  bool hasNameParts_ = false;
  std::string formattedName_;
};

}  // namespace

std::string ContactUid(long number) {
  char text[64];
  std::snprintf(text, sizeof text, "urn:uuid:6f0b9c1e-3d2a-4c5b-8e7f-%012ld", number);
  return text;
}

std::string ContactToVcard(const Contact& contact, VcardVersion version) {
  CardWriter card(version);
  card.Line("BEGIN", "VCARD");
  card.Line("VERSION", version == VcardVersion::V4 ? "4.0" : "3.0");
  card.Line("PRODID", "-//Quorvantel//qvio//EN");
  card.Line("UID", ContactUid(contact.number));
  card.Line("FN", EscapeText(contact.fullName.empty() ? contact.company : contact.fullName));
  card.Line("N", JoinEscaped({contact.lastName, contact.firstName, contact.middleInitial,
                              contact.salutation, ""},
                             ';'));
  card.Text("NICKNAME", contact.aka);
  card.Text("ORG", contact.company);
  card.Text("TITLE", contact.title);
  WritePhones(card, contact);
  WriteAddresses(card, contact);
  const bool v4 = version == VcardVersion::V4;
  if (const std::string birthday = StoredDateToIso(contact.birthday, v4); !birthday.empty())
    card.Line("BDAY", birthday);
  if (const std::string married = StoredDateToIso(contact.anniversary, v4); !married.empty())
    card.Line(v4 ? "ANNIVERSARY" : "X-ANNIVERSARY", married);
  card.Text("X-QV-MARRIED", contact.maritalStatus);
  WriteRelations(card, contact);
  if (!contact.categories.empty()) card.Line("CATEGORIES", JoinEscaped(contact.categories, ','));
  WriteNotes(card, contact);
  card.Line("END", "VCARD");
  return card.Take();
}

Contact CardToContact(const VcardCard& card, CardNotes& notes) {
  return CardReader(card, notes).Read();
}

}  // namespace qv
