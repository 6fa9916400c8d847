#include "tests/app/app_workload.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/identities.h"
#include "records/keys.h"
#include "app/list_lines.h"
#include "records/memo_chains.h"
#include "records/own_files_check.h"
#include "app/program.h"
#include "records/program_paths.h"
#include "records/shipped_files.h"
#include "app/record_ops.h"
#include "app/record_state.h"
#include "app/startup_files.h"
#include "console/keyboard.h"
#include "engine/checker.h"
#include "engine/io_error.h"
#include "engine/data_file.h"
#include "engine/transaction.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/process.h"
#include "services/settings_block.h"
#include "tests/app/headless_program.h"
#include "tests/app/key_script.h"
#include "tests/records/test_files.h"
#include "app/screen_commands.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

Step Command(int command) {
  return Check([command] { RunScreenCommand(static_cast<ScreenCommand>(command)); });
}

// The UIDs a run gives are the same in every run of the same script on the
// same files, so that a crashed run's files can be compared with the
// reference run's; they follow from the UIDs already given, so that a later
// run never gives one again.
uint64_t uidState = 0;
void RepeatableUidBytes(uint8_t bytes[16]) {
  for (int i = 0; i < 16; ++i) {
    uidState = uidState * 6364136223846793005ull + 1442695040888963407ull;
    bytes[i] = static_cast<uint8_t>(uidState >> 56);
  }
}

void StartRepeatableUids(const std::string& directory) {
  std::ifstream in(fs::path(directory) / "QVUIDS.DAT", std::ios::binary);
  uidState = 0x9E3779B97F4A7C15ull;
  for (std::istreambuf_iterator<char> byte(in), end; byte != end; ++byte)
    uidState = (uidState ^ static_cast<uint8_t>(*byte)) * 1099511628211ull;
  SetUidRandomSource(RepeatableUidBytes);
}

// The program as its command line starts it on `directory`, with the
// compiled read-only files from the build and a settings folder beside the
// data directory (shared by the trials there, and never part of the data).
void PrepareProgram(const std::string& directory) {
  StartRepeatableUids(directory);
  PrepareCommandLine(directory, fs::path(directory).parent_path() / "settings", directory, 1995, 3,
                     14, 9, 0);
  StartAllModules();
  Engine().MultiUserMode = false;
  RegisterListRoutines();
  UseWindowStartupScreens();
}

// What the program does from its data path to its quit, reporting the
// step that failed.
std::string RunProgramSteps() {
  switch (RunSession()) {
    case SessionEnd::Quit: return {};
    case SessionEnd::PathRefused: return "the data path was refused";
    case SessionEnd::Declined: return "the new database was declined";
    case SessionEnd::InUse: return "the data directory was in use";
    case SessionEnd::JournalRefused: return "the journal was refused";
    case SessionEnd::FilesNotOpened: return "the files did not open";
  }
  return "an unknown end of the session";
}

// Feeds the script; a program that still waits for keys when the script is
// done has left it (a notice or a question the workload did not expect),
// and the child ends rather than wait for ever.
constexpr int kScriptOverrun = 3;
void FeedOrEnd() {
  if (nextStep >= script.size()) _exit(kScriptOverrun);
  FeedScript();
}

// The records in use of the contacts file (memo chain records left out).
int StoredContacts() {
  DataFile& data = *File(1).DataHandle();
  std::vector<char> record(data.recordLength);
  int contacts = 0;
  for (int32_t n = 1; n < RecordCount(data); ++n) {
    ReadRecord(data, n, record.data());
    int32_t status = 0;
    std::memcpy(&status, record.data(), sizeof status);
    contacts += status == 0;
  }
  return contacts;
}

// The workload: which operation comes next, and the keys that run it.
class Workload {
 public:
  Workload(uint32_t seed, const std::function<void(int)>& afterCommit)
      : random_(seed), afterCommit_(afterCommit) {}

  // The random workload: `operations` operations drawn from the seed,
  // now and then after a step to another contact.
  Script Build(int operations) {
    std::vector<Script> drawn;
    for (int n = 1; n <= operations; ++n) {
      Script steps = contacts_ > 1 && Draw(3) == 0 ? AnotherContact() : Script{};
      steps += Keys(contacts_ == 0 ? Operation::AddContact : Drawn(), n);
      drawn.push_back(std::move(steps));
    }
    return Framed(drawn);
  }

  // The given operations, on whichever contact is current.
  Script Build(const std::vector<Operation>& operations) {
    std::vector<Script> listed;
    for (std::size_t i = 0; i < operations.size(); ++i)
      listed.push_back(Keys(operations[i], static_cast<int>(i) + 1));
    return Framed(listed);
  }

  // What went wrong on the way: an operation left unfinished, or the
  // program's contacts differing from the workload's count at the end.
  const std::string& Problem() const { return problem_; }

 private:
  unsigned Draw(unsigned below) { return static_cast<unsigned>(random_() % below); }

  std::string Word(int length) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    std::string word(1, static_cast<char>('A' + Draw(26)));
    for (int i = 1; i < length; ++i) word += kLetters[Draw(26)];
    return word;
  }

  std::string Text(int words) {
    std::string text;
    for (int i = 0; i < words; ++i) text += (i ? " " : "") + Word(2 + static_cast<int>(Draw(8)));
    return text;
  }

  // Weighted: adds of sub-records and memos come more often than the
  // contact's own add, edit and delete.
  Operation Drawn() {
    static constexpr Operation kDraws[] = {
        Operation::AddContact,      Operation::AddContact,     Operation::CopyContact,
        Operation::EditContact,     Operation::DeleteContact,  Operation::ContactNotes,
        Operation::SecondAddress,   Operation::ScheduledItem,  Operation::ScheduledItem,
        Operation::FinishItem,      Operation::HistoryItem,    Operation::Category,
        Operation::ScreenFiveNotes, Operation::ScreenSixNotes, Operation::EmailAddress};
    return kDraws[Draw(std::size(kDraws))];
  }

  // From the first contact down, never past the last (which would stop at
  // a notice).
  Script AnotherContact() {
    Script steps{Command(101), Command(4)};
    for (unsigned down = Draw(static_cast<unsigned>(contacts_)); down > 0; --down)
      steps += Key(key::Down);
    return steps;
  }

  Script Keys(Operation operation, int n) {
    switch (operation) {
      case Operation::AddContact: return AddContact();
      case Operation::CopyContact: return CopyContact();
      case Operation::EditContact: return EditContact();
      case Operation::DeleteContact: return DeleteContact();
      case Operation::ContactNotes: return ContactNotes();
      case Operation::SecondAddress: return SecondAddress();
      case Operation::ScheduledItem: return ScheduledItem(n);
      case Operation::FinishItem: return FinishItem(n);
      case Operation::HistoryItem: return HistoryItem();
      case Operation::Category: return Category(n);
      case Operation::ScreenFiveNotes: return ScreenNotes(105);
      case Operation::ScreenSixNotes: return ScreenNotes(106);
      case Operation::EmailAddress: return EmailAddress();
    }
    return {};
  }

  // Each operation followed by its acknowledgement (the program is back on
  // the bar with it done: it has committed) and a minute on the clock; at
  // the end the count of contacts, then the quit.
  Script Framed(std::vector<Script>& operations) {
    // The database may hold contacts before the workload starts.
    Script steps{Check([this] { contactsBefore_ = StoredContacts(); })};
    for (std::size_t i = 0; i < operations.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      steps += operations[i];
      steps += Check([this, n] {
        if (problem_.empty() && CurrentOperation != RecordOperation::None)
          problem_ = "operation " + std::to_string(n) + " did not end";
        afterCommit_(n);
        platform::AdvanceVirtualClock(60 * 1000);
      });
    }
    steps += Check([this] {
      const int stored = StoredContacts();
      if (problem_.empty() && stored != contactsBefore_ + contacts_)
        problem_ = "the program has " + std::to_string(stored) + " contacts, the workload " +
                   std::to_string(contactsBefore_ + contacts_);
    });
    steps += Key(key::AltX);
    steps += Key('Y');
    steps += Key(key::Enter);
    return steps;
  }

  Script AddContact() {
    ++contacts_;
    Script steps{Command(101), Key(key::Ins)};
    steps += Typed(Word(3 + static_cast<int>(Draw(10))));
    steps += Key(key::F10);
    return steps;
  }

  Script CopyContact() {
    ++contacts_;
    return Script{Command(101), Command(8), Key(key::F10)};
  }

  Script EditContact() {
    Script steps{Command(101), Command(6), Key(key::F5)};
    steps += Typed(Word(3 + static_cast<int>(Draw(10))));
    steps += Key(key::F10);
    return steps;
  }

  Script DeleteContact() {
    contacts_ = std::max(contacts_ - 1, 0);
    return Script{Command(101), Key(key::Del), Key('Y')};
  }

  Script ContactNotes() {
    Script steps{Command(101), Key(key::F3)};
    steps += Typed(Text(1 + static_cast<int>(Draw(30))));
    steps += Key(key::F10);
    return steps;
  }

  // Screen 2 takes the kind of address as it comes and the first line.
  Script SecondAddress() {
    Script steps{Command(102), Command(6), Key(key::Enter), Key(key::F5)};
    steps += Typed(Text(2));
    steps += Key(key::F10);
    return steps;
  }

  // A call on a date of its own, so that no two items collide.
  Script ScheduledItem(int n) { return Script{Command(103)} + CallKeys(n); }

  Script CallKeys(int n) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d%02d%04d", 1 + n % 12, 1 + n / 12 % 28, 1996 + n / 336);
    Script steps{Key(key::Ins)};
    steps += Typed("Call:");
    steps += Key(key::Enter);
    steps += Key(key::Esc);  // the calendar the new item offers
    steps += Typed(date);
    steps += Key(key::F10);
    steps += Typed(Text(3));
    steps += Key(key::F10);
    return steps;
  }

  // Whether the contact has a call shows only when the script runs: the
  // keys of the deletion (the question, then the outcome "Rcvd"), or of a
  // new call, go in from there.
  Script FinishItem(int n) {
    std::vector<platform::InputEvent> deletion, addition;
    for (const Step& step : Script{Key(key::Del), Key('Y'), Key(key::Down), Key(key::Enter)})
      deletion.push_back(step.event);
    for (const Step& step : CallKeys(n)) addition.push_back(step.event);
    return Script{Command(103), Check([deletion, addition] {
                    for (const platform::InputEvent& event :
                         File(3).recordPresent&& BelongsToContact(File(3)) ? deletion : addition)
                      platform::PushInput(event);
                  }),
                  Idle()};  // the pushed keys are taken before the next step
  }

  Script HistoryItem() {
    Script steps{Command(101), Command(20)};
    steps += Typed("Call:");
    steps += Key(key::Enter);
    steps += Typed("Made");
    steps += Key(key::Enter);
    steps += Typed(Text(3));
    steps += Key(key::F10);
    return steps;
  }

  // A new category, typed into the look-up's form and taken into the
  // contact's list.
  Script Category(int n) {
    Script steps{Command(104), Key(key::Ins)};
    steps += Typed("Mz " + Word(5) + " " + std::to_string(n));
    steps += Key(key::Enter);
    steps += Idle();  // the list opens
    steps += Key(key::Esc);
    steps += Typed("Mz " + Word(4) + " " + std::to_string(n));
    steps += Key(key::F10);
    steps += Key(key::F10);
    return steps;
  }

  // The box on screen 1: a new address (kind and name as the form offers
  // them, type, preferred, value), then the box closed.
  Script EmailAddress() {
    Script steps{Command(101), Key(key::F4), Key(key::Ins), Key(key::Enter), Key(key::Enter)};
    steps += Typed("work");
    steps += Key(key::Enter);
    steps += Typed(Draw(2) == 0 ? "Y" : "N");
    steps += Typed(Word(4 + static_cast<int>(Draw(6))) + "@example.org");
    steps += Key(key::Enter);
    steps += Key(key::Esc);
    return steps;
  }

  // The subject, then the memo (new or edited), stored with F10.
  Script ScreenNotes(int command) {
    Script steps{Command(command), Command(6)};
    steps += Typed(Word(3 + static_cast<int>(Draw(10))));
    steps += Key(key::Enter);
    steps += Typed(Text(1 + static_cast<int>(Draw(60))));
    steps += Key(key::CtrlPgDn);
    steps += Key(key::F10);
    return steps;
  }

  std::mt19937 random_;
  std::function<void(int)> afterCommit_;
  int contacts_ = 0;
  int contactsBefore_ = 0;
  std::string problem_;
};

// The offsets of a file's memo fields in its record.
std::vector<int> MemoOffsets(int file) {
  std::vector<int> offsets;
  const FieldTable& table = File(file).Table();
  for (int i = 0; i < table.fieldCount; ++i)
    if (table.fields[i].type == 'M') offsets.push_back(table.fields[i].offset);
  return offsets;
}

std::string CheckFiles(const fs::path& directory) {
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    const int length = File(file).RecordLength();
    const fs::path data = directory / ApplicationFileOf(FileIdOf(file)).dataFileName;
    const CheckResult result = CheckDataFileAt(data.c_str(), length);
    if (!result.Ok()) return data.filename().string() + ": " + result.problems.front();
    const std::vector<std::string> chains =
        CheckMemoChains(data.c_str(), length, MemoOffsets(file));
    if (!chains.empty()) return data.filename().string() + ": " + chains.front();
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      const KeyDefinition& definition = KeyDefinitionOf(FileIdOf(file), key);
      if (definition.length == 0) continue;
      const fs::path index = directory / definition.fileName;
      const CheckResult check =
          CheckIndexFileAt(index.c_str(), definition.length, definition.duplicates);
      if (!check.Ok()) return index.filename().string() + ": " + check.problems.front();
    }
    // What is ours agrees with what it stands for: the indexes with the
    // records, the UIDs and kept entries with the contacts.
    std::vector<std::string> problems = CheckOwnIndexes(directory.string(), FileIdOf(file));
    for (const std::string& problem :
         CheckOwnFileAgainstContacts(directory.string(), FileIdOf(file)))
      problems.push_back(problem);
    if (!problems.empty()) return problems.front();
  }
  return {};
}

}  // namespace

void CreateApplicationDatabase(const std::string& directory) {
  PrepareProgram(directory);
  for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"})
    fs::copy_file(fs::path(QV_BUILD_DIR) / name, fs::path(directory) / name,
                  fs::copy_options::overwrite_existing);
  // The first start names where it made the database, until a key.
  Feed({Check([] {
          if (ScreenShows(kNewDatabaseTitle))
            platform::PushInput(platform::InputEvent::Key(' ', 0));
        }),
        Key(key::AltX), Key('Y'), Key(key::Enter)});
  platform::SetStarvedInputHook(FeedOrEnd);
  const std::string problem = RunProgramSteps();
  if (!problem.empty()) std::fprintf(stderr, "creating the database: %s\n", problem.c_str());
}

namespace {

std::string RunScript(const std::string& directory, Workload& workload, Script steps) {
  PrepareProgram(directory);
  Feed(std::move(steps));
  platform::SetStarvedInputHook(FeedOrEnd);
  std::string problem = RunProgramSteps();
  if (problem.empty()) problem = workload.Problem();
  if (problem.empty() && nextStep != script.size())
    problem = "the program quit before the script's end";
  return problem;
}

}  // namespace

std::string RunApplicationWorkload(const std::string& directory, uint32_t seed, int operations,
                                   const std::function<void(int)>& afterCommit) {
  Workload workload(seed, afterCommit);
  Script steps = workload.Build(operations);
  return RunScript(directory, workload, std::move(steps));
}

std::string RunApplicationOperations(const std::string& directory, uint32_t seed,
                                     const std::vector<Operation>& operations,
                                     const std::function<void(int)>& afterCommit) {
  Workload workload(seed, afterCommit);
  Script steps = workload.Build(operations);
  return RunScript(directory, workload, std::move(steps));
}

std::string RecoverAndCheckApplicationFiles(const std::string& directory) {
  PrepareProgram(directory);
  // The notice after a recovery stays until a key.
  Feed({Check([] {
          if (ScreenShows(kRecoveredTitle)) platform::PushInput(platform::InputEvent::Key(' ', 0));
        }),
        Key(key::AltX), Key('Y'), Key(key::Enter)});
  platform::SetStarvedInputHook(FeedOrEnd);
  const std::string problem = RunProgramSteps();
  if (!problem.empty()) return problem;
  return CheckFiles(directory);
}

uint64_t ApplicationFilesDigest(const std::string& directory) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory))
    // The journal, the in-use file, their temporary names and the readers'
    // lock file are the engine's, not data.
    if (entry.is_regular_file() && entry.path().filename().string().rfind("ZVJOURN.", 0) != 0 &&
        entry.path().filename().string().rfind("QVINUSE.", 0) != 0 &&
        entry.path().filename() != "QVREAD.LCK")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  uint64_t digest = 1469598103934665603ull;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    for (char c : file.filename().string())
      digest = (digest ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    digest = (digest ^ bytes.size()) * 1099511628211ull;
    for (char byte : bytes) digest = (digest ^ static_cast<uint8_t>(byte)) * 1099511628211ull;
  }
  return digest;
}

}  // namespace qv::testing
