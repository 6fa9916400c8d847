// search_speed: Find by any letter case and accent, by telephone digits and
// by e-mail address, on a qvgen address book (100,000 contacts unless told),
// beside the search in the fixed index as it matched before; and the first
// open of a database made before the indexes of our own.
//
//   search_speed [DIRECTORY] [COUNT]
//
// The address book is made once in DIRECTORY (default: a folder in the
// temporary directory, kept for the next run) with `qvgen DIR COUNT 7`, and
// every contact is given a kept e-mail address there (first.last.N@company
// .example).  Each measurement runs in a child process on the headless
// display, after the program's start-up:
//
//   exact       1,000 prefixes of stored last names, typed in their own
//               case, in the fixed last-name index (LS1.K3): what Find did
//   folded      the same prefixes in lower case, in upper case and with an
//               accent on the first vowel, in its folded twin (QVLS1.F3):
//               what Find does now
//   digits      1,000 seven-digit prefixes of stored telephone numbers, in
//               the telephone index (QVLS1.TEL)
//   e-mail      1,000 prefixes of the kept addresses in upper case, in the
//               kept e-mail index (QVPROPS.K2), the contact looked up
//   list key    a letter typed into the list of records on the folded
//               twin (its typed search, the list filled again)
// Each search does what Find does: the key form of the value, the seek, one
// entry ahead and back, and the record found made current with its
// sub-records (GoToRecord).  Mean and slowest, in milliseconds.
//
//   first open  the start-up's OpenAllFiles on a copy without the files of
//               our own, which it builds (every index of our own, a UID for
//               every contact and item), and the size of what it built
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/list_lines.h"
#include "bench/headless_program.h"
#include "app/main_loop.h"
#include "app/program.h"
#include "app/record_start.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "app/search.h"
#include "app/trace_back.h"
#include "console/keyboard.h"
#include "engine/index_file.h"
#include "engine/transaction.h"
#include "lists/record_list.h"
#include "platform/display.h"
#include "records/application_files.h"
#include "records/kept_properties.h"
#include "records/keys.h"
#include "records/program_paths.h"
#include "screen/window.h"
#include "screen/window_file.h"
#include "tests/records/test_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Timing {
  double mean = 0, slowest = 0;
  int count = 0, found = 0;
};

struct Figures {
  Timing exact, folded, digits, email, listKey;
  double firstOpen = 0;
};

using qv::bench::programDirectory;

void StartProgram(const std::string& data) {
  qv::bench::StartHeadlessProgram(data, "search_speed");
}

// The keys of an index, one of each text, in key order.
std::vector<std::string> IndexTexts(int file, int key) {
  std::vector<std::string> texts;
  qv::IndexFile& index = qv::File(file).Key(key);
  char text[qv::kKeyBufferSize];
  int32_t reference = 0;
  qv::ResetIndexPosition(index);
  while (qv::NextIndexKey(index, reference, text))
    if (texts.empty() || texts.back() != text) texts.push_back(text);
  return texts;
}

std::vector<std::string> Picked(const std::vector<std::string>& from, int count,
                                const std::function<std::string(std::string, std::mt19937&)>& cut) {
  std::mt19937 random(7);
  std::vector<std::string> picked;
  for (int i = 0; i < count; ++i) picked.push_back(cut(from[random() % from.size()], random));
  return picked;
}

// Find's work for one typed value on screen 1's key.
bool Find(int key, const std::string& typed, bool viaTwin) {
  const qv::SearchedIndex searched = viaTwin ? qv::SearchedIndexOf(qv::FileId::Contacts, key)
                                             : qv::SearchedIndex{qv::FileId::Contacts, key};
  char prefix[qv::kKeyBufferSize] = {};
  std::strncpy(prefix, typed.c_str(), sizeof prefix - 1);
  qv::KeyForm(prefix, searched.file, searched.key);
  qv::RecordFile& file = qv::FileOf(searched.file);
  qv::IndexFile& index = file.Key(searched.key);
  int32_t& slot = file.currentRecordNo;
  char found[qv::kKeyBufferSize];
  std::strcpy(found, prefix);
  const bool sought = qv::SeekKey(index, slot, found).Ok();
  const bool matches = sought && qv::StartsWith(found, prefix);
  const int32_t record = slot;
  char next[qv::kKeyBufferSize];
  qv::NextIndexKey(index, slot, next);
  qv::PrevIndexKey(index, slot, next);
  qv::GoToRecord(qv::RecordFoundFor(qv::FileId::Contacts, searched, record));
  return matches;
}

Timing Time(const std::vector<std::string>& values,
            const std::function<bool(const std::string&)>& run) {
  Timing timing;
  for (const std::string& value : values) {
    const auto start = Clock::now();
    timing.found += run(value) ? 1 : 0;
    const double took = Milliseconds(start, Clock::now());
    timing.mean += took;
    timing.slowest = std::max(timing.slowest, took);
  }
  timing.count = static_cast<int>(values.size());
  timing.mean /= std::max(1, timing.count);
  return timing;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
// "Garcia" as "Gárcia": the first vowel with an acute accent (CP437).
std::string Accented(std::string text) {
  const std::string vowels = "aeiou", acute = "\xA0\x82\xA1\xA2\xA3";
  for (char& c : text)
    if (const std::size_t v = vowels.find(c); v != std::string::npos) {
      c = acute[v];
      break;
    }
  return text;
}

// The list's typed search: each key typed seeks again and fills the list.
int listKeys = 0;
Clock::time_point keyTyped;
Timing listTiming;
uint8_t TypedKeys() {
  static const char typed[] = "gonzhlrsmwtbc";
  const auto now = Clock::now();
  if (listKeys > 0) {
    const double took = Milliseconds(keyTyped, now);
    listTiming.mean += took;
    listTiming.slowest = std::max(listTiming.slowest, took);
    ++listTiming.count;
  }
  qv::Keyboard().lastKeyExtended = false;
  if (listKeys >= static_cast<int>(sizeof typed) - 1) return qv::key::Esc;
  keyTyped = Clock::now();
  return static_cast<uint8_t>(typed[listKeys++]);
}

Figures MeasureSearches(const std::string& data) {
  StartProgram(data);
  Figures figures;
  const std::vector<std::string> names = IndexTexts(1, 3);
  const auto prefixOf = [](std::string name, std::mt19937& random) {
    name.resize(std::min<std::size_t>(name.find(' '), 3 + random() % 6));
    return name;
  };
  const std::vector<std::string> prefixes = Picked(names, 1000, prefixOf);
  figures.exact = Time(prefixes, [](const std::string& p) { return Find(3, p, false); });
  std::vector<std::string> variants;
  for (std::size_t i = 0; i < prefixes.size(); ++i)
    variants.push_back(i % 3 == 0   ? Lower(prefixes[i])
                       : i % 3 == 1 ? Upper(prefixes[i])
                                    : Accented(prefixes[i]));
  figures.folded = Time(variants, [](const std::string& p) { return Find(3, p, true); });
  const std::vector<std::string> phones =
      Picked(IndexTexts(1, 24), 1000,
             [](std::string digits, std::mt19937&) { return digits.substr(0, 7); });
  figures.digits = Time(phones, [](const std::string& p) { return Find(24, p, true); });
  const std::vector<std::string> emails =
      Picked(IndexTexts(9, 2), 1000, [](std::string address, std::mt19937& random) {
        return address.substr(0, 6 + random() % 10);
      });
  figures.email =
      Time(emails, [](const std::string& p) { return Find(qv::kEmailSearchKey, p, true); });
  // The list on the folded twin, from its start, typed into.
  const qv::SearchedIndex twin = qv::SearchedIndexOf(qv::FileId::Contacts, 3);
  qv::IndexFile& index = qv::File(1).Key(twin.key);
  char start[qv::kKeyBufferSize] = "";
  qv::ResetIndexPosition(index);
  qv::NextIndexKey(index, qv::File(1).currentRecordNo, start);
  qv::ReadKey = TypedKeys;
  qv::ListRecords(1, twin.key, "", index, 2, 2, 78, 25);
  listTiming.mean /= std::max(1, listTiming.count);
  figures.listKey = listTiming;
  return figures;
}

Figures MeasureFirstOpen(const std::string& data) {
  qv::platform::StartHeadlessDisplay(25, true);
  qv::StartAllModules();
  qv::SetDataPath(data);
  Figures figures;
  const auto start = Clock::now();
  if (!qv::OpenAllFiles()) _exit(2);
  figures.firstOpen = Milliseconds(start, Clock::now());
  qv::CloseAllFiles();
  return figures;
}

// Every contact keeps an e-mail address made from its names and company.
void GiveEveryContactAnAddress(const std::string& data) {
  qv::platform::StartHeadlessDisplay(25, true);
  qv::StartAllModules();
  qv::SetDataPath(data);
  qv::RecoverJournal(data.c_str());
  if (!qv::OpenAllFiles()) _exit(2);
  qv::RecordFile& contacts = qv::File(1);
  const auto trimmed = [](std::string_view text) {
    std::string word(text.substr(0, text.find(' ')));
    return Lower(word);
  };
  qv::BeginUpdate();
  for (int32_t record = 1; record < qv::RecordCount(contacts.Data()); ++record) {
    if (!contacts.ReadStored(record) || !contacts.HoldsOwningRecord()) continue;
    const long number = static_cast<long>(contacts.Number(qv::contact::RECORD_NO));
    const std::string address = trimmed(contacts.Text(qv::contact::FIRST_NAME)) + "." +
                                trimmed(contacts.Text(qv::contact::LAST_NAME)) + "." +
                                std::to_string(number) + "@" +
                                trimmed(contacts.Text(qv::contact::COMPANY)) + ".example";
    qv::WriteKeptEntries(qv::ApplicationFiles(), number,
                         {{'P', "EMAIL", address, "EMAIL;TYPE=work;PREF=1"}});
    if (number % 2000 == 0) {
      qv::CommitUpdate();
      qv::BeginUpdate();
    }
  }
  qv::CommitUpdate();
  qv::CloseAllFiles();
  _exit(0);
}

long long OwnBytes(const fs::path& directory) {
  long long bytes = 0;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().filename().string().rfind("QV", 0) == 0)
      bytes += static_cast<long long>(entry.file_size());
  return bytes;
}

void PrintTiming(const char* what, const Timing& t) {
  std::printf("%-12s %8d %8d %12.4f %12.3f\n", what, t.count, t.found, t.mean, t.slowest);
}

}  // namespace

int main(int argc, char** argv) {
  programDirectory = fs::canonical("/proc/self/exe").parent_path().string();
  const fs::path root =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "qv-search-bench";
  const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
  const fs::path data = root / std::to_string(count);
  if (!fs::exists(data / "LS1.DAT")) {
    fs::remove_all(data);
    const std::string command = programDirectory + "/qvgen " + data.string() + " " +
                                std::to_string(count) + " 7 >/dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "search_speed: %s failed\n", command.c_str());
      return 1;
    }
    const pid_t child = fork();
    if (child == 0) GiveEveryContactAnAddress(data.string());
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  Figures searches, opened;
  if (!qv::bench::MeasureInChild<Figures>([&] { return MeasureSearches(data.string()); },
                                          searches)) {
    std::fprintf(stderr, "search_speed: the searches failed\n");
    return 1;
  }
  // An older database: the same files without ours.
  const fs::path older = root / (std::to_string(count) + "-older");
  fs::remove_all(older);
  fs::create_directories(older);
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.path().filename().string().rfind("QV", 0) != 0)
      fs::copy_file(entry.path(), older / entry.path().filename());
  if (!qv::bench::MeasureInChild<Figures>([&] { return MeasureFirstOpen(older.string()); },
                                          opened)) {
    std::fprintf(stderr, "search_speed: the first open failed\n");
    return 1;
  }
  std::printf("%d contacts\n%-12s %8s %8s %12s %12s\n", count, "search", "values", "found",
              "mean ms", "slowest ms");
  PrintTiming("exact", searches.exact);
  PrintTiming("folded", searches.folded);
  PrintTiming("digits", searches.digits);
  PrintTiming("e-mail", searches.email);
  PrintTiming("list key", searches.listKey);
  std::printf("first open of an older database: %.0f ms, %.1f MB of our own built\n",
              opened.firstOpen, static_cast<double>(OwnBytes(older)) / (1024 * 1024));
  fs::remove_all(older);
  return 0;
}
