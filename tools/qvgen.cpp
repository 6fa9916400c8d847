// qvgen: fills a data directory with generated contacts, for trying the
// program with a full address book, for the tests and for the benchmarks.
//
//   qvgen DIR N [SEED]
//
// Writes N contacts into DIR (created when missing; the shipped categories
// list is copied beside the program's files when DIR has none), each with a
// spread of records on the other screens: a second address for about a third
// of them, 0 to 20 scheduled items, categories from the categories list,
// history items, notes and a few memos.  Every record goes through the
// engine and the application's field tables with the keys, counters and
// marks the record operations leave, so the files pass `qvdb check`.  The
// same N and SEED give the same files.
//
// Every contact and item gets a UID (records/identities.h), made from the
// seed: two directories made with the same seed share their UIDs.
//
// Some contacts are fixed by their number, for the tests: every 50th contact
// from number 1 has no record on any other screen, from number 3 exactly 3
// scheduled items, from number 7 exactly 20, and from number 9 a memo in its
// notes (the only memos written).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/identities.h"
#include "records/keys.h"
#include "records/memo_chains.h"
#include "records/program_paths.h"
#include "records/record_keys.h"
#include "engine/transaction.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/io_error.h"
#include "util/dates.h"
#include "util/version.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A small generator whose sequence is the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ >> 16);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(Below(static_cast<int>(from.size())))];
  }

 private:
  uint64_t state_;
};

const std::vector<std::string> kFirstNames = {
    "James",  "Mary",    "Robert",  "Linda",  "Michael", "Susan",   "William", "Karen",   "David",
    "Nancy",  "Richard", "Lisa",    "Joseph", "Betty",   "Thomas",  "Sandra",  "Charles", "Ashley",
    "Daniel", "Emily",   "Matthew", "Donna",  "Anthony", "Carol",   "Mark",    "Ruth",    "Paul",
    "Sharon", "Steven",  "Laura",   "Andrew", "Helen",   "Kenneth", "Amy",     "George",  "Anna"};
const std::vector<std::string> kLastNames = {
    "Smith",     "Johnson",  "Williams",  "Brown",    "Jones",    "Garcia",   "Miller", "Davis",
    "Rodriguez", "Martinez", "Hernandez", "Lopez",    "Wilson",   "Anderson", "Thomas", "Taylor",
    "Moore",     "Jackson",  "Martin",    "Lee",      "Thompson", "White",    "Harris", "Sanchez",
    "Clark",     "Ramirez",  "Lewis",     "Robinson", "Walker",   "Young",    "Allen",  "King",
    "Wright",    "Scott",    "Torres",    "Nguyen",   "Hill",     "Flores",   "Green",  "Adams",
    "Nelson",    "Baker",    "Hall",      "Rivera",   "Campbell", "Mitchell", "Carter", "Roberts",
    "Whitfield", "Okafor"};
const std::vector<std::string> kCompanyWords = {
    "Acme",     "Summit",    "Harbor",     "Pioneer",   "Granite",   "Beacon",
    "Cedar",    "Atlas",     "Orion",      "Keystone",  "Meridian",  "Sterling",
    "Falcon",   "Riverside", "Northwind",  "Bluewater", "Evergreen", "Ironwood",
    "Lakeside", "Redstone",  "Silverline", "Westgate",  "Crescent",  "Highland",
    "Maple",    "Oakridge",  "Prairie",    "Quarry",    "Sunrise",   "Tidewater"};
const std::vector<std::string> kCompanyKinds = {
    "Supply",    "Logistics", "Consulting", "Foods",  "Systems",  "Builders", "Media",   "Labs",
    "Insurance", "Motors",    "Design",     "Health", "Partners", "Energy",   "Textiles"};
const std::vector<std::string> kCompanySuffixes = {"Inc.", "Co.", "LLC", "Corp.", "Ltd.", "Group"};
const std::vector<std::string> kTitles = {"President",
                                          "Vice President",
                                          "Sales Manager",
                                          "Purchasing Agent",
                                          "Office Manager",
                                          "Controller",
                                          "Engineer",
                                          "Account Executive",
                                          "Director of Operations",
                                          "Owner",
                                          "Marketing Director",
                                          "Buyer"};
struct Place {
  const char* city;
  const char* state;
  const char* zip;
  const char* phoneArea;
};
const std::vector<Place> kPlaces = {
    {"Springfield", "Illinois", "62701", "217"}, {"Columbus", "Ohio", "43215", "614"},
    {"Austin", "Texas", "78701", "512"},         {"Portland", "Oregon", "97201", "503"},
    {"Denver", "Colorado", "80202", "303"},      {"Boston", "Massachusetts", "02108", "617"},
    {"Atlanta", "Georgia", "30303", "404"},      {"Madison", "Wisconsin", "53703", "608"},
    {"Phoenix", "Arizona", "85004", "602"},      {"Raleigh", "North Carolina", "27601", "919"},
    {"Tampa", "Florida", "33602", "813"},        {"Omaha", "Nebraska", "68102", "402"},
    {"Burlington", "Vermont", "05401", "802"},   {"Santa Fe", "New Mexico", "87501", "505"}};
const std::vector<std::string> kStreets = {"Main St.", "Oak Ave.", "Elm St.",    "Park Blvd.",
                                           "Lake Dr.", "Hill Rd.", "Market St.", "First Ave."};
const std::vector<std::string> kSalutations = {"", "", "Mr.", "Ms.", "Dr.", "Mrs."};
const std::vector<std::string> kKinds = {"Call:   ", "Meeting:", "ToDo:   "};
const std::vector<std::vector<std::string>> kOutcomes = {
    {"Made   ", "Rcvd   ", "Tried  ", "Cxled  "},
    {"Held   ", "Skipped", "Cxled  "},
    {"Done   ", "Skipped", "Cxled  "}};
const std::vector<std::string> kTopics = {
    "Follow up on the quote",         "Discuss the new contract", "Send the price list",
    "Review the spring order",        "Confirm delivery dates",   "Introduce the new line",
    "Annual account review",          "Check on the invoice",     "Plan the trade show visit",
    "Thank-you note for the referral"};
const std::string kMark(1, kOpenMark);

// ---- fields ----

RecordFile& Contacts() { return FileOf(FileId::Contacts); }

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// ---- storing ----

RecordFile& ClearBuffer(FileId id) {
  RecordFile& file = FileOf(id);
  file.Clear();
  file.ClearStatusField();
  return file;
}

// The UIDs come from a generator of their own, so that the rest of the
// files is the same as before there were UIDs.
Random* uidRandom = nullptr;
void SeededUidBytes(uint8_t bytes[16]) {
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(uidRandom->Next());
}

// Inserts the record in file's buffer with every key of the file, and its
// UID when its file has them; false (nothing left behind) when a key
// without duplicates already exists.
bool StoreRecord(RecordFile& file, int32_t& recordNumber) {
  file.ClearStatusField();
  RecordKeys none, keys;
  BuildRecordKeys(keys, file);
  if (FindDuplicateKey(file, 0, none, keys) != 0) return false;
  file.InsertBuffer(recordNumber);
  InsertChangedKeys(file, recordNumber, none, keys);
  if (HasUids(file.Id())) GiveNewUid(ApplicationFiles(), HolderOf(file, recordNumber));
  return true;
}

// A memo of a few lines (each line the memo's width) stored as a chain in
// the file and named by the memo field.
void AddMemo(RecordFile& file, FieldRef memo, int lines, Random& random) {
  constexpr int kMemoWidth = 76;
  std::string text;
  for (int line = 0; line < lines; ++line) {
    std::string words = random.Pick(kTopics) + ".";
    words.resize(kMemoWidth, ' ');
    text += words;
  }
  file.SetMemo(memo, WriteMemoChain(file.Data(), 0, text.data(), static_cast<int>(text.size())));
}

// ---- the contact and its records ----

struct ContactPlan {
  bool secondAddress = false;
  int scheduled = 0;
  int categories = 0;
  int history = 0;
  bool notes5 = false;
  bool notes6 = false;
};

ContactPlan PlanFor(long number, Random& random) {
  ContactPlan plan;
  const long slot = number % 50;
  if (slot == 1) return plan;  // nothing on screens 2 to 7
  plan.secondAddress = random.Below(3) == 0;
  const int spread = random.Below(100);
  plan.scheduled = spread < 35   ? 0
                   : spread < 75 ? 1 + random.Below(3)
                   : spread < 95 ? 4 + random.Below(7)
                                 : 11 + random.Below(10);
  if (slot == 3) plan.scheduled = 3;
  if (slot == 7) plan.scheduled = 20;
  plan.categories = random.Below(4);
  plan.history = random.Below(100) < 40 ? 0 : 1 + random.Below(6);
  plan.notes5 = random.Below(10) == 0;
  plan.notes6 = random.Below(20) == 0;
  return plan;
}

std::string RandomDate(Random& random, int firstYear, int years) {
  return ComposeStoredDate(1 + random.Below(28), 1 + random.Below(12),
                           firstYear + random.Below(years));
}

std::string Phone(Random& random, const Place& place) {
  char text[32];
  std::snprintf(text, sizeof text, "(%s) %03d-%04d", place.phoneArea, 200 + random.Below(800),
                random.Below(10000));
  return text;
}

std::string FullName(const std::string& salutation, const std::string& first,
                     const std::string& middle, const std::string& last) {
  std::string name;
  if (!salutation.empty()) name += salutation + " ";
  name += first + " ";
  if (!middle.empty()) name += middle + ". ";
  name += last;
  return name;
}

void FillContact(long number, const ContactPlan& plan, Random& random) {
  RecordFile& file = ClearBuffer(FileId::Contacts);
  const std::string first = random.Pick(kFirstNames);
  const std::string last = random.Pick(kLastNames);
  const std::string middle =
      random.Below(2) ? std::string(1, static_cast<char>('A' + random.Below(26))) : "";
  const std::string salutation = random.Pick(kSalutations);
  const Place& place = random.Pick(kPlaces);
  std::string company = random.Pick(kCompanyWords) + " " + random.Pick(kCompanyKinds);
  if (random.Below(2)) company += " " + random.Pick(kCompanySuffixes);
  file.SetText(contact::COMPANY, company);
  file.SetText(contact::FIRST_NAME, first);
  file.SetText(contact::MIDDLE_INITIAL, middle);
  file.SetText(contact::LAST_NAME, last);
  file.SetText(contact::SALUTATION, salutation);
  file.SetText(contact::NAME, FullName(salutation, first, middle, last));
  if (random.Below(5) == 0)
    file.SetText(contact::AKA, first.substr(0, 3) + "-" + last.substr(0, 4));
  file.SetText(contact::TITLE, random.Pick(kTitles));
  file.SetText(contact::PHONE1, Phone(random, place));
  if (random.Below(3) == 0) file.SetText(contact::PHONE2, Phone(random, place));
  if (random.Below(2) == 0) file.SetText(contact::FAX1, Phone(random, place));
  file.SetText(contact::ADDRESS1,
               std::to_string(10 + random.Below(9000)) + " " + random.Pick(kStreets));
  if (random.Below(4) == 0)
    file.SetText(contact::ADDRESS2, "Suite " + std::to_string(100 + random.Below(800)));
  file.SetText(contact::CITY, place.city);
  file.SetText(contact::STATE, place.state);
  file.SetText(contact::ZIPCODE, place.zip);
  file.SetText(contact::COUNTRY, "USA");
  if (random.Below(2)) file.SetText(contact::BIRTHDAY, RandomDate(random, 1940, 60));
  const int married = random.Below(3);
  file.SetText(contact::MARRIEDYND, married == 0 ? "?" : married == 1 ? "Y" : "N");
  if (married == 1) {
    file.SetText(contact::MARRIED, RandomDate(random, 1970, 50));
    file.SetText(contact::SPOUSES_NAME, random.Pick(kFirstNames));
  }
  file.SetNumber(contact::RECORD_NO, number);
  file.SetNumber(contact::MREC, 0);
  if (number % 50 == 9) AddMemo(file, contact::NOTES, 1 + random.Below(4), random);
  file.SetText(contact::IS1OPEN, kMark);
  const int counts[] = {plan.scheduled, plan.categories, plan.history};
  const FieldRef countFields[] = {contact::OPEN3COUNT, contact::OPEN4COUNT, contact::OPEN7COUNT};
  const FieldRef markFields[] = {contact::IS3OPEN, contact::IS4OPEN, contact::IS7OPEN};
  for (int i = 0; i < 3; ++i) {
    file.SetNumber(countFields[i], counts[i]);
    file.SetText(markFields[i], counts[i] > 0 ? kMark : " ");
  }
}

// The fields every sub-record takes from its contact.
RecordFile& LinkToContact(FileId id, FieldRef markField) {
  RecordFile& file = ClearBuffer(id);
  file.SetText(LinkField(id), Contacts().Text(contact::RECORD_NO));
  file.SetText(markField, kMark);
  return file;
}

void AddSecondAddress(Random& random) {
  RecordFile& file = LinkToContact(FileId::SecondAddress, second_address::IS2OPEN);
  const Place& place = random.Pick(kPlaces);
  file.SetText(second_address::ADDRESS2KIND, "2");
  file.SetText(second_address::ASSOC1PHONE, Contacts().Text(contact::PHONE1));
  file.SetText(second_address::ASSOC1FAX, Contacts().Text(contact::FAX1));
  file.SetText(second_address::ADDRESS12,
               std::to_string(10 + random.Below(9000)) + " " + random.Pick(kStreets));
  file.SetText(second_address::CITY2, place.city);
  file.SetText(second_address::STATE2, place.state);
  file.SetText(second_address::ZIPCODE2, place.zip);
  file.SetText(second_address::ASSOCIATE1,
               random.Pick(kFirstNames) + " " + random.Pick(kLastNames));
  if (random.Below(2))
    file.SetText(second_address::REFERRAL,
                 random.Pick(kFirstNames) + " " + random.Pick(kLastNames));
  int32_t number = 0;
  StoreRecord(file, number);
}

// The item fields of the schedule and the history.
struct ScheduleItem {
  static constexpr FieldRef WHDY = schedule::WHDY, HR = schedule::HR, TMIN = schedule::TMIN,
                            MIN = schedule::MIN, AM = schedule::AM, WHT = schedule::WHT,
                            DSC = schedule::DSC, COUNTER = schedule::COUNTER;
};
struct HistoryItem {
  static constexpr FieldRef WHDY = history::WHDY, HR = history::HR, TMIN = history::TMIN,
                            MIN = history::MIN, AM = history::AM, WHT = history::WHT,
                            DSC = history::DSC, COUNTER = history::COUNTER;
};

// The date, time and kind of a scheduled or history item.
template <typename Item>
void FillItem(RecordFile& file, Random& random, int firstYear, int kind) {
  const int hour = 8 + random.Below(10);  // 8 am to 5 pm
  const int minutes = random.Below(12) * 5;
  file.SetText(Item::WHDY, RandomDate(random, firstYear, 2));
  const int clock = hour % 12 == 0 ? 12 : hour % 12;
  file.SetText(Item::HR, (clock < 10 ? " " : "") + std::to_string(clock));
  file.SetText(Item::TMIN, std::to_string(minutes / 10));
  file.SetText(Item::MIN, std::to_string(minutes % 10));
  file.SetText(Item::AM, hour >= 12 ? "pm" : "am");
  file.SetText(Item::WHT, kKinds[static_cast<std::size_t>(kind)]);
  file.SetText(Item::DSC, random.Pick(kTopics));
  file.SetText(Item::COUNTER, "1");
}

void AddScheduledItems(int count, Random& random) {
  for (int stored = 0; stored < count;) {
    RecordFile& file = LinkToContact(FileId::Schedule, schedule::IS3OPEN);
    FillItem<ScheduleItem>(file, random, 2026, random.Below(3));
    file.SetText(schedule::NAME, Contacts().Text(contact::NAME));
    file.SetText(schedule::CO, Contacts().Text(contact::COMPANY));
    int32_t number = 0;
    // The same date, time and kind twice is refused by the link key: try
    // another time.
    if (StoreRecord(file, number)) ++stored;
  }
}

void AddCategories(int count, const std::vector<std::string>& categories, Random& random) {
  std::set<std::string> taken;
  while (static_cast<int>(taken.size()) < count && taken.size() < categories.size()) {
    const std::string& category = random.Pick(categories);
    if (!taken.insert(category).second) continue;
    RecordFile& file = LinkToContact(FileId::ContactCategories, contact_category::IS4OPEN);
    file.SetText(contact_category::CTGRY, category);
    file.SetText(contact_category::NAME, Contacts().Text(contact::NAME));
    file.SetText(contact_category::COMPANY, Contacts().Text(contact::COMPANY));
    file.SetText(contact_category::COUNTER, "1");
    int32_t number = 0;
    StoreRecord(file, number);
  }
}

void AddHistory(int count, Random& random) {
  for (int i = 0; i < count; ++i) {
    RecordFile& file = LinkToContact(FileId::History, history::IS7OPEN);
    const int kind = random.Below(3);
    FillItem<HistoryItem>(file, random, 2024, kind);
    file.SetText(history::RSLT, random.Pick(kOutcomes[static_cast<std::size_t>(kind)]));
    file.SetText(history::JUMP, "Y");
    file.SetText(history::NAME, Contacts().Text(contact::NAME));
    file.SetText(history::CO, Contacts().Text(contact::COMPANY));
    int32_t number = 0;
    StoreRecord(file, number);
  }
}

void AddNotes(FileId id, Random& random) {
  const bool five = id == FileId::Notes5;
  RecordFile& file =
      LinkToContact(id, five ? FieldRef(notes5::IS5OPEN) : FieldRef(notes6::IS6OPEN));
  file.SetText(five ? FieldRef(notes5::CNCRNG5) : FieldRef(notes6::CNCRNG6), random.Pick(kTopics));
  int32_t number = 0;
  StoreRecord(file, number);
}

bool AddContact(long number, const std::vector<std::string>& categories, Random& random) {
  const ContactPlan plan = PlanFor(number, random);
  FillContact(number, plan, random);
  int32_t recordNumber = 0;
  if (!StoreRecord(Contacts(), recordNumber)) return false;
  if (plan.secondAddress) AddSecondAddress(random);
  AddScheduledItems(plan.scheduled, random);
  AddCategories(plan.categories, categories, random);
  AddHistory(plan.history, random);
  if (plan.notes5) AddNotes(FileId::Notes5, random);
  if (plan.notes6) AddNotes(FileId::Notes6, random);
  return true;
}

// The categories of the categories file, in key order.
std::vector<std::string> ReadCategories() {
  RecordFile& file = FileOf(FileId::Categories);
  std::vector<std::string> categories;
  IndexFile& index = file.Key(1);
  char key[kKeyBufferSize];
  int32_t number = 0;
  ResetIndexPosition(index);
  while (NextIndexKey(index, number, key)) {
    ReadRecord(file.Data(), number, file.Buffer());
    categories.push_back(Trim(std::string(file.Text(category_list::CATEGORIES))));
  }
  return categories;
}

// The shipped categories files stand beside this program.
bool CopyShippedCategories(const fs::path& directory) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"}) {
    std::error_code error;
    if (fs::exists(directory / name)) continue;
    fs::copy_file(program / name, directory / name, error);
    if (error) {
      std::fprintf(stderr, "qvgen: cannot copy %s from %s: %s\n", name, program.c_str(),
                   error.message().c_str());
      return false;
    }
  }
  return true;
}

// Contacts written by one commit.
constexpr long kContactsPerCommit = 200;

int Usage() {
  std::fprintf(stderr, "usage: qvgen DIR N [SEED]\n");
  return 2;
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  if (qv::AnswerHelpOrVersion(argc, argv, "qvgen",
                              "usage: qvgen DIR N [SEED]\n"
                              "Fills the data directory DIR with N generated contacts (the same "
                              "SEED, the same files).\n"))
    return 0;
  using namespace qv;
  if (argc < 3 || argc > 4) return Usage();
  char* end = nullptr;
  const long count = std::strtol(argv[2], &end, 10);
  if (*end != 0 || count < 0 || count > 9999999) return Usage();
  unsigned long seed = 1;
  if (argc == 4) {
    seed = std::strtoul(argv[3], &end, 10);
    if (*end != 0) return Usage();
  }
  const fs::path directory = fs::absolute(argv[1]);
  std::error_code error;
  fs::create_directories(directory, error);
  if (error || !CopyShippedCategories(directory)) return 1;
  if (fs::exists(directory / "LS1.DAT")) {
    std::fprintf(stderr, "qvgen: %s already holds contacts\n", directory.c_str());
    return 1;
  }
  DatesInit();
  InitEngine();
  SetDataPath(directory.string());
  RecoveryReport recovery = RecoverJournal(directory.c_str(), IsApplicationFileName);
  if (recovery.outcome == RecoveryOutcome::Refused) {
    std::fprintf(stderr, "qvgen: %s\n", recovery.message.c_str());
    return 1;
  }
  if (!OpenAllFiles()) {
    std::fprintf(stderr, "qvgen: cannot open the files in %s\n", directory.c_str());
    return 1;
  }
  SetFatalErrorHook(CloseAllFiles);
  const std::vector<std::string> categories = ReadCategories();
  Random random(seed);
  Random uids(seed ^ 0x5549445355494453ULL);
  uidRandom = &uids;
  SetUidRandomSource(SeededUidBytes);
  // Large transactions: a bulk load that fails is simply run again.
  for (long number = 1; number <= count; ++number) {
    if ((number - 1) % kContactsPerCommit == 0) BeginUpdate();
    AddContact(number, categories, random);
    if (number % kContactsPerCommit == 0 || number == count) CommitUpdate();
  }
  CloseAllFiles();
  // Closing made every commit durable in the files, so the journal holds
  // nothing: the directory is left as if written without one.
  fs::remove(directory / kJournalName, error);
  std::printf("qvgen: %ld contacts in %s\n", count, directory.c_str());
  return 0;
}
