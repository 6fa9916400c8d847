#include "exchange/contact_vcard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "exchange/content_lines.h"
#include "exchange/text_encoding.h"

namespace qv {

namespace {

// ---------------------------------------------------------------- writing

class CardWriter {
 public:
  explicit CardWriter(VcardVersion version) : v4_(version == VcardVersion::V4) {}

  bool V4() const { return v4_; }
  void Line(std::string_view head, std::string_view escapedValue) {
    line_.assign(head);
    line_ += ':';
    line_.append(escapedValue);
    AppendFoldedLine(out_, line_);
  }
  // A value escaped as it goes in: the characters in `escaped` and line ends.
  void Escaped(std::string_view head, std::string_view value, std::string_view escaped) {
    line_.assign(head);
    line_ += ':';
    AppendEscaped(line_, value, escaped);
    AppendFoldedLine(out_, line_);
  }
  // A text property, left out when empty.
  void Text(std::string_view head, std::string_view value) {
    if (!value.empty()) Escaped(head, value, kTextEscapes);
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
  std::string line_;  // the line being written, reused
};

std::string AddressValue(const AddressParts& address) {
  std::string street;
  for (const std::string& line : address.lines) street += (street.empty() ? "" : "\n") + line;
  return JoinEscaped(
      {"", "", street, address.city, address.region, address.postalCode, address.country}, ';');
}

// The types of both addresses come from the second address's kind; an
// empty address is not written.
void WriteAddresses(CardWriter& card, const Contact& contact) {
  const char kind =
      contact.secondKind == "H" || contact.secondKind == "W" || contact.secondKind == "2"
          ? contact.secondKind[0]
          : 0;
  const AddressUses uses = AddressUsesOf(kind);
  const AddressParts main = MainAddressOf(contact);
  const AddressParts second = SecondAddressOf(contact);
  const auto type = [](Use use) { return use == Use::Home ? "home" : "work"; };
  if (!main.Empty()) card.Line("ADR" + card.Types(type(uses.main), true), AddressValue(main));
  if (!second.Empty()) {
    std::string head = "ADR" + card.Types(type(uses.second), false);
    if (kind != 0) head += ";X-QV-KIND=" + std::string(1, kind);
    card.Line(head, AddressValue(second));
  }
}

std::string PhoneTypes(const PhoneField& field) {
  switch (field.kind) {
    case PhoneKind::Mobile: return "cell";
    case PhoneKind::Pager: return "pager";
    case PhoneKind::Fax: return field.use == Use::Home ? "home,fax" : "work,fax";
    case PhoneKind::Voice: break;
  }
  return field.use == Use::Home ? "home,voice" : "work,voice";
}

// "+1-555-0100;EXT=102": a global number with parameters, as a tel: address
// carries it (read from one, its parameters in capitals like the rest of
// the field).
bool IsTelAddress(std::string_view number) {
  const std::size_t semicolon = number.find(';');
  if (number.size() < 2 || number[0] != '+' || semicolon == std::string_view::npos) return false;
  for (char c : number.substr(1, semicolon - 1))
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '(' &&
        c != ')')
      return false;
  // Parameters "name=value" of the characters a tel: address allows.
  const auto allowed = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("-._~!$&'()*+:@/%").find(c) != std::string_view::npos;
  };
  std::size_t start = semicolon + 1;
  while (start <= number.size()) {
    std::size_t end = number.find(';', start);
    if (end == std::string_view::npos) end = number.size();
    const std::string_view parameter = number.substr(start, end - start);
    const std::size_t equals = parameter.find('=');
    if (equals == 0 || equals == std::string_view::npos || equals + 1 == parameter.size() ||
        !std::all_of(parameter.begin(), parameter.begin() + static_cast<long>(equals), allowed) ||
        !std::all_of(parameter.begin() + static_cast<long>(equals) + 1, parameter.end(), allowed))
      return false;
    start = end + 1;
  }
  return true;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// A number is no text list: only the backslash (both versions) and, in 4.0
// text, the comma are escaped.  4.0 writes a tel: address as one.
void WritePhones(CardWriter& card, const Contact& contact) {
  for (const PhoneField& field : PhoneFields()) {
    const std::string& number = contact.*field.member;
    if (number.empty()) continue;
    const std::string types = card.Types(PhoneTypes(field), false);
    if (!card.V4()) {
      card.Escaped("TEL" + types, number, "\\");
    } else if (IsTelAddress(number)) {
      const std::size_t semicolon = number.find(';');
      card.Line("TEL;VALUE=uri" + types,
                "tel:" + number.substr(0, semicolon) + LowerAscii(number.substr(semicolon)));
    } else {
      card.Escaped("TEL;VALUE=text" + types, number, "\\,");
    }
  }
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

// Anniversaries and spouses in the properties address books use for them.
bool IsAnniversaryProperty(const std::string& name) {
  return name == "ANNIVERSARY" || name == "X-ANNIVERSARY" || name == "X-MS-ANNIVERSARY" ||
         name == "X-EVOLUTION-ANNIVERSARY" || name == "X-KADDRESSBOOK-X-ANNIVERSARY";
}
bool IsSpouseProperty(const std::string& name) {
  return name == "X-SPOUSE" || name == "X-MS-SPOUSE" || name == "X-EVOLUTION-SPOUSE" ||
         name == "X-KADDRESSBOOK-X-SPOUSENAME";
}

// "_$!<Anniversary>!$_" (a label some address books give a grouped date or
// name) -> "anniversary"; a label of the user's own stays as it is.
std::string LabelWord(std::string_view label) {
  label = TrimBlanks(label);
  if (label.size() > 8 && label.substr(0, 4) == "_$!<" && label.substr(label.size() - 4) == ">!$_")
    label = label.substr(4, label.size() - 8);
  std::string word(label);
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return word;
}

// The prefix of this program's own UIDs (see ContactUid).
constexpr std::string_view kOwnUidPrefix = "urn:uuid:6f0b9c1e-3d2a-4c5b-8e7f-";

class CardReader {
 public:
  CardReader(const VcardCard& card, CardNotes& notes) : card_(card), notes_(notes) {
    contact_.source = "line " + std::to_string(card.line);
  }

  Contact Read() {
    notes_.binaryValues += card_.binaryValuesSkipped;
    for (const std::string& name : card_.binaryProperties) ++noField_[name + " (binary)"];
    for (const VcardProblem& problem : card_.problems) Note(problem.line, problem.message);
    FindLabels();
    for (const VcardProperty& property : card_.properties) Take(property);
    for (const auto& [group, label] : labels_)
      if (!labelsUsed_.count(group)) ++noField_["X-ABLABEL"];
    const PlacementNote note = [this](int line, const std::string& message) {
      Note(line, message);
    };
    PlacePhones(contact_, phones_, note);
    PlaceAddresses(contact_, addresses_, note);
    if (!hasNameParts_ && !formattedName_.empty() && formattedName_ != contact_.company)
      SplitFullName(contact_, formattedName_);
    // Kept for messages; the stored full name is composed from the parts.
    contact_.fullName = formattedName_;
    ReportNotes();
    return std::move(contact_);
  }

 private:
  void Note(int line, const std::string& message) { pending_.emplace_back(line, message); }
  void Note(const VcardProperty& property, const std::string& message) {
    Note(property.line, message);
  }
  void NoField(const VcardProperty& property) {
    ++noField_[property.name];
    ++notes_.unknownProperties[property.name];
  }

  // Every message names the card by its line and the contact's name; what
  // had no field at all is gathered in one message of the card.
  void ReportNotes() {
    std::string name = contact_.DisplayName();
    if (name.empty()) name = "no name";
    for (const auto& [line, message] : pending_)
      notes_.messages.push_back("line " + std::to_string(line) + " (" + name + "): " + message);
    if (noField_.empty()) return;
    std::string list;
    for (const auto& [property, count] : noField_)
      list += (list.empty() ? "" : ", ") + property +
              (count > 1 ? " (" + std::to_string(count) + ")" : "");
    notes_.messages.push_back("line " + std::to_string(card_.line) + " (" + name +
                              "): no field for " + list + "; left out");
  }

  // The labels of grouped properties, by group.
  void FindLabels() {
    for (const VcardProperty& property : card_.properties)
      if (property.name == "X-ABLABEL" && !property.group.empty())
        labels_[property.group] = LabelWord(UnescapeText(property.value));
  }
  std::string LabelOf(const VcardProperty& property) const {
    const auto found = labels_.find(property.group);
    return found == labels_.end() ? "" : found->second;
  }

  void Take(const VcardProperty& property) {
    const std::string& name = property.name;
    if (name == "BEGIN" || name == "END" || name == "VERSION" || name == "PRODID" ||
        name == "REV" || name == "KIND") {
      return;
    }
    if (name == "UID") {
      if (UnescapeText(property.value).rfind(kOwnUidPrefix, 0) != 0) NoField(property);
      return;
    }
    if (name == "N") return TakeName(property);
    if (name == "FN") {
      formattedName_ = Unescaped(property);
      return;
    }
    if (name == "ORG") return TakeOrganization(property);
    if (name == "TITLE") return Single(property, contact_.title);
    if (name == "NICKNAME") return Single(property, contact_.aka);
    if (name == "TEL") return TakePhone(property);
    if (name == "ADR") return TakeAddress(property);
    if (name == "BDAY") return TakeDate(property, contact_.birthday);
    if (IsAnniversaryProperty(name)) return TakeDate(property, contact_.anniversary);
    if (IsSpouseProperty(name)) return Single(property, contact_.spouse);
    if (name == "X-ABDATE" || name == "X-ABRELATEDNAMES") return TakeLabelled(property);
    if (name == "X-ABLABEL") return;  // read with the property of its group
    if (name == "X-QV-MARRIED") return Single(property, contact_.maritalStatus);
    if (name == "RELATED" || name == "X-QV-ASSOCIATE") return TakeRelation(property);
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
    NoField(property);
  }

  void SingleValue(const VcardProperty& property, const std::string& value, std::string& field) {
    if (value.empty()) return;
    if (!field.empty() && field != value) {
      Note(property, property.name + " \"" + value + "\": the field is taken; left out");
      return;
    }
    field = value;
  }
  void Single(const VcardProperty& property, std::string& field) {
    SingleValue(property, Unescaped(property), field);
  }

  void TakeOrganization(const VcardProperty& property) {
    const std::vector<std::string> parts = Components(property, ';');
    SingleValue(property, Component(parts, 0), contact_.company);
    for (std::size_t i = 1; i < parts.size(); ++i)
      if (!parts[i].empty()) Note(property, "ORG unit \"" + parts[i] + "\" has no field; left out");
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
    if (number.rfind("tel:", 0) == 0) {
      // A tel: address: its parameters ("ext=102") mean the same in any
      // case, and are kept in the field's capitals.
      number.erase(0, 4);
      if (const std::size_t semicolon = number.find(';'); semicolon != std::string::npos)
        number = number.substr(0, semicolon) + UpperAscii(number.substr(semicolon));
    }
    if (number.empty()) return;
    if (const int associate = GroupAssociate(property)) {
      std::string& field = property.HasType("fax") ? contact_.associates[associate - 1].fax
                                                   : contact_.associates[associate - 1].phone;
      if (field.empty()) {
        field = number;
        return;
      }
    }
    TypedPhone phone;
    phone.number = number;
    phone.line = property.line;
    if (property.HasType("fax"))
      phone.kind = PhoneKind::Fax;
    else if (property.HasType("cell") || property.HasType("mobile"))
      phone.kind = PhoneKind::Mobile;
    else if (property.HasType("pager"))
      phone.kind = PhoneKind::Pager;
    phone.use = property.HasType("home")   ? Use::Home
                : property.HasType("work") ? Use::Work
                                           : Use::Unstated;
    phones_.push_back(std::move(phone));
  }

  void TakeDate(const VcardProperty& property, std::string& field) {
    const std::string value = Unescaped(property);
    const std::optional<std::string> stored = ParseExchangeDate(value);
    if (!stored) {
      Note(property, property.name + " \"" + value + "\" is not a date; left out");
      return;
    }
    if (!field.empty() && !stored->empty() && field != *stored) {
      Note(property, property.name + " \"" + value + "\": the field is taken; left out");
      return;
    }
    if (!stored->empty()) field = *stored;
  }

  // A date or a name of a group that its label says what it is.
  void TakeLabelled(const VcardProperty& property) {
    const std::string label = LabelOf(property);
    const bool date = property.name == "X-ABDATE";
    if (date && label == "anniversary") {
      labelsUsed_.insert(property.group);
      return TakeDate(property, contact_.anniversary);
    }
    if (!date && (label == "spouse" || label == "partner")) {
      labelsUsed_.insert(property.group);
      return Single(property, contact_.spouse);
    }
    if (!date && (label == "assistant" || label == "manager")) {
      labelsUsed_.insert(property.group);
      return TakeAssociate(property, Unescaped(property));
    }
    NoField(property);
  }

  void TakeAssociate(const VcardProperty& property, const std::string& value) {
    for (Associate& associate : contact_.associates) {
      if (associate.name.empty()) {
        associate.name = value;
        return;
      }
    }
    Note(property, "associate \"" + value + "\": all three associates are taken; left out");
  }

  void TakeRelation(const VcardProperty& property) {
    const VcardParameter* valueType = property.Parameter("VALUE");
    const bool text =
        property.name != "RELATED" || (valueType != nullptr && !valueType->values.empty() &&
                                       EqualsIgnoringCase(valueType->values[0], "text"));
    const std::string value = Unescaped(property);
    if (value.empty()) return;
    if (!text && value.find(':') != std::string::npos) {
      ++noField_["RELATED (a link)"];
      ++notes_.unknownProperties["RELATED (a link)"];
      return;
    }
    if (const int associate = GroupAssociate(property))
      return Single(property, contact_.associates[associate - 1].name);
    if (property.HasType("spouse")) return Single(property, contact_.spouse);
    if (property.group == "referral") return Single(property, contact_.referral);
    if (property.HasType("co-worker") || property.HasType("colleague"))
      return TakeAssociate(property, value);
    NoField(property);
  }

  void TakeAssociateDetail(const VcardProperty& property) {
    const int associate = GroupAssociate(property);
    if (associate == 0) return NoField(property);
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

  void TakeAddress(const VcardProperty& property) {
    const std::vector<std::string> parts = Components(property, ';');
    TypedAddress address;
    address.line = property.line;
    address.preferred = Preferred(property);
    address.use = property.HasType("home")   ? Use::Home
                  : property.HasType("work") ? Use::Work
                                             : Use::Unstated;
    if (const VcardParameter* kind = property.Parameter("X-QV-KIND");
        kind != nullptr && !kind->values.empty()) {
      const std::string value = UpperAscii(kind->values[0]);
      if (value == "H" || value == "W" || value == "2") address.ownKind = value[0];
    }
    if (!Component(parts, 0).empty()) address.parts.lines.push_back("PO Box " + parts[0]);
    for (std::size_t i : {1u, 2u}) {
      std::string part = Component(parts, i);
      std::size_t start = 0;
      while (start <= part.size()) {
        std::size_t end = part.find('\n', start);
        if (end == std::string::npos) end = part.size();
        const std::string_view line = TrimBlanks(std::string_view(part).substr(start, end - start));
        if (!line.empty()) address.parts.lines.emplace_back(line);
        start = end + 1;
      }
    }
    address.parts.city = Component(parts, 3);
    address.parts.region = Component(parts, 4);
    address.parts.postalCode = Component(parts, 5);
    address.parts.country = Component(parts, 6);
    addresses_.push_back(std::move(address));
  }

  const VcardCard& card_;
  CardNotes& notes_;
  Contact contact_;
  bool hasNameParts_ = false;
  std::string formattedName_;
  std::vector<TypedPhone> phones_;
  std::vector<TypedAddress> addresses_;
  std::map<std::string, std::string> labels_;
  std::set<std::string> labelsUsed_;
  std::map<std::string, int> noField_;
  std::vector<std::pair<int, std::string>> pending_;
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
  card.Escaped("FN", contact.fullName.empty() ? contact.company : contact.fullName, kTextEscapes);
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
