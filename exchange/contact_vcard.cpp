#include "exchange/contact_vcard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "exchange/content_lines.h"
#include "exchange/text_encoding.h"
#include "records/text_forms.h"

namespace qv {

namespace {

// ---------------------------------------------------------------- writing

class CardWriter {
 public:
  // With `lines`, each line goes there whole instead of into the card's
  // text (to compare what cards write).
  explicit CardWriter(VcardVersion version, std::set<std::string>* lines = nullptr)
      : v4_(version == VcardVersion::V4), lines_(lines) {}

  bool V4() const { return v4_; }
  void Line(std::string_view head, std::string_view escapedValue) {
    line_.assign(head);
    line_ += ':';
    line_.append(escapedValue);
    Put();
  }
  // A value escaped as it goes in: the characters in `escaped` and line ends.
  void Escaped(std::string_view head, std::string_view value, std::string_view escaped) {
    line_.assign(head);
    line_ += ':';
    AppendEscaped(line_, value, escaped);
    Put();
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
  void Put() {
    if (lines_ != nullptr)
      lines_->insert(line_);
    else
      AppendFoldedLine(out_, line_);
  }

  bool v4_;
  std::set<std::string>* lines_;
  std::string out_;
  std::string line_;  // the line being written, reused
};

// The fields the originals that still stand speak for: the card's own
// properties are written for them, not the fields'.
class Covered {
 public:
  explicit Covered(const Contact& contact) {
    for (const Contact::Kept& kept : contact.kept)
      if (OriginalStands(contact, kept)) fields_.insert(kept.fields.begin(), kept.fields.end());
  }
  bool Free(FieldRef field) const {
    return fields_.empty() || fields_.find(std::string_view(field.Layout().name)) == fields_.end();
  }

 private:
  std::set<std::string, std::less<>> fields_;
};

std::string AddressValue(const AddressParts& address) {
  std::string street;
  for (const std::string& line : address.lines) {
    if (!street.empty()) street += '\n';
    street += line;
  }
  // No post office box, no extended address.
  std::string value = ";;";
  AppendEscaped(value, street, kTextEscapes);
  for (const std::string* part :
       {&address.city, &address.region, &address.postalCode, &address.country}) {
    value += ';';
    AppendEscaped(value, *part, kTextEscapes);
  }
  return value;
}

// The types of both addresses come from the second address's kind; an
// empty address is not written.
void WriteAddresses(CardWriter& card, const Contact& contact, const Covered& covered) {
  const char kind =
      contact.secondKind == "H" || contact.secondKind == "W" || contact.secondKind == "2"
          ? contact.secondKind[0]
          : 0;
  const AddressUses uses = AddressUsesOf(kind);
  const AddressParts main = MainAddressOf(contact);
  const AddressParts second = SecondAddressOf(contact);
  const auto type = [](Use use) { return use == Use::Home ? "home" : "work"; };
  if (!main.Empty() && covered.Free(contact::ADDRESS1))
    card.Line("ADR" + card.Types(type(uses.main), true), AddressValue(main));
  if (!second.Empty() && covered.Free(second_address::ADDRESS12)) {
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

// A number is no text list: only the backslash (both versions) and, in 4.0
// text, the comma are escaped.  4.0 writes a tel: address as one.
void WritePhones(CardWriter& card, const Contact& contact, const Covered& covered) {
  for (const PhoneField& field : PhoneFields()) {
    const std::string& number = contact.*field.member;
    if (number.empty() || !covered.Free(field.field)) continue;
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

void WriteRelations(CardWriter& card, const Contact& contact, const Covered& covered) {
  const auto text = [&](FieldRef field, std::string_view head, const std::string& value) {
    if (!value.empty() && covered.Free(field)) card.Text(head, value);
  };
  if (card.V4()) {
    text(contact::SPOUSES_NAME, "RELATED;TYPE=spouse;VALUE=text", contact.spouse);
    text(second_address::REFERRAL, "referral.RELATED;TYPE=contact;VALUE=text", contact.referral);
  } else {
    text(contact::SPOUSES_NAME, "X-SPOUSE", contact.spouse);
    text(second_address::REFERRAL, "X-QV-REFERRAL", contact.referral);
  }
  static const FieldRef kFields[3][4] = {{second_address::ASSOCIATE1, second_address::ASSOC1TITLE,
                                          second_address::ASSOC1PHONE, second_address::ASSOC1FAX},
                                         {second_address::ASSOCIATE2, second_address::ASSOC2TITLE,
                                          second_address::ASSOC2PHONE, second_address::ASSOC2FAX},
                                         {second_address::ASSOCIATE3, second_address::ASSOC3TITLE,
                                          second_address::ASSOC3PHONE, second_address::ASSOC3FAX}};
  for (int i = 0; i < 3; ++i) {
    const Associate& associate = contact.associates[i];
    if (associate.name.empty() && associate.title.empty() && associate.phone.empty() &&
        associate.fax.empty())
      continue;
    const std::string group = "assoc" + std::to_string(i + 1) + ".";
    text(kFields[i][0],
         group + (card.V4() ? "RELATED;TYPE=co-worker;VALUE=text" : "X-QV-ASSOCIATE"),
         associate.name);
    text(kFields[i][1], group + "X-QV-TITLE", associate.title);
    text(kFields[i][2], group + "X-QV-PHONE", associate.phone);
    text(kFields[i][3], group + "X-QV-FAX", associate.fax);
  }
}

void WriteNotes(CardWriter& card, const Contact& contact, const Covered& covered) {
  const auto text = [&](FieldRef field, std::string_view head, const std::string& value) {
    if (!value.empty() && covered.Free(field)) card.Text(head, value);
  };
  text(contact::NOTES, "NOTE", contact.notes);
  text(second_address::OTHERNOTES, "NOTE;X-QV-SCREEN=2", contact.otherNotes);
  text(notes5::NOTES_SCRN5, "NOTE;X-QV-SCREEN=5", contact.notes5);
  text(notes5::CNCRNG5, "X-QV-SUBJECT5", contact.subject5);
  text(notes6::NOTES_SCRN6, "NOTE;X-QV-SCREEN=6", contact.notes6);
  text(notes6::CNCRNG6, "X-QV-SUBJECT6", contact.subject6);
}

// ------------------------------------------------- kept properties, written

bool EqualsAny(std::string_view value, std::initializer_list<std::string_view> any) {
  for (std::string_view one : any)
    if (EqualsIgnoringCase(value, one)) return true;
  return false;
}

KeptParameter* ParameterOf(KeptProperty& property, std::string_view name) {
  for (KeptParameter& parameter : property.parameters)
    if (parameter.name == name) return &parameter;
  return nullptr;
}

void EraseParameter(KeptProperty& property, std::string_view name) {
  std::erase_if(property.parameters, [name](const KeptParameter& p) { return p.name == name; });
}

// The media type a binary value's TYPE names ("JPEG" an image/jpeg), and
// those TYPE values taken out.
std::string TakeMediaType(KeptProperty& property) {
  std::string media;
  for (KeptParameter& parameter : property.parameters) {
    if (parameter.name != "TYPE") continue;
    std::erase_if(parameter.values, [&](const std::string& value) {
      std::string lower;
      for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "jpg") lower = "jpeg";
      const bool image = EqualsAny(lower, {"jpeg", "png", "gif", "bmp", "tiff", "webp"});
      const bool sound = EqualsAny(lower, {"wave", "wav", "mp3", "ogg", "aac", "basic"});
      if (!image && !sound) return false;
      if (media.empty()) media = (image ? "image/" : "audio/") + lower;
      return true;
    });
  }
  std::erase_if(property.parameters,
                [](const KeptParameter& p) { return p.name == "TYPE" && p.values.empty(); });
  return media.empty() ? "application/octet-stream" : media;
}

// The TYPE values in one parameter, in lower case (they mean the same in
// any case), each once, pref left out (the caller says the preference).
void MergeTypes(KeptProperty& property) {
  std::vector<std::string> types;
  for (const std::string& type : property.Types())
    if (type != "pref" && std::find(types.begin(), types.end(), type) == types.end())
      types.push_back(type);
  auto first = std::find_if(property.parameters.begin(), property.parameters.end(),
                            [](const KeptParameter& p) { return p.name == "TYPE"; });
  if (first == property.parameters.end()) return;
  first->values = types;
  std::erase_if(property.parameters,
                [&](const KeptParameter& p) { return p.name == "TYPE" && &p != &*first; });
  std::erase_if(property.parameters,
                [](const KeptParameter& p) { return p.name == "TYPE" && p.values.empty(); });
}

void AddType(KeptProperty& property, const std::string& type) {
  if (KeptParameter* types = ParameterOf(property, "TYPE"))
    types->values.push_back(type);
  else
    property.parameters.push_back({"TYPE", {type}});
}

// A kept property in the version written: what the reader decoded (the
// character set, quoted-printable) is not said again; a photo's base64 is
// a data: address in 4.0 and ENCODING=b in 3.0; the preference is PREF=1
// in 4.0 and a TYPE of pref in 3.0; a tel: address is a number in 3.0.
void WriteKept(CardWriter& card, KeptProperty property) {
  EraseParameter(property, "CHARSET");
  bool binary = false;
  if (KeptParameter* encoding = ParameterOf(property, "ENCODING")) {
    binary = !encoding->values.empty() && EqualsAny(encoding->values[0], {"b", "base64"});
    if (!binary) EraseParameter(property, "ENCODING");
  }
  if (KeptParameter* type = ParameterOf(property, "VALUE");
      type != nullptr && !type->values.empty() && EqualsIgnoringCase(type->values[0], "url"))
    type->values = {"uri"};
  const bool preferred = property.Preferred();
  MergeTypes(property);
  if (card.V4()) {
    if (binary) {
      EraseParameter(property, "ENCODING");
      property.value = "data:" + TakeMediaType(property) + ";base64," + property.value;
    }
    if (preferred && ParameterOf(property, "PREF") == nullptr)
      property.parameters.push_back({"PREF", {"1"}});
    // A number of 3.0 or 2.1 is text in 4.0, which takes a telephone as a
    // tel: address unless told.
    if (property.name == "TEL" && ParameterOf(property, "VALUE") == nullptr &&
        property.value.rfind("tel:", 0) != 0)
      property.parameters.insert(property.parameters.begin(), {"VALUE", {"text"}});
  } else {
    EraseParameter(property, "PREF");
    const std::size_t base64 = property.value.find(";base64,");
    if (!binary && property.value.rfind("data:", 0) == 0 && base64 != std::string::npos) {
      std::string media = property.value.substr(5, base64 - 5);
      media = media.substr(media.find('/') + 1);
      for (char& c : media) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      property.value.erase(0, base64 + 8);
      EraseParameter(property, "VALUE");
      property.parameters.push_back({"ENCODING", {"b"}});
      AddType(property, media);
    }
    if (property.name == "TEL" && property.value.rfind("tel:", 0) == 0) {
      property.value.erase(0, 4);
      EraseParameter(property, "VALUE");
    }
    if (preferred) AddType(property, "pref");
  }
  card.Line(EntryOf(property).extra, property.value);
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
  // The number in PREF is not looked at: PREF=1 and PREF=50 count alike.
  return property.Parameter("PREF") != nullptr || property.HasType("pref");
}

int GroupAssociate(const VcardProperty& property) {
  // The length test keeps out longer names: assoc2 gives 2, while assoc4 and assoc12 give 0, which
  // means no associate.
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

// The prefix of this program's UIDs of old, made from the contact number
// (ContactUid).
constexpr std::string_view kOwnUidPrefix = "urn:uuid:6f0b9c1e-3d2a-4c5b-8e7f-";

// The fields the main and the second address fill (the second address's
// kind gives the types of both).
const std::vector<std::string> kMainAddressFields = {
    "ADDRESS1", "ADDRESS2", "ADDRESS3", "CITY", "STATE", "ZIPCODE", "COUNTRY", "ADDRESS2KIND"};
const std::vector<std::string> kSecondAddressFields = {
    "ADDRESS12", "ADDRESS22", "ADDRESS32", "CITY2", "STATE2", "ZIPCODE2", "ADDRESS2KIND"};

// A property as the contact keeps it: its line ends (a quoted-printable
// value of 2.1 may hold them) as the "\n" of the escapes.
KeptProperty KeptOf(const VcardProperty& property) {
  KeptProperty kept;
  kept.group = property.group;
  kept.name = property.name;
  for (const VcardParameter& parameter : property.parameters)
    kept.parameters.push_back({parameter.name, parameter.values});
  for (std::size_t i = 0; i < property.value.size(); ++i) {
    const char c = property.value[i];
    if (c == '\r' && i + 1 < property.value.size() && property.value[i + 1] == '\n') continue;
    if (c == '\r' || c == '\n')
      kept.value += "\\n";
    else
      kept.value += c;
  }
  return kept;
}

class CardReader {
 public:
  // Both references must stay valid while the reader lives. The notes are added to, not reset, so
  // one object can gather those of many cards.
  CardReader(const VcardCard& card, CardNotes& notes) : card_(card), notes_(notes) {
    contact_.source = "line " + std::to_string(card.line);
  }

  Contact Read() {
    for (const VcardProblem& problem : card_.problems) Note(problem.line, problem.message);
    FindLabels();
    for (const VcardProperty& property : card_.properties) Take(property);
    // Where a number or an address lands, its original comes back as the
    // card gave it, types and all: what the placement has to say is moot.
    const PlacementNote quiet = [](int, const std::string&) {};
    PlacePhones(contact_, phones_, quiet);
    for (std::size_t i = 0; i < phones_.size(); ++i)
      if (phones_[i].placedIn != nullptr)
        contact_.kept[phoneSlots_[i]].fields = {phones_[i].placedIn};
    const AddressPlacement placed = PlaceAddresses(contact_, addresses_, quiet);
    for (std::size_t i = 0; i < addresses_.size(); ++i) {
      const int line = addresses_[i].line;
      if (line == placed.mainLine)
        contact_.kept[addressSlots_[i]].fields = kMainAddressFields;
      else if (line == placed.secondLine)
        contact_.kept[addressSlots_[i]].fields = kSecondAddressFields;
    }
    if (!hasNameParts_ && !formattedName_.empty() && formattedName_ != contact_.company)
      SplitFullName(contact_, formattedName_);
    // Kept for messages; the stored full name is composed from the parts.
    contact_.fullName = formattedName_;
    // The fingerprints of what the originals filled, as read: an import
    // takes them again from what it stored.
    for (Contact::Kept& kept : contact_.kept)
      if (kept.IsOriginal()) kept.fingerprint = FieldsFingerprint(contact_, kept.fields);
    contact_.keptVersion = card_.version == "4.0" ? 4 : 3;
    ReportNotes();
    return std::move(contact_);
  }

 private:
  void Note(int line, const std::string& message) { pending_.emplace_back(line, message); }
  void Note(const VcardProperty& property, const std::string& message) {
    Note(property.line, message);
  }
  // A property with no field to hold it is kept as the card gave it (a
  // photo or other value of more than kKeptValueLimit characters is left
  // out, and said).
  void Keep(const VcardProperty& property) {
    if (property.value.size() > kKeptValueLimit) {
      Note(property, property.name + " of " +
                         std::to_string((property.value.size() + 1023) / 1024) +
                         " KiB is larger than the " + std::to_string(kKeptValueLimit / 1024) +
                         " KiB a contact keeps; left out");
      ++notes_.unknownProperties[property.name + " (too large)"];
      return;
    }
    contact_.kept.push_back({KeptOf(property), {}, ""});
  }
  // A telephone or an address is placed once all are read: it is kept in
  // the card's order now, and told the fields it fills then.
  std::size_t Slot(const VcardProperty& property) {
    contact_.kept.push_back({KeptOf(property), {}, ""});
    return contact_.kept.size() - 1;
  }
  // A property that filled these fields: its original is kept beside them.
  void Fill(const VcardProperty& property, std::vector<std::string> fields) {
    contact_.kept.push_back({KeptOf(property), std::move(fields), ""});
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
        name == "REV") {
      return;
    }
    if (name == "UID") {
      // This program's UIDs of old were made from the contact number and
      // are the same in every database: such a card gets a new one.
      const std::string uid = Unescaped(property);
      if (uid.rfind(kOwnUidPrefix, 0) != 0) contact_.uid = uid;
      return;
    }
    if (name == "N") return TakeName(property);
    if (name == "FN") {
      formattedName_ = Unescaped(property);
      return Fill(property, {Name(contact::NAME)});
    }
    if (name == "ORG") return TakeOrganization(property);
    if (name == "TITLE") return Single(property, contact_.title, contact::TITLE);
    if (name == "NICKNAME") return Single(property, contact_.aka, contact::AKA);
    if (name == "TEL") return TakePhone(property);
    if (name == "ADR") return TakeAddress(property);
    if (name == "BDAY") return TakeDate(property, contact_.birthday, contact::BIRTHDAY);
    if (IsAnniversaryProperty(name))
      return TakeDate(property, contact_.anniversary, contact::MARRIED);
    if (IsSpouseProperty(name)) return Single(property, contact_.spouse, contact::SPOUSES_NAME);
    if (name == "X-ABDATE" || name == "X-ABRELATEDNAMES") return TakeLabelled(property);
    if (name == "X-QV-MARRIED")
      return Single(property, contact_.maritalStatus, contact::MARRIEDYND);
    if (name == "RELATED" || name == "X-QV-ASSOCIATE") return TakeRelation(property);
    if (name == "X-QV-REFERRAL")
      return Single(property, contact_.referral, second_address::REFERRAL);
    if (name == "X-QV-TITLE" || name == "X-QV-PHONE" || name == "X-QV-FAX")
      return TakeAssociateDetail(property);
    if (name == "CATEGORIES") {
      for (const std::string& category : Components(property, ',')) AddCategory(contact_, category);
      return Fill(property, {Name(contact_category::CTGRY)});
    }
    if (name == "NOTE") return TakeNote(property);
    if (name == "X-QV-SUBJECT5") return Single(property, contact_.subject5, notes5::CNCRNG5);
    if (name == "X-QV-SUBJECT6") return Single(property, contact_.subject6, notes6::CNCRNG6);
    // Every other property (e-mail and web addresses, photos, labels, the
    // X- properties of other programs) is kept as it came.
    Keep(property);
  }

  static std::string Name(FieldRef field) { return field.Layout().name; }

  // The value goes into the field, or, when the field holds another one,
  // the property is kept as it came.
  void SingleValue(const VcardProperty& property, const std::string& value, std::string& field,
                   FieldRef where) {
    if (value.empty()) return Keep(property);
    if (!field.empty() && field != value) return Keep(property);
    field = value;
    Fill(property, {Name(where)});
  }
  void Single(const VcardProperty& property, std::string& field, FieldRef where) {
    SingleValue(property, Unescaped(property), field, where);
  }

  // The units of an organization have no field: the original keeps them.
  void TakeOrganization(const VcardProperty& property) {
    const std::vector<std::string> parts = Components(property, ';');
    SingleValue(property, Component(parts, 0), contact_.company, contact::COMPANY);
  }

  // Additional names past the initial, several prefixes and the suffixes
  // are the original's.
  void TakeName(const VcardProperty& property) {
    const std::vector<std::string> parts = Components(property, ';');
    contact_.lastName = Component(parts, 0);
    contact_.firstName = Component(parts, 1);
    contact_.middleInitial = Component(parts, 2);
    contact_.salutation = Component(parts, 3);
    for (std::size_t i = 0; i < 4; ++i)
      if (!Component(parts, i).empty()) hasNameParts_ = true;
    Fill(property, {Name(contact::LAST_NAME), Name(contact::FIRST_NAME),
                    Name(contact::MIDDLE_INITIAL), Name(contact::SALUTATION)});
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
    if (number.empty()) return Keep(property);
    if (const int associate = GroupAssociate(property)) {
      const bool fax = property.HasType("fax");
      std::string& field =
          fax ? contact_.associates[associate - 1].fax : contact_.associates[associate - 1].phone;
      if (field.empty()) {
        field = number;
        static const FieldRef kFaxes[] = {second_address::ASSOC1FAX, second_address::ASSOC2FAX,
                                          second_address::ASSOC3FAX};
        static const FieldRef kPhones[] = {second_address::ASSOC1PHONE, second_address::ASSOC2PHONE,
                                           second_address::ASSOC3PHONE};
        return Fill(property, {Name((fax ? kFaxes : kPhones)[associate - 1])});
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
    phoneSlots_.push_back(Slot(property));
  }

  // A value that is no date, and a date for a field already taken, is kept
  // as it came.
  void TakeDate(const VcardProperty& property, std::string& field, FieldRef where) {
    const std::optional<std::string> stored = ParseExchangeDate(Unescaped(property));
    if (!stored || stored->empty() || (!field.empty() && field != *stored)) return Keep(property);
    field = *stored;
    Fill(property, {Name(where)});
  }

  // A date or a name of a group that its label says what it is.
  void TakeLabelled(const VcardProperty& property) {
    const std::string label = LabelOf(property);
    const bool date = property.name == "X-ABDATE";
    if (date && label == "anniversary")
      return TakeDate(property, contact_.anniversary, contact::MARRIED);
    if (!date && (label == "spouse" || label == "partner"))
      return Single(property, contact_.spouse, contact::SPOUSES_NAME);
    if (!date && (label == "assistant" || label == "manager"))
      return TakeAssociate(property, Unescaped(property));
    Keep(property);
  }

  void TakeAssociate(const VcardProperty& property, const std::string& value) {
    static const FieldRef kNames[] = {second_address::ASSOCIATE1, second_address::ASSOCIATE2,
                                      second_address::ASSOCIATE3};
    for (int i = 0; i < 3; ++i) {
      if (contact_.associates[i].name.empty()) {
        contact_.associates[i].name = value;
        return Fill(property, {Name(kNames[i])});
      }
    }
    Keep(property);
  }

  void TakeRelation(const VcardProperty& property) {
    const VcardParameter* valueType = property.Parameter("VALUE");
    const bool text =
        property.name != "RELATED" || (valueType != nullptr && !valueType->values.empty() &&
                                       EqualsIgnoringCase(valueType->values[0], "text"));
    const std::string value = Unescaped(property);
    // A link to another card has no field: it is kept as it came.
    if (value.empty() || (!text && value.find(':') != std::string::npos)) return Keep(property);
    static const FieldRef kNames[] = {second_address::ASSOCIATE1, second_address::ASSOCIATE2,
                                      second_address::ASSOCIATE3};
    if (const int associate = GroupAssociate(property))
      return Single(property, contact_.associates[associate - 1].name, kNames[associate - 1]);
    if (property.HasType("spouse")) return Single(property, contact_.spouse, contact::SPOUSES_NAME);
    if (property.group == "referral")
      return Single(property, contact_.referral, second_address::REFERRAL);
    if (property.HasType("co-worker") || property.HasType("colleague"))
      return TakeAssociate(property, value);
    Keep(property);
  }

  void TakeAssociateDetail(const VcardProperty& property) {
    const int associate = GroupAssociate(property);
    if (associate == 0) return Keep(property);
    Associate& who = contact_.associates[associate - 1];
    static const FieldRef kTitles[] = {second_address::ASSOC1TITLE, second_address::ASSOC2TITLE,
                                       second_address::ASSOC3TITLE};
    static const FieldRef kPhones[] = {second_address::ASSOC1PHONE, second_address::ASSOC2PHONE,
                                       second_address::ASSOC3PHONE};
    static const FieldRef kFaxes[] = {second_address::ASSOC1FAX, second_address::ASSOC2FAX,
                                      second_address::ASSOC3FAX};
    const int i = associate - 1;
    if (property.name == "X-QV-TITLE") return Single(property, who.title, kTitles[i]);
    if (property.name == "X-QV-PHONE") return Single(property, who.phone, kPhones[i]);
    return Single(property, who.fax, kFaxes[i]);
  }

  void TakeNote(const VcardProperty& property) {
    const std::string value = UnescapeText(property.value);
    const VcardParameter* screen = property.Parameter("X-QV-SCREEN");
    const std::string which = screen != nullptr && !screen->values.empty() ? screen->values[0] : "";
    if (which == "2") return Single(property, contact_.otherNotes, second_address::OTHERNOTES);
    if (which == "5") return Single(property, contact_.notes5, notes5::NOTES_SCRN5);
    if (which == "6") return Single(property, contact_.notes6, notes6::NOTES_SCRN6);
    if (TrimBlanks(value).empty()) return Keep(property);
    // Notes of other programs: all of them on screen 1, a blank line
    // between.
    if (!contact_.notes.empty()) contact_.notes += "\n\n";
    contact_.notes += value;
    Fill(property, {Name(contact::NOTES)});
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
    addressSlots_.push_back(Slot(property));
  }

  const VcardCard& card_;
  CardNotes& notes_;
  Contact contact_;
  bool hasNameParts_ = false;
  std::string formattedName_;
  std::vector<TypedPhone> phones_;
  std::vector<std::size_t> phoneSlots_;  // where each phone is kept
  std::vector<TypedAddress> addresses_;
  std::vector<std::size_t> addressSlots_;
  std::map<std::string, std::string> labels_;
  std::map<std::string, int> noField_;
  std::vector<std::pair<int, std::string>> pending_;
};

}  // namespace

std::string ContactUid(long number) {
  // Padded to twelve digits, the length of a UUID's last group, so 42 ends in 000000000042.
  // Changing the fixed part would make address books take known contacts for new ones.
  char text[64];
  std::snprintf(text, sizeof text, "urn:uuid:6f0b9c1e-3d2a-4c5b-8e7f-%012ld", number);
  return text;
}

namespace {

void WriteCard(CardWriter& card, const Contact& contact) {
  const Covered covered(contact);
  const bool v4 = card.V4();
  card.Line("BEGIN", "VCARD");
  card.Line("VERSION", v4 ? "4.0" : "3.0");
  card.Line("PRODID", "-//Quorvantel//qvio//EN");
  card.Escaped("UID", contact.uid.empty() ? ContactUid(contact.number) : contact.uid, kTextEscapes);
  // What the contact keeps comes first, in the card's order: a card read
  // back gives the same card.
  for (const Contact::Kept& kept : contact.kept)
    if (!kept.IsOriginal() || OriginalStands(contact, kept)) WriteKept(card, kept.property);
  if (covered.Free(contact::NAME))
    card.Escaped("FN", contact.fullName.empty() ? contact.company : contact.fullName, kTextEscapes);
  if (covered.Free(contact::LAST_NAME))
    card.Line("N", JoinEscaped({contact.lastName, contact.firstName, contact.middleInitial,
                                contact.salutation, ""},
                               ';'));
  if (covered.Free(contact::AKA)) card.Text("NICKNAME", contact.aka);
  if (covered.Free(contact::COMPANY)) card.Text("ORG", contact.company);
  if (covered.Free(contact::TITLE)) card.Text("TITLE", contact.title);
  WritePhones(card, contact, covered);
  WriteAddresses(card, contact, covered);
  if (const std::string birthday = StoredDateToIso(contact.birthday, v4);
      !birthday.empty() && covered.Free(contact::BIRTHDAY))
    card.Line("BDAY", birthday);
  if (const std::string married = StoredDateToIso(contact.anniversary, v4);
      !married.empty() && covered.Free(contact::MARRIED))
    card.Line(v4 ? "ANNIVERSARY" : "X-ANNIVERSARY", married);
  if (covered.Free(contact::MARRIEDYND)) card.Text("X-QV-MARRIED", contact.maritalStatus);
  WriteRelations(card, contact, covered);
  if (!contact.categories.empty() && covered.Free(contact_category::CTGRY))
    card.Line("CATEGORIES", JoinEscaped(contact.categories, ','));
  WriteNotes(card, contact, covered);
  card.Line("END", "VCARD");
}

}  // namespace

std::string ContactToVcard(const Contact& contact, VcardVersion version) {
  CardWriter card(version);
  WriteCard(card, contact);
  return card.Take();
}

Contact CardToContact(const VcardCard& card, CardNotes& notes) {
  return CardReader(card, notes).Read();
}

WrittenByFields::WrittenByFields(const Contact& contact, VcardVersion version) : version_(version) {
  CardWriter card(version, &lines_);
  if (contact.kept.empty()) {
    WriteCard(card, contact);
    return;
  }
  Contact fields = contact;
  fields.kept.clear();
  WriteCard(card, fields);
}

bool WrittenByFields::Writes(const KeptProperty& original) const {
  std::set<std::string> line;
  CardWriter card(version_, &line);
  WriteKept(card, original);
  return line.size() == 1 && lines_.count(*line.begin()) != 0;
}

namespace {

// Whether the named field's text is in the code page.  A memo's lines and
// the categories (one a line) are taken line by line: their line ends are
// no characters of the field.
bool FieldFits(const Contact& contact, const std::string& field) {
  const std::string text = FieldText(contact, field);
  bool byLine = field == FieldRef(contact_category::CTGRY).Layout().name;
  for (const ContactMemo& memo : ContactMemos()) byLine = byLine || field == memo.recordField;
  const auto fits = [](std::string_view part) {
    // Printable ASCII, most text, fits.
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= 0x20 && c < 0x7F; }) ||
           FitsCp437(part);
  };
  if (!byLine) return fits(text);
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (!fits(std::string_view(text).substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void KeepOriginalsOfUnfitFields(Contact& contact) {
  const auto fits = [&](const std::string& field) { return FieldFits(contact, field); };
  std::vector<std::string> all;
  for (const ContactField& field : ContactFields()) all.push_back(field.recordField);
  for (const ContactMemo& memo : ContactMemos()) all.push_back(memo.recordField);
  all.push_back(FieldRef(contact_category::CTGRY).Layout().name);
  if (std::all_of(all.begin(), all.end(), fits)) return;
  Contact fields = contact;
  fields.kept.clear();
  if (fields.fullName.empty()) {
    // The name the records compose from the parts (records/full_name.h).
    std::string initial;
    for (char c : fields.middleInitial) {  // the first character, of any length
      if (!initial.empty() && (static_cast<unsigned char>(c) & 0xC0) != 0x80) break;
      initial += c;
    }
    if (!initial.empty()) initial += ".";
    for (const std::string* part :
         {&fields.salutation, &fields.firstName, &initial, &fields.lastName})
      if (!part->empty()) fields.fullName += (fields.fullName.empty() ? "" : " ") + *part;
  }
  VcardFile file;
  VcardProblem refusal;
  if (!ReadVcardFile(ContactToVcard(fields, VcardVersion::V4), "UTF-8", file, refusal) ||
      file.cards.size() != 1)
    return;
  CardNotes notes;
  const auto fitsAsWritten = [&](const std::string& field) { return FieldFits(fields, field); };
  for (Contact::Kept& kept : CardToContact(file.cards[0], notes).kept)
    if (kept.IsOriginal() && !std::all_of(kept.fields.begin(), kept.fields.end(), fitsAsWritten))
      contact.kept.push_back({std::move(kept.property), std::move(kept.fields), ""});
  contact.keptVersion = 4;
}

}  // namespace qv
