// The field tables of the application files, and the typed names of their
// fields.
//
// Shape: each file's fields are listed once, in one X-macro below (name,
// type, picture, placeholder count).  That list yields
//   - an enum per file in a namespace of its own: contact::COMPANY,
//     schedule::WHDY, history::RSLT, ...  The enumerator is the field's
//     index in its table (field number - 1), so a misspelt field does not
//     compile and a field of one file cannot be mistaken for another's
//     (FieldRef carries the file);
//   - the constant layout of the file (kContactLayout, ...), from which the
//     record length and every field's offset follow at compile time
//     (RecordLengthOf, FieldOffsetOf), so tests and tools never write 672;
//   - at run time, the FieldTable of a file object (records/application_files.h),
//     whose FieldVar entries point into that object's record buffer.
// Adding a file: a list QV_..._FIELDS, a QV_FILE_FIELDS line for its
// namespace, and its entry in records/application_files.h.
//
// Files 1 to 8 keep their layouts byte for byte.  Files 9 and 10 are our
// own ("QV..." beside them): what those layouts cannot hold.
//
// Every record starts with the engine's 4-byte status field; the fields
// follow in table order, packed without gaps.  A field's width in the record:
//   'C'  placeholder count + 1: text blank-padded to the placeholder count,
//        then a zero byte
//   'N'  placeholder count + 1: the number right-justified in the placeholder
//        count, then a zero byte (no picture here has decimals)
//   'M'  4: int32, little-endian, the record number of the first record of
//        the memo's chain in the same file, 0 for an empty memo
// Dates ("##/##/####") hold the 8 stored digits.  Mark fields hold "√" (FBh)
// or a blank.  Record lengths: 672, 903, 214, 146, 42, 42, 224, 45; ours 256 and 97.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

// The application files, numbered as the screens that show them (file n is
// shown on screen n; the categories list has no screen of its own, nor have
// the files of our own, which belong to the contact as files 2 to 7 do).
enum class FileId : uint8_t {
  Contacts = 1,
  SecondAddress = 2,
  Schedule = 3,
  ContactCategories = 4,
  Notes5 = 5,
  Notes6 = 6,
  History = 7,
  Categories = 8,
  KeptProperties = 9,  // "QVPROPS.DAT": what a contact has beyond its fields
  Identities = 10,     // "QVUIDS.DAT": the UIDs of contacts and their items
  SyncStates = 11,     // "QVSYNC.DAT": what the sync with a server keeps of each item
};
inline constexpr int kApplicationFileCount = 11;
// Files 1 to 8, whose layouts and indexes never change.
inline constexpr int kFixedLayoutFileCount = 8;
inline constexpr bool IsOwnFile(FileId file) {
  return static_cast<int>(file) > kFixedLayoutFileCount;
}
inline constexpr int FileNumber(FileId file) { return static_cast<int>(file); }
// REQUIRES number 1..kApplicationFileCount.
inline constexpr FileId FileIdOf(int number) { return static_cast<FileId>(number); }
inline constexpr bool IsFileNumber(int number) {
  return number >= 1 && number <= kApplicationFileCount;
}

inline constexpr int kStatusFieldSize = 4;
inline constexpr int kMemoFieldSize = 4;
static_assert(kStatusFieldSize == sizeof(int32_t) && kMemoFieldSize == sizeof(int32_t),
              "a record's status and a memo reference are 32-bit numbers");
inline constexpr char kOpenMark = static_cast<char>(0xFB);  // "√"
inline constexpr std::string_view kOpenMarkText{"\xFB", 1};

// One field as the tables below list it.
struct FieldLayout {
  const char* name;
  char type;  // 'C', 'N' or 'M'
  const char* picture;
  uint8_t length;  // placeholder characters of the picture (0 for 'M')
};

inline constexpr int StoredWidth(char type, int length) {
  return type == 'M' ? kMemoFieldSize : length + 1;
}

// clang-format off
#define QV_CONTACT_FIELDS(X)                                                   \
  X(ADDRESS1, 'C', "40X", 40)       X(ADDRESS2, 'C', "40X", 40)                \
  X(ADDRESS3, 'C', "40X", 40)       X(AKA, 'C', "40X", 40)                     \
  X(BIRTHDAY, 'C', "##/##/####", 8) X(CITY, 'C', "40X", 40)                    \
  X(COMPANY, 'C', "40X", 40)        X(COUNTRY, 'C', "40X", 40)                 \
  X(FAX1, 'C', "25U", 25)           X(FAX2, 'C', "25U", 25)                    \
  X(FIRST_NAME, 'C', "10X", 10)     X(IS1OPEN, 'C', "X", 1)                    \
  X(IS3OPEN, 'C', "X", 1)           X(IS4OPEN, 'C', "X", 1)                    \
  X(IS7OPEN, 'C', "X", 1)           X(LAST_NAME, 'C', "26X", 26)               \
  X(MARRIEDYND, 'C', "U", 1)        X(MARRIED, 'C', "##/##/####", 8)           \
  X(MIDDLE_INITIAL, 'C', "U.", 1)   X(MREC, 'N', "20#", 20)                    \
  X(NAME, 'C', "40S", 40)           X(NOTES, 'M', "76*9", 0)                   \
  X(OPEN3COUNT, 'C', "5#", 5)       X(OPEN4COUNT, 'C', "5#", 5)                \
  X(OPEN7COUNT, 'C', "5#", 5)       X(PHONE1, 'C', "25U", 25)                  \
  X(PHONE2, 'C', "25U", 25)         X(RECORD_NO, 'N', "10#", 10)               \
  X(SALUTATION, 'C', "4X", 4)       X(SPOUSES_NAME, 'C', "15X", 15)            \
  X(STATE, 'C', "40X", 40)          X(TITLE, 'C', "40X", 40)                   \
  X(ZIPCODE, 'C', "10U", 10)

#define QV_SECOND_ADDRESS_FIELDS(X)                                            \
  X(ADDRESS12, 'C', "40X", 40)      X(ADDRESS22, 'C', "40X", 40)               \
  X(ADDRESS2KIND, 'C', "1U", 1)     X(ADDRESS32, 'C', "40X", 40)               \
  X(ASSOC1FAX, 'C', "40X", 40)      X(ASSOC1PHONE, 'C', "40X", 40)             \
  X(ASSOC1TITLE, 'C', "40X", 40)    X(ASSOC2FAX, 'C', "40X", 40)               \
  X(ASSOC2PHONE, 'C', "40X", 40)    X(ASSOC2TITLE, 'C', "40X", 40)             \
  X(ASSOC3FAX, 'C', "40X", 40)      X(ASSOC3PHONE, 'C', "40X", 40)             \
  X(ASSOC3TITLE, 'C', "40X", 40)    X(ASSOCIATE1, 'C', "40X", 40)              \
  X(ASSOCIATE2, 'C', "40X", 40)     X(ASSOCIATE3, 'C', "40X", 40)              \
  X(CITY2, 'C', "40X", 40)          X(IS2OPEN, 'C', "X", 1)                    \
  X(MOBILEPHONE, 'C', "26X", 26)    X(OTHERNOTES, 'C', "80X", 80)              \
  X(PAGER, 'C', "26X", 26)          X(RECORD_NO, 'N', "10#", 10)               \
  X(REFERRAL, 'C', "40X", 40)       X(STATE2, 'C', "40X", 40)                  \
  X(ZIPCODE2, 'C', "10U", 10)

#define QV_SCHEDULE_FIELDS(X)                                                  \
  X(AM, 'C', "2L", 2)               X(COUNTER, 'C', "5#", 5)                   \
  X(CO, 'C', "40S", 40)             X(DSC, 'C', "80X", 80)                     \
  X(HR, 'C', "2X", 2)               X(IS3OPEN, 'C', "X", 1)                    \
  X(MIN, 'C', "1X", 1)              X(NAME, 'C', "40S", 40)                    \
  X(RECORD_NO, 'N', "10#", 10)      X(TMIN, 'C', "1X", 1)                      \
  X(WHDY, 'C', "##/##/####", 8)     X(WHT, 'C', "8X", 8)

#define QV_CONTACT_CATEGORY_FIELDS(X)                                          \
  X(COMPANY, 'C', "40S", 40)        X(COUNTER, 'C', "5#", 5)                   \
  X(CTGRY, 'C', "40X", 40)          X(IS4OPEN, 'C', "X", 1)                    \
  X(NAME, 'C', "40S", 40)           X(RECORD_NO, 'N', "10#", 10)

#define QV_NOTES5_FIELDS(X)                                                    \
  X(CNCRNG5, 'C', "20X", 20)        X(IS5OPEN, 'C', "X", 1)                    \
  X(NOTES_SCRN5, 'M', "76*14", 0)   X(RECORD_NO, 'N', "10#", 10)

#define QV_NOTES6_FIELDS(X)                                                    \
  X(CNCRNG6, 'C', "20X", 20)        X(IS6OPEN, 'C', "X", 1)                    \
  X(NOTES_SCRN6, 'M', "76*14", 0)   X(RECORD_NO, 'N', "10#", 10)

#define QV_HISTORY_FIELDS(X)                                                   \
  X(AM, 'C', "2L", 2)               X(COUNTER, 'C', "5#", 5)                   \
  X(CO, 'C', "40S", 40)             X(DSC, 'C', "80X", 80)                     \
  X(HR, 'C', "2X", 2)               X(IS7OPEN, 'C', "X", 1)                    \
  X(JUMP, 'C', "1X", 1)             X(MIN, 'C', "1X", 1)                       \
  X(NAME, 'C', "40S", 40)           X(RECORD_NO, 'N', "10#", 10)               \
  X(RSLT, 'C', "7X", 7)             X(TMIN, 'C', "1X", 1)                      \
  X(WHDY, 'C', "##/##/####", 8)     X(WHT, 'C', "8X", 8)

#define QV_CATEGORY_LIST_FIELDS(X)                                             \
  X(CATEGORIES, 'C', "40X", 40)

// One entry a contact keeps beyond its fields (records/kept_properties.h):
// the contact, the entry's place among the contact's, its kind and name,
// and its text: VALUE_LENGTH bytes of value followed by EXTRA_LENGTH bytes
// of extra, the first TEXT_INLINE of them in TEXT, the rest in the memo
// chain MORE (records/memo_chains.h).
#define QV_KEPT_PROPERTY_FIELDS(X)                                             \
  X(RECORD_NO, 'N', "10#", 10)      X(ORDER, 'N', "5#", 5)                     \
  X(KIND, 'C', "X", 1)              X(NAME, 'C', "40X", 40)                    \
  X(VALUE_LENGTH, 'N', "7#", 7)     X(EXTRA_LENGTH, 'N', "7#", 7)              \
  X(TEXT, 'C', "171X", 171)         X(MORE, 'M', "X", 0)

// The UID of a contact (OWNER "1") or of one of its items (OWNER "3" a
// scheduled item, "7" a history item, OWNER_NO its record number there);
// a UID longer than the field goes on in the memo chain MORE.
#define QV_IDENTITY_FIELDS(X)                                                  \
  X(RECORD_NO, 'N', "10#", 10)      X(OWNER, 'C', "X", 1)                      \
  X(OWNER_NO, 'N', "10#", 10)       X(UID, 'C', "64X", 64)                     \
  X(MORE, 'M', "X", 0)

#define QV_SYNC_STATE_FIELDS(X)                                                \
  X(KIND, 'C', "X", 1)              X(UID, 'C', "40X", 40)                     \
  X(UID_LENGTH, 'N', "5#", 5)       X(URL_LENGTH, 'N', "5#", 5)                \
  X(ETAG_LENGTH, 'N', "5#", 5)      X(BASE_LENGTH, 'N', "7#", 7)               \
  X(TEXT, 'C', "171X", 171)         X(MORE, 'M', "X", 0)
// clang-format on

// Which file the fields of an enum belong to; specialised for each file's
// enum by QV_FILE_FIELDS.
template <typename FieldEnum>
struct FieldsOfFile;

template <typename E>
concept FieldName = requires {
  FieldsOfFile<E>::kFile;
};

#define QV_FIELD_ENUMERATOR(name, type, picture, length) name,
#define QV_FIELD_LAYOUT(name, type, picture, length) {#name, type, picture, length},
#define QV_FILE_FIELDS(space, fileId, LIST, layoutName)                \
  namespace space {                                                    \
  enum Field : uint8_t { LIST(QV_FIELD_ENUMERATOR) };                  \
  }                                                                    \
  inline constexpr FieldLayout layoutName[] = {LIST(QV_FIELD_LAYOUT)}; \
  template <>                                                          \
  struct FieldsOfFile<space::Field> {                                  \
    static constexpr FileId kFile = fileId;                            \
    static constexpr std::span<const FieldLayout> kLayout{layoutName}; \
  };

QV_FILE_FIELDS(contact, FileId::Contacts, QV_CONTACT_FIELDS, kContactLayout)
QV_FILE_FIELDS(second_address, FileId::SecondAddress, QV_SECOND_ADDRESS_FIELDS,
               kSecondAddressLayout)
QV_FILE_FIELDS(schedule, FileId::Schedule, QV_SCHEDULE_FIELDS, kScheduleLayout)
QV_FILE_FIELDS(contact_category, FileId::ContactCategories, QV_CONTACT_CATEGORY_FIELDS,
               kContactCategoryLayout)
QV_FILE_FIELDS(notes5, FileId::Notes5, QV_NOTES5_FIELDS, kNotes5Layout)
QV_FILE_FIELDS(notes6, FileId::Notes6, QV_NOTES6_FIELDS, kNotes6Layout)
QV_FILE_FIELDS(history, FileId::History, QV_HISTORY_FIELDS, kHistoryLayout)
QV_FILE_FIELDS(category_list, FileId::Categories, QV_CATEGORY_LIST_FIELDS, kCategoryListLayout)
QV_FILE_FIELDS(kept, FileId::KeptProperties, QV_KEPT_PROPERTY_FIELDS, kKeptPropertyLayout)
QV_FILE_FIELDS(identity, FileId::Identities, QV_IDENTITY_FIELDS, kIdentityLayout)
QV_FILE_FIELDS(sync_state, FileId::SyncStates, QV_SYNC_STATE_FIELDS, kSyncStateLayout)

#undef QV_FILE_FIELDS
#undef QV_FIELD_LAYOUT
#undef QV_FIELD_ENUMERATOR

// The layout of a file, in field-number order.
inline constexpr std::span<const FieldLayout> LayoutOf(FileId file) {
  switch (file) {
    case FileId::Contacts: return kContactLayout;
    case FileId::SecondAddress: return kSecondAddressLayout;
    case FileId::Schedule: return kScheduleLayout;
    case FileId::ContactCategories: return kContactCategoryLayout;
    case FileId::Notes5: return kNotes5Layout;
    case FileId::Notes6: return kNotes6Layout;
    case FileId::History: return kHistoryLayout;
    case FileId::Categories: return kCategoryListLayout;
    case FileId::KeptProperties: return kKeptPropertyLayout;
    case FileId::Identities: return kIdentityLayout;
    case FileId::SyncStates: return kSyncStateLayout;
  }
  return {};
}

// A field of some file, as the typed names above convert to it: code that
// works on a field of any file (the screens' tables, keys, exchange columns)
// holds one of these.
struct FieldRef {
  FileId file = FileId::Contacts;
  uint8_t index = 0;  // field number - 1

  constexpr FieldRef() = default;
  constexpr FieldRef(FileId inFile, uint8_t inIndex) : file(inFile), index(inIndex) {}
  template <FieldName E>
  constexpr FieldRef(E field)  // NOLINT: every typed name is a FieldRef
      : file(FieldsOfFile<E>::kFile), index(static_cast<uint8_t>(field)) {}

  constexpr int Number() const { return index + 1; }
  constexpr const FieldLayout& Layout() const { return LayoutOf(file)[index]; }
  constexpr bool operator==(const FieldRef&) const = default;
};

inline constexpr int RecordLengthOf(FileId file) {
  int length = kStatusFieldSize;
  for (const FieldLayout& field : LayoutOf(file)) length += StoredWidth(field.type, field.length);
  return length;
}

// The field's byte offset in its record.
inline constexpr int FieldOffsetOf(FieldRef field) {
  int offset = kStatusFieldSize;
  for (int i = 0; i < field.index; ++i) {
    const FieldLayout& before = LayoutOf(field.file)[static_cast<std::size_t>(i)];
    offset += StoredWidth(before.type, before.length);
  }
  return offset;
}

static_assert(RecordLengthOf(FileId::Contacts) == 672 &&
                  RecordLengthOf(FileId::SecondAddress) == 903 &&
                  RecordLengthOf(FileId::Schedule) == 214 &&
                  RecordLengthOf(FileId::ContactCategories) == 146 &&
                  RecordLengthOf(FileId::Notes5) == 42 && RecordLengthOf(FileId::Notes6) == 42 &&
                  RecordLengthOf(FileId::History) == 224 &&
                  RecordLengthOf(FileId::Categories) == 45,
              "the record layouts of the stored files never change");
static_assert(RecordLengthOf(FileId::KeptProperties) == 256 &&
                  RecordLengthOf(FileId::Identities) == 97 &&
                  RecordLengthOf(FileId::SyncStates) == 249,
              "the files of our own keep their layouts too");

// One field of a file object's table, bound to its record buffer.
struct FieldVar {
  char type = 'C';           // 'C', 'N' or 'M'
  uint8_t accessLevel = 0;   // lowest operator level that sees the field
  const char* picture = "";  // as the screens use it
  char* value = nullptr;     // the field's place in the file's record buffer
  const char* name = "";
  uint8_t length = 0;   // placeholder count of the picture (0 for 'M')
  uint16_t offset = 0;  // of value within the record
};

// The stored width of a field: length + 1, or 4 for a memo.
int FieldWidth(const FieldVar& field);

struct FieldTable {
  uint16_t recordLength = 0;
  uint16_t fieldCount = 0;
  FieldVar* fields = nullptr;  // fieldCount entries in field-number order
};

// 'C' fields become blanks over their placeholder count, 'M' fields 0 and
// 'N' fields 0 right-justified in their width.  The status field is left.
void ClearRecord(FieldTable& table);
// Every memo field becomes 0, so that a copied record owns no memo chain.
void ClearMemoReferences(FieldTable& table);

// A memo field's record number.
int32_t MemoReference(const FieldVar& field);
void SetMemoReference(FieldVar& field, int32_t recordNumber);

// The one way field values are read and written (the file objects' Text,
// SetText, Number and SetNumber use them):
//   text: the stored characters up to the placeholder count or the first
//         zero byte, whichever comes first (trailing blanks included);
//   set:  the text cut to the placeholder count, blank-padded, then a zero;
//   number: the text read as a number (blanks around it allowed; 0 when it
//         holds none); set: right-justified in the placeholder count.
std::string_view FieldText(const FieldVar& field);
void SetFieldText(FieldVar& field, std::string_view text);
double FieldNumber(const FieldVar& field);
void SetFieldNumber(FieldVar& field, long number);

}  // namespace qv
