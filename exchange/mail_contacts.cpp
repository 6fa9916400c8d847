// The search for mail programs: one pass over the contacts and one over
// what they keep, in runs of records read at once.
#include "exchange/mail_contacts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "engine/data_file.h"
#include "exchange/contact.h"
#include "exchange/content_lines.h"
#include "exchange/text_encoding.h"
#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/kept_properties.h"
#include "records/keys.h"
#include "records/long_texts.h"
#include "records/text_forms.h"

namespace qv {
namespace {

constexpr int32_t kRecordsPerRead = 512;

// Where a field lies in a record of its file.
struct Span {
  uint16_t offset = 0;
  uint16_t length = 0;  // placeholder count
};

Span SpanOf(FieldRef field) {
  const FieldVar& var = ApplicationFiles()[field.file].Field(field);
  return {var.offset, var.length};
}

// The field's text without its padding, the blanks at its end passed over
// eight at a time (a field is mostly padding).
std::string_view TextAt(const char* record, Span span) {
  constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
  const char* text = record + span.offset;
  std::size_t length = span.length;
  for (uint64_t eight = 0; length >= 8; length -= 8) {
    std::memcpy(&eight, text + length - 8, 8);
    if (eight != kEightBlanks) break;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return {text, length};
}

// A numeric field: blanks, then the digits (the fields of these files hold
// no sign and no decimals).
long NumberAt(const char* record, Span span) {
  long number = 0;
  for (const char* c = record + span.offset; c < record + span.offset + span.length; ++c)
    if (*c >= '0' && *c <= '9') number = number * 10 + (*c - '0');
  return number;
}

int32_t StatusOf(const char* record) {
  uint32_t status = 0;
  for (int i = 3; i >= 0; --i) status = status << 8 | static_cast<uint8_t>(record[i]);
  return static_cast<int32_t>(status);
}

// Folds code-page text into a buffer of its own, a table look-up a byte
// (a few letters fold to two: "ß" to "SS").
class Folder {
 public:
  Folder() {
    for (int c = 0; c < 256; ++c) {
      const std::string_view folded = FoldedCharacter(static_cast<uint8_t>(c));
      length_[c] = static_cast<uint8_t>(std::min<std::size_t>(folded.size(), 2));
      folded.copy(text_[c], length_[c]);
    }
    length_[0] = 1;  // kBreak stays itself
    text_[0][0] = '\0';
    for (int c = 0; c < 0x80; ++c) {
      const char upper =
          c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
      asciiIsUpperCase_ = asciiIsUpperCase_ && length_[c] == 1 && text_[c][0] == upper;
    }
  }
  // Between texts that a match must not run across: no text holds it.
  static constexpr std::string_view kBreak{"\0", 1};
  // Whether the folded form of the parts, one after the other, contains
  // `folded`.
  bool Contains(std::initializer_list<std::string_view> parts, const std::string& folded) {
    if (folded.empty()) return true;
    std::size_t used = 0;
    for (std::string_view part : parts) {
      std::size_t at = 0;
      // Eight ASCII characters at once where the table folds ASCII to
      // upper case, as it does.
      for (; asciiIsUpperCase_ && at + 8 <= part.size() && used + 8 <= sizeof buffer_; at += 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, part.data() + at, 8);
        if ((eight & kHighBits) != 0) break;
        const uint64_t lower =
            ((eight + kOnes * (0x80 - 'a')) & ~(eight + kOnes * (0x80 - 'z' - 1))) & kHighBits;
        eight -= lower >> 2;  // 0x80 >> 2 is the distance from 'a' to 'A'
        std::memcpy(buffer_ + used, &eight, 8);
        used += 8;
      }
      for (char c : part.substr(at)) {
        if (used + 2 > sizeof buffer_) break;  // longer than any field
        const auto byte = static_cast<uint8_t>(c);
        buffer_[used++] = text_[byte][0];
        if (length_[byte] == 2) buffer_[used++] = text_[byte][1];
      }
    }
    return Find(std::string_view(buffer_, used), folded);
  }

 private:
  // A plain search: the texts are a field long, too short for a search
  // that first studies what it looks for.
  static bool Find(std::string_view text, std::string_view wanted) {
    if (wanted.size() > text.size()) return false;
    const char* at = text.data();
    const char* last = text.data() + (text.size() - wanted.size());
    while (at <= last) {
      at = static_cast<const char*>(
          std::memchr(at, wanted[0], static_cast<std::size_t>(last - at) + 1));
      if (at == nullptr) return false;
      if (wanted.size() == 1 ||
          (at[1] == wanted[1] && std::memcmp(at + 2, wanted.data() + 2, wanted.size() - 2) == 0))
        return true;
      ++at;
    }
    return false;
  }

  static constexpr uint64_t kOnes = 0x0101010101010101ull;
  static constexpr uint64_t kHighBits = 0x8080808080808080ull;
  char text_[256][2] = {};
  uint8_t length_[256] = {};
  bool asciiIsUpperCase_ = true;
  char buffer_[1024] = {};
};

bool IsAscii(std::string_view text) {
  std::size_t at = 0;
  for (uint64_t eight = 0; at + 8 <= text.size(); at += 8) {
    std::memcpy(&eight, text.data() + at, 8);
    if ((eight & 0x8080808080808080ull) != 0) return false;
  }
  return std::all_of(text.begin() + static_cast<long>(at), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Every record of the file, a run at a time.
template <typename Visit>
void ForEachRecord(RecordFile& file, Visit visit) {
  DataFile& data = file.Data();
  const int32_t slots = RecordCount(data);
  const std::size_t length = static_cast<std::size_t>(file.RecordLength());
  std::vector<char> run(static_cast<std::size_t>(kRecordsPerRead) * length);
  for (int32_t first = 1; first < slots; first += kRecordsPerRead) {
    const int32_t count = std::min(kRecordsPerRead, slots - first);
    if (!ReadRecords(data, first, count, run.data())) return;
    for (int32_t i = 0; i < count; ++i)
      visit(first + i, run.data() + static_cast<std::size_t>(i) * length);
  }
}

// A contact's fields as stored (CP437, trimmed), in the run of records read.
struct ContactRow {
  long number = 0;
  std::string_view name, first, last, aka, company, middle, salutation;
};

// A kept e-mail address: its contact, its place among the contact's
// entries, and its value and head in the search's store of texts.
struct EmailRow {
  long number = 0;
  long order = 0;
  std::size_t value = 0, valueLength = 0, extra = 0, extraLength = 0;
  bool operator<(const EmailRow& other) const {
    return number != other.number ? number < other.number : order < other.order;
  }
};

// The originals kept for the fields a mail program is shown: a card's
// formatted name, name parts, organisation and nickname.
bool IsShownOriginal(std::string_view name) {
  return name == "FN" || name == "N" || name == "ORG" || name == "NICKNAME";
}

std::string Utf8(std::string_view stored) {
  return IsAscii(stored) ? std::string(stored) : StoredToUtf8(stored);
}

// The kept entries first (the e-mail addresses, and whether one matches),
// then the contacts: only those that match and have an address are made
// into MailContacts.
class Search {
 public:
  explicit Search(std::string_view text) : folded_(FoldedQuery(text)) {}

  void ReadKept() {
    RecordFile& kept = ApplicationFiles()[FileId::KeptProperties];
    const Span number = SpanOf(kept::RECORD_NO), order = SpanOf(kept::ORDER),
               kind = SpanOf(kept::KIND), name = SpanOf(kept::NAME),
               valueLength = SpanOf(kept::VALUE_LENGTH), extraLength = SpanOf(kept::EXTRA_LENGTH),
               text = SpanOf(kept::TEXT);
    // Room for what a file of e-mail addresses holds, taken once.
    const auto slots = static_cast<std::size_t>(RecordCount(kept.Data()));
    emails_.reserve(slots);
    texts_.reserve(slots * 48);
    ForEachRecord(kept, [&](int32_t recordNumber, const char* record) {
      if (StatusOf(record) != 0) return;
      const std::string_view entryKind = TextAt(record, kind), entryName = TextAt(record, name);
      const bool email = entryKind == "P" && entryName == "EMAIL";
      if (!email && !(entryKind == "O" && IsShownOriginal(entryName))) return;
      const auto values = static_cast<std::size_t>(NumberAt(record, valueLength));
      const auto extras = static_cast<std::size_t>(NumberAt(record, extraLength));
      std::string_view whole(record + text.offset,
                             std::min<std::size_t>(text.length, values + extras));
      std::string longer;
      if (values + extras > text.length)
        whole = longer = LongText(kept, recordNumber, values + extras);
      const std::string_view value = whole.substr(0, values);
      const std::string_view extra = whole.substr(std::min(values, whole.size()));
      const long contactNumber = NumberAt(record, number);
      if (!email) {
        originals_[contactNumber].push_back(
            {entryKind.front(), std::string(entryName), std::string(value), std::string(extra)});
        return;
      }
      const EmailRow row{contactNumber, NumberAt(record, order),      texts_.size(),
                         value.size(),  texts_.size() + value.size(), extra.size()};
      texts_.append(value).append(extra);
      emails_.push_back(row);
      if (folder_.Contains({IsAscii(value) ? value : std::string_view(NearestCp437(value))},
                           folded_))
        emailMatched_.insert(contactNumber);
    });
    // A contact's entries are usually made together, in contact order.
    if (!std::is_sorted(emails_.begin(), emails_.end())) std::sort(emails_.begin(), emails_.end());
  }

  void ReadContacts() {
    RecordFile& contacts = ApplicationFiles()[FileId::Contacts];
    const Span number = SpanOf(contact::RECORD_NO), name = SpanOf(contact::NAME),
               first = SpanOf(contact::FIRST_NAME), last = SpanOf(contact::LAST_NAME),
               aka = SpanOf(contact::AKA), company = SpanOf(contact::COMPANY),
               middle = SpanOf(contact::MIDDLE_INITIAL), salutation = SpanOf(contact::SALUTATION);
    ForEachRecord(contacts, [&](int32_t, const char* record) {
      if (StatusOf(record) != 0) return;  // deleted, or a memo's record
      ++searched_;
      const long contactNumber = NumberAt(record, number);
      const std::string_view fullName = TextAt(record, name), firstName = TextAt(record, first),
                             lastName = TextAt(record, last), nickname = TextAt(record, aka),
                             companyName = TextAt(record, company);
      const std::string_view kBreak = Folder::kBreak;
      const bool matches = (!emailMatched_.empty() && emailMatched_.count(contactNumber) != 0) ||
                           folder_.Contains({fullName, kBreak, firstName, " ", lastName, kBreak,
                                             companyName, kBreak, nickname},
                                            folded_);
      if (!matches) return;
      const auto [begin, end] = std::equal_range(
          emails_.begin(), emails_.end(), EmailRow{contactNumber, 0},
          [](const EmailRow& a, const EmailRow& b) { return a.number < b.number; });
      if (begin == end) return;  // nothing a mail program could use
      Add({contactNumber, fullName, firstName, lastName, nickname, companyName,
           TextAt(record, middle), TextAt(record, salutation)},
          begin, end);
    });
  }

  MailSearch Result() {
    std::vector<std::size_t> order(found_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      return found_[a].first < found_[b].first;
    });
    MailSearch search;
    search.searched = searched_;
    search.unusable = std::move(unusable_);
    search.contacts.reserve(order.size());
    for (std::size_t i : order) search.contacts.push_back(std::move(found_[i].second));
    return search;
  }

 private:
  using EmailRange = std::vector<EmailRow>::const_iterator;

  void Add(const ContactRow& row, EmailRange begin, EmailRange end) {
    MailContact contact = Describe(row);
    // The preferred address first, then in the contact's order.
    std::vector<std::pair<bool, std::string_view>> addresses;
    for (EmailRange email = begin; email != end; ++email)
      addresses.emplace_back(Preferred(*email),
                             std::string_view(texts_).substr(email->value, email->valueLength));
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const auto& a, const auto& b) { return a.first && !b.first; });
    for (const auto& [preferred, address] : addresses) {
      if (UsableMailAddress(address))
        contact.addresses.emplace_back(address);
      else
        unusable_.push_back("contact " + std::to_string(row.number) + ": " + std::string(address));
    }
    if (contact.addresses.empty()) return;
    found_.emplace_back(SortKey(contact.shortName), std::move(contact));
  }

  // Whether the address is the preferred one: a head without "pref" in any
  // letter case (the usual "EMAIL;TYPE=work") is not even read.
  bool Preferred(const EmailRow& email) const {
    const std::string_view extra = std::string_view(texts_).substr(email.extra, email.extraLength);
    bool mentioned = false;
    for (std::size_t at = 0; !mentioned && at + 4 <= extra.size(); ++at)
      mentioned = (extra[at] | 0x20) == 'p' && (extra[at + 1] | 0x20) == 'r' &&
                  (extra[at + 2] | 0x20) == 'e' && (extra[at + 3] | 0x20) == 'f';
    if (!mentioned) return false;
    KeptProperty property;
    return PropertyOf({'P', "EMAIL", std::string(texts_, email.value, email.valueLength),
                       std::string(extra)},
                      property) &&
           property.Preferred();
  }

  // Names in the order of their folded forms.
  static std::string SortKey(const std::string& name) {
    if (!IsAscii(name)) return FoldedText(NearestCp437(name));
    std::string key = name;
    for (char& c : key)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
  }

  static std::string LongText(RecordFile& kept, int32_t recordNumber, std::size_t length) {
    if (!kept.ReadStored(recordNumber)) return "";
    std::string text = ReadLongText(kept, kept::TEXT, kept::MORE, length);
    kept.Clear();
    return text;
  }

  // What a mail program is shown of the contact: the card's own name,
  // organisation and nickname while the fields still hold what they gave
  // (exchange/contact.h, OriginalStands), else the fields in UTF-8.
  MailContact Describe(const ContactRow& row) const {
    Contact stored;
    stored.fullName = Utf8(row.name);
    stored.firstName = Utf8(row.first);
    stored.lastName = Utf8(row.last);
    stored.middleInitial = Utf8(row.middle);
    stored.salutation = Utf8(row.salutation);
    stored.aka = Utf8(row.aka);
    stored.company = Utf8(row.company);
    const auto kept = originals_.find(row.number);
    if (kept == originals_.end()) return Named(row.number, stored);
    Contact shown = stored;
    for (const KeptEntry& entry : kept->second) {
      Contact::Kept original;
      if (!OriginalOf(entry, original.property, original.fields, original.fingerprint) ||
          !OriginalStands(stored, original))
        continue;
      const std::string& name = original.property.name;
      const std::vector<std::string> parts = SplitEscaped(original.property.value, ';');
      const auto part = [&](std::size_t i) {
        return i < parts.size() ? std::string(TrimBlanks(parts[i])) : std::string();
      };
      if (name == "FN") shown.fullName = TrimBlanks(UnescapeText(original.property.value));
      if (name == "NICKNAME") shown.aka = TrimBlanks(UnescapeText(original.property.value));
      if (name == "ORG") shown.company = part(0);
      if (name == "N") {
        shown.lastName = part(0);
        shown.firstName = part(1);
      }
    }
    return Named(row.number, shown);
  }

  // The names a mail program is shown, from the fields (or the originals
  // laid over them).
  static MailContact Named(long number, const Contact& shown) {
    MailContact contact;
    contact.number = number;
    contact.company = shown.company;
    contact.nickname = shown.aka;
    const std::string& first = shown.firstName;
    const std::string& last = shown.lastName;
    contact.shortName = first.empty() || last.empty() ? first + last : first + " " + last;
    contact.name = shown.fullName;
    if (contact.name.empty()) contact.name = contact.shortName;
    if (contact.name.empty()) contact.name = contact.company;
    if (contact.shortName.empty()) contact.shortName = contact.name;
    return contact;
  }

  const std::string folded_;
  Folder folder_;
  std::string texts_;
  std::vector<EmailRow> emails_;
  std::unordered_set<long> emailMatched_;
  std::unordered_map<long, std::vector<KeptEntry>> originals_;
  int searched_ = 0;
  std::vector<std::pair<std::string, MailContact>> found_;
  std::vector<std::string> unusable_;
};

}  // namespace

bool UsableMailAddress(std::string_view address) {
  static const std::array<bool, 256> refused = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c <= 0x20; ++c) table[c] = true;
    table[0x7F] = true;
    for (char c : std::string_view("\"(),:;<>[\\]")) table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size() ||
      address.find('@', at + 1) != std::string_view::npos)
    return false;
  bool ascii = true;
  for (char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (refused[byte]) return false;
    ascii = ascii && byte < 0x80;
  }
  return ascii || FindInvalidUtf8(address) == kValidUtf8;
}

std::string FoldedQuery(std::string_view utf8) { return FoldedText(NearestCp437(utf8)); }

MailSearch FindMailContacts(std::string_view text) {
  Search search(text);
  search.ReadKept();
  search.ReadContacts();
  return search.Result();
}

}  // namespace qv
