// qvio: the contacts and appointments of a data directory in the formats
// other programs read and write.
//
//   qvio [--data DIR] export vcard [--version 4.0|3.0] [--output FILE]
//   qvio [--data DIR] export csv [--columns own|google|outlook] [--output FILE]
//   qvio [--data DIR] export ical [--output FILE]
//   qvio [--data DIR] export aliases [--output FILE]
//   qvio [--data DIR] query TEXT...
//   qvio [--data DIR] import vcard [--charset NAME] FILE...
//   qvio [--data DIR] import csv [--charset NAME] FILE...
//   qvio [--data DIR] agenda [DAYS] [--from YYYY-MM-DD]
//   qvio [--data DIR] remind [--run COMMAND [ARGUMENT...]]
//   qvio [--data DIR] sync [--check] [--progress] [--config FILE]
//
// The data directory is the current directory unless --data gives another.
// Exit codes: 0 done; 1 refused or failed, nothing changed; 2 wrong
// arguments; 3 imported, but some cards or rows could not be read and were
// skipped, or exported without the contacts that could not be read, or
// synced in part (each is named on standard error); 4 saved but not completed: the
// import is in the journal and the next start (of the program or of qvio)
// completes it.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io_error.h"
#include "exchange/contact_csv.h"
#include "exchange/contact_csv_dialects.h"
#include "exchange/contact_import.h"
#include "exchange/import_plan.h"
#include "exchange/contact_store.h"
#include "exchange/contact_vcard.h"
#include "exchange/csv.h"
#include "exchange/data_directory.h"
#include "exchange/icalendar_writer.h"
#include "exchange/mail_aliases.h"
#include "exchange/mail_contacts.h"
#include "exchange/remind.h"
#include "exchange/text_encoding.h"
#include "exchange/text_source.h"
#include "exchange/vcard_reader.h"
#include "exchange/schedule_export.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "sync/sync_command.h"
#include "services/settings_block.h"
#include "util/dates.h"
#include "util/version.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Some cards or rows skipped on an import, or contacts that could not be
// read left out of an export or the agenda; each is named.
constexpr int kPartlyDone = 3;
constexpr int kSavedNotCompleted = 4;

constexpr const char* kUsageText =
    "usage: qvio [--data DIR] COMMAND ...\n"
    "\n"
    "  export vcard [--version 4.0|3.0] [--output FILE]   every contact as a vCard\n"
    "  export csv [--columns own|google|outlook] [--output FILE]\n"
    "                                                     one row per contact, UTF-8\n"
    "  export ical [--output FILE]                        scheduled and history items\n"
    "  export aliases [--output FILE]                     a mail alias file (mutt, neomutt)\n"
    "  query TEXT                                         e-mail addresses for a mail program\n"
    "                                                     (mutt's and neomutt's query_command)\n"
    "  import vcard [--charset NAME] FILE...              vCard 2.1, 3.0 and 4.0 files\n"
    "  import csv [--charset NAME] FILE...                own, Google or Outlook columns\n"
    "  agenda [DAYS] [--from YYYY-MM-DD]                  the coming DAYS days (default 7)\n"
    "  remind [--run COMMAND [ARGUMENT...]]               what has come due, each item once;\n"
    "                                                     --run: COMMAND ... SUMMARY BODY per "
    "item\n"
    "  sync [--progress] [--config FILE]                  contacts and items both ways with the\n"
    "                                                     server's address book and calendar\n"
    "  sync --check [--config FILE]                       sign in to the server and name the\n"
    "                                                     address book and calendar found\n"
    "\n"
    "  --data DIR   the data directory (default: the current directory)\n"
    "  --help       this text;  --version  the version\n"
    "\n"
    "Exports, agenda and query also read while quorvantel has the data open.\n"
    "\n"
    "Exit codes: 0 done, 1 refused or failed (nothing changed) or no address found\n"
    "by query, 2 wrong arguments, 3 some cards or rows skipped on an import, damaged\n"
    "contacts or unusable addresses left out of an export (each is named), or\n"
    "(remind) told some items while a command failed for\n"
    "others, which are tried again next time, or synced in part (the next sync goes\n"
    "on); 4 saved but not completed (the change\n"
    "is in the journal; the next start of quorvantel or a qvio import completes it).\n";

int Usage(const std::string& problem) {
  // An empty problem prints the usage text alone, as when no command is given. The exit code is
  // returned so that callers can write it as one return statement.
  if (!problem.empty()) std::fprintf(stderr, "qvio: %s\n", problem.c_str());
  std::fputs(kUsageText, stderr);
  return kUsage;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "qvio: %s\n", message.c_str());
  return kFailed;
}

// A database error ends the run (the files are closed by then): its cause,
// and whether the change was saved for the next start to complete.
void EndOnDatabaseError(const FatalError& error) {
  std::fprintf(stderr, "qvio: %s (report in %s)\n", error.Cause().c_str(), kErrorReportName);
  if (!error.Remedy().empty()) std::fprintf(stderr, "qvio: %s\n", error.Remedy().c_str());
  if (error.changeSaved) {
    std::fprintf(stderr, "qvio: the change is saved and will be completed at the next start\n");
    platform::ExitProgram(kSavedNotCompleted);
  }
  std::fprintf(stderr, "qvio: nothing was changed\n");
  platform::ExitProgram(kFailed);
}

struct Options {
  std::string directory = ".";
  std::vector<std::string> words;  // command and its own arguments
};

std::string Absolute(const std::string& path) {
  std::error_code error;
  // If the path cannot be made absolute, it is returned as given, and opening it then reports the
  // trouble. Normalising works on the text alone: "/data/old/../book" becomes "/data/book".
  const fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Where an export goes, written while it is made: standard output; a device
// or a pipe (/dev/null, a fifo), written to as it stands, never replaced; or
// a regular file (or a new one), replaced whole at the end and only then: a
// new name beside it made exclusively, renamed over it (platform/files.h,
// FileInPlace); through a symbolic link, the file it names.  A new file is
// readable by its owner only; an existing one keeps its mode.
class ExportOutput {
 public:
  ~ExportOutput() {
    if (direct_ != nullptr && direct_ != stdout) std::fclose(direct_);
  }

  bool Open(const std::string& path, std::string& reason) {
    path_ = path;
    if (path.empty() || path == "-") {
      direct_ = stdout;
      return true;
    }
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      if (fs::is_directory(status)) {
        reason = path + " is a directory";
        return false;
      }
      direct_ = std::fopen(path.c_str(), "wb");
      if (direct_ == nullptr) reason = "cannot write " + path;
      return direct_ != nullptr;
    }
    fs::path target = path;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, error)); ++hops) {
      const fs::path named = fs::read_symlink(target, error);
      target = named.is_absolute() ? named : target.parent_path() / named;
    }
    int dosError = 0;
    if (file_.Begin(target.string().c_str(), &dosError)) return true;
    reason = "cannot write " + path + ": " + platform::SystemErrorText(platform::LastSystemError());
    return false;
  }

  // Takes what `text` holds once enough has gathered (always when `all`).
  void Write(std::string& text, bool all = false) {
    if (text.empty() || (!all && text.size() < kBlock)) return;
    if (failure_.empty()) {
      int dosError = 0;
      if (direct_ != nullptr) {
        if (std::fwrite(text.data(), 1, text.size(), direct_) != text.size())
          failure_ = "cannot write " + path_;
      } else if (!file_.Append(text.data(), text.size(), &dosError)) {
        failure_ =
            "cannot write " + path_ + ": " + platform::SystemErrorText(platform::LastSystemError());
      }
    }
    text.clear();
  }

  bool Finish(std::string& text, std::string& reason) {
    Write(text, true);
    if (failure_.empty()) {
      int dosError = 0;
      if (direct_ != nullptr) {
        if (std::fflush(direct_) != 0) failure_ = "cannot write " + path_;
      } else if (!file_.Finish(&dosError)) {
        failure_ =
            "cannot write " + path_ + ": " + platform::SystemErrorText(platform::LastSystemError());
      }
    }
    file_.Abandon();
    reason = failure_;
    return failure_.empty();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::string path_;
  std::FILE* direct_ = nullptr;
  platform::FileInPlace file_;
  std::string failure_;
};

// The whole text at once.
bool WriteOutput(const std::string& path, std::string text, std::string& reason) {
  ExportOutput out;
  return out.Open(path, reason) && out.Finish(text, reason);
}

// Tabs and line ends would end a field or a line of the query's answer.
std::string OneLineForMail(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

// Takes "--name VALUE" out of the words; false when the value is missing.
bool TakeOption(std::vector<std::string>& words, const std::string& name, std::string& value) {
  // Takes the first occurrence only. A second one stays among the words, where the export commands
  // and agenda refuse it as unexpected. The word after the name is taken as the value even when it
  // begins with a dash.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != name) continue;
    if (i + 1 >= words.size()) return false;
    value = words[i + 1];
    words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
    return true;
  }
  // An absent option is no error: value keeps what the caller put there, which is how defaults
  // such as "4.0" and "UTF-8" work.
  return true;
}

// --output FILE or -o FILE.
bool TakeOutput(std::vector<std::string>& words, std::string& output) {
  // Both spellings write to the same string, so when both are given the value of -o is kept.
  return TakeOption(words, "--output", output) && TakeOption(words, "-o", output);
}

bool OpenForReading(const Options& options, std::string& reason) {
  // After a true result the caller has to call CloseDataDirectory on each way out.
  return OpenDataDirectory(Absolute(options.directory), DataAccess::Read, reason);
}

// A contact that could not be read whole (a damaged note, an index entry
// naming no contact) is left out of an export and named; the others are
// written, and the exit code says that some were left out.
class LeftOut {
 public:
  explicit LeftOut(const Options& options) : directory_(Absolute(options.directory)) {}
  // True when the contact is to be exported.
  bool Keep(const StoredContact& stored) {
    if (stored.damage.empty()) return true;
    std::string who = "contact " + std::to_string(stored.contact.number);
    if (!stored.contact.company.empty()) who += " (" + stored.contact.company + ")";
    if (stored.contact.number == 0) who = "record " + std::to_string(stored.recordNumber);
    messages_.push_back(who + " left out: " + stored.damage);
    return false;
  }
  // Names what was left out; the exit code.
  int Finish() const {
    for (const std::string& message : messages_)
      std::fprintf(stderr, "qvio: %s\n", message.c_str());
    if (messages_.empty()) return kDone;
    std::fprintf(stderr, "qvio: qvdb repair %s mends the damaged files\n", directory_.c_str());
    return kPartlyDone;
  }

 private:
  std::string directory_;
  std::vector<std::string> messages_;
};

int ExportVcard(const Options& options, std::vector<std::string> words) {
  std::string version = "4.0", output;
  if (!TakeOption(words, "--version", version) || !TakeOutput(words, output))
    return Usage("an option lacks its value");
  if (!words.empty()) return Usage("unexpected " + words[0]);
  if (version != "4.0" && version != "3.0")
    return Usage("vCard version " + version + " is not written (4.0 or 3.0)");
  std::string reason;
  if (!OpenForReading(options, reason)) return Fail(reason);
  ExportOutput out;
  if (!out.Open(output, reason)) {
    CloseDataDirectory();
    return Fail(reason);
  }
  std::string text;
  int count = 0;
  LeftOut leftOut(options);
  ForEachStoredContact(false, [&](const StoredContact& stored) {
    if (!leftOut.Keep(stored)) return;
    text += ContactToVcard(stored.contact, version == "4.0" ? VcardVersion::V4 : VcardVersion::V3);
    out.Write(text);
    ++count;
  });
  CloseDataDirectory();
  if (!out.Finish(text, reason)) return Fail(reason);
  std::fprintf(stderr, "qvio: %d contact%s exported as vCard %s\n", count, count == 1 ? "" : "s",
               version.c_str());
  return leftOut.Finish();
}

int ExportCsv(const Options& options, std::vector<std::string> words) {
  std::string output, columns = "own";
  if (!TakeOption(words, "--columns", columns) || !TakeOutput(words, output))
    return Usage("an option lacks its value");
  if (!words.empty()) return Usage("unexpected " + words[0]);
  if (columns != "own" && columns != "google" && columns != "outlook")
    return Usage("columns " + columns + " are not written (own, google or outlook)");
  const CsvDialect dialect = columns == "google"    ? CsvDialect::Google
                             : columns == "outlook" ? CsvDialect::Outlook
                                                    : CsvDialect::Own;
  std::string reason;
  if (!OpenForReading(options, reason)) return Fail(reason);
  ExportOutput out;
  if (!out.Open(output, reason)) {
    CloseDataDirectory();
    return Fail(reason);
  }
  std::string text;
  AppendCsvRow(text, dialect == CsvDialect::Own ? ContactCsvHeader() : DialectCsvHeader(dialect));
  int count = 0;
  LeftOut leftOut(options);
  ForEachStoredContact(false, [&](const StoredContact& stored) {
    if (!leftOut.Keep(stored)) return;
    AppendCsvRow(text, dialect == CsvDialect::Own
                           ? ContactToCsvRow(stored.contact)
                           : ContactToDialectCsvRow(stored.contact, dialect));
    out.Write(text);
    ++count;
  });
  CloseDataDirectory();
  if (!out.Finish(text, reason)) return Fail(reason);
  std::fprintf(stderr, "qvio: %d contact%s exported as CSV\n", count, count == 1 ? "" : "s");
  return leftOut.Finish();
}

std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc = {};
  // Fills the local structure instead of the library's shared one. The stamp has 8 date digits,
  // "T", 6 time digits and "Z": 16 characters and a terminating zero, within the 24.
  gmtime_r(&now, &utc);
  char text[24];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

int ExportIcal(const Options& options, std::vector<std::string> words) {
  std::string output;
  if (!TakeOutput(words, output)) return Usage("an option lacks its value");
  if (!words.empty()) return Usage("unexpected " + words[0]);
  std::string reason;
  if (!OpenForReading(options, reason)) return Fail(reason);
  std::vector<CalendarItem> items;
  std::vector<std::string> skipped;
  LeftOut leftOut(options);
  ForEachStoredContact(true, [&](const StoredContact& stored) {
    if (!leftOut.Keep(stored)) return;
    for (CalendarItem& item : CalendarItemsOf(stored, skipped)) items.push_back(std::move(item));
  });
  CloseDataDirectory();
  for (const std::string& message : skipped) std::fprintf(stderr, "qvio: %s\n", message.c_str());
  if (!WriteOutput(output, WriteCalendar(items, UtcStamp()), reason)) return Fail(reason);
  std::fprintf(stderr, "qvio: %zu item%s exported as iCalendar\n", items.size(),
               items.size() == 1 ? "" : "s");
  return leftOut.Finish();
}

int ExportAliases(const Options& options, std::vector<std::string> words) {
  std::string output;
  if (!TakeOutput(words, output)) return Usage("an option lacks its value");
  if (!words.empty()) return Usage("unexpected " + words[0]);
  std::string reason;
  if (!OpenForReading(options, reason)) return Fail(reason);
  const MailSearch search = FindMailContacts("");
  CloseDataDirectory();
  const std::string text = MailAliasFile(search.contacts, Absolute(options.directory));
  if (!WriteOutput(output, text, reason)) return Fail(reason);
  std::size_t aliases = 0;
  for (const MailContact& contact : search.contacts) aliases += contact.addresses.size();
  for (const std::string& unusable : search.unusable)
    std::fprintf(stderr, "qvio: %s left out: not an address a mail program takes\n",
                 unusable.c_str());
  std::fprintf(stderr, "qvio: %zu alias%s for %zu contact%s exported\n", aliases,
               aliases == 1 ? "" : "es", search.contacts.size(),
               search.contacts.size() == 1 ? "" : "s");
  return search.unusable.empty() ? kDone : kPartlyDone;
}

// query TEXT...: the answer to a mail program's query_command, all of it on
// standard output (a mail program shows the first line): that line, then
// address TAB name TAB company for every address of every contact found.
// The words are joined by blanks: neomutt quotes the text it puts in for
// %s itself, so `qvio query '%s'` meets a text with blanks as several
// words.  Nothing found, or a data directory that cannot be read, is exit
// code 1 with that one line.
int Query(const Options& options, const std::vector<std::string>& words) {
  if (words.empty()) return Usage("query needs the text to look for");
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  std::string reason;
  if (!OpenForReading(options, reason)) {
    std::printf("qvio: %s\n", reason.c_str());
    return kFailed;
  }
  const MailSearch search = FindMailContacts(text);
  CloseDataDirectory();
  std::string answer;
  std::size_t addresses = 0;
  for (const MailContact& contact : search.contacts) {
    for (const std::string& address : contact.addresses)
      answer += address + "\t" + OneLineForMail(contact.name) + "\t" +
                OneLineForMail(contact.company) + "\n";
    addresses += contact.addresses.size();
  }
  if (addresses == 0) {
    std::printf("qvio: no e-mail address of the %d contacts matches \"%s\"\n", search.searched,
                OneLineForMail(text).c_str());
    return kFailed;
  }
  std::printf("qvio: %zu address%s of %zu contact%s match \"%s\":\n%s", addresses,
              addresses == 1 ? "" : "es", search.contacts.size(),
              search.contacts.size() == 1 ? "" : "s", OneLineForMail(text).c_str(), answer.c_str());
  return std::fflush(stdout) == 0 ? kDone : kFailed;
}

// "2026-12-22" -> its day number.
bool ParseIsoDay(const std::string& text, DayNumber& day) {
  int year = 0, month = 0, dayOfMonth = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &dayOfMonth, &end) != 3)
    return false;
  const std::string stored = ComposeStoredDate(dayOfMonth, month, year);
  if (!IsCompleteDate(stored)) return false;
  day = DateToDayNumber(stored);
  return true;
}

int Agenda(const Options& options, std::vector<std::string> words) {
  std::string from;
  if (!TakeOption(words, "--from", from)) return Usage("an option lacks its value");
  int days = 7;
  if (!words.empty()) {
    char* end = nullptr;
    const long value = std::strtol(words[0].c_str(), &end, 10);
    if (*end != 0 || value < 1 || value > 3660)
      return Usage("DAYS must be a number from 1 to 3660");
    days = static_cast<int>(value);
    words.erase(words.begin());
  }
  if (!words.empty()) return Usage("unexpected " + words[0]);
  std::string reason;
  if (!OpenForReading(options, reason)) return Fail(reason);
  DayNumber first = TodayDayNumber();
  if (!from.empty() && !ParseIsoDay(from, first)) {
    CloseDataDirectory();
    return Usage("--from takes a date as YYYY-MM-DD");
  }
  std::vector<AgendaEntry> entries;
  LeftOut leftOut(options);
  ForEachStoredContact(true, [&](const StoredContact& stored) {
    if (!leftOut.Keep(stored)) return;
    for (AgendaEntry& entry : AgendaEntriesOf(stored, first, days))
      entries.push_back(std::move(entry));
  });
  CloseDataDirectory();
  const std::string text = FormatAgenda(std::move(entries));
  std::fputs(text.empty() ? "Nothing in the coming days.\n" : text.c_str(), stdout);
  return leftOut.Finish();
}

// remind [--run COMMAND [ARGUMENT...]]: everything after --run is the
// command and its own arguments, taken as they are.
int Remind(const Options& options, std::vector<std::string> words) {
  std::vector<std::string> command;
  if (!words.empty()) {
    if (words[0] != "--run") return Usage("unexpected " + words[0]);
    command.assign(words.begin() + 1, words.end());
    if (command.empty()) return Usage("--run needs a command");
  }
  const std::string directory = Absolute(options.directory);
  // While the program has the files open it reminds by itself: a timer
  // that fires meanwhile has nothing to do.
  if (DataDirectoryInUse(directory)) return kDone;
  std::string reason;
  if (!OpenDataDirectory(directory, DataAccess::ReadHoldingFiles, reason)) return Fail(reason);
  LoadSettingsBlock();
  const RemindOutcome outcome = TellDueReminders(
      directory, command, UsableReminderLead(SettingsReminderLead()), platform::CalendarSeconds());
  CloseDataDirectory();
  for (const std::string& problem : outcome.problems)
    std::fprintf(stderr, "qvio: %s\n", problem.c_str());
  if (outcome.failed == 0) return kDone;
  return outcome.told > 0 ? kPartlyDone : kFailed;
}

// One pass over the contacts of one file, read in blocks.
bool ReadContacts(const std::string& path, bool vcard, const std::string& charset,
                  ReadCounts& counts, const ContactReceiver& receiver, std::string& reason) {
  FileBytes bytes(path);
  if (!bytes.IsOpen()) {
    reason = "cannot read " + path + "; nothing imported";
    return false;
  }
  return vcard ? ReadVcardContacts(path, bytes, charset, counts, receiver, reason)
               : ReadCsvContacts(path, bytes, charset, counts, receiver, reason);
}

int Import(const Options& options, std::vector<std::string> words, bool vcard) {
  std::string charset = "UTF-8";
  if (!TakeOption(words, "--charset", charset)) return Usage("an option lacks its value");
  if (!KnownCharset(charset)) return Usage("character set " + charset + " is not known");
  if (words.empty()) return Usage("import needs at least one file");
  // First every file is read through, to see that it can be read; nothing
  // is kept.
  ReadCounts check;
  for (const std::string& path : words) {
    std::string reason;
    if (platform::KindOf(path) == platform::PathKind::Directory)
      return Fail(path + " is a directory; nothing imported");
    if (!ReadContacts(path, vcard, charset, check, {nullptr, [](const std::string&) {}}, reason))
      return Fail(reason);
  }
  // Nothing to add touches no file.
  if (check.contactsRead == 0) {
    if (check.skippedEntries > 0) return Fail("no card or row could be read; nothing imported");
    std::fprintf(stderr, "qvio: no contacts in the files; nothing imported\n");
    return kDone;
  }
  std::string reason;
  if (!OpenDataDirectory(Absolute(options.directory), DataAccess::Write, reason))
    return Fail(reason + "; nothing imported");
  // Then again, each contact stored as it is read, all in one transaction;
  // what is said about a contact is said as it goes.
  const auto say = [](const std::string& message) {
    std::fprintf(stderr, "qvio: %s\n", message.c_str());
  };
  ReadCounts plan;
  ImportResult result;
  ContactImport import;
  for (const std::string& path : words) {
    const ContactReceiver store{[&](Contact&& contact) {
                                  import.Add(contact, result);
                                  for (const std::string& message : result.messages) say(message);
                                  result.messages.clear();
                                },
                                say};
    if (!ReadContacts(path, vcard, charset, plan, store, reason)) {
      import.Abandon();
      CloseDataDirectory();
      return Fail(reason + " (the file changed while it was read)");
    }
  }
  if (!import.Commit()) {
    CloseDataDirectory();
    return Fail("an index of " + Absolute(options.directory) +
                " refused a key it did not seem to hold: the files may be damaged (qvdb check); "
                "nothing imported");
  }
  CloseDataDirectory();
  std::string summary = "qvio: " + std::to_string(result.contactsAdded) + " contact" +
                        (result.contactsAdded == 1 ? "" : "s") + " imported";
  if (result.categoriesAdded > 0)
    summary += ", " + std::to_string(result.categoriesAdded) + " new categories";
  if (plan.skippedEntries > 0)
    summary += ", " + std::to_string(plan.skippedEntries) + (vcard ? " card" : " row") +
               (plan.skippedEntries == 1 ? "" : "s") + " skipped";
  if (plan.emptyRows > 0)
    summary += ", " + std::to_string(plan.emptyRows) +
               (plan.emptyRows == 1 ? " empty row" : " empty rows") + " passed over";
  if (plan.binaryValues > 0)
    summary += ", " + std::to_string(plan.binaryValues) +
               (plan.binaryValues == 1 ? " photo or other binary value skipped"
                                       : " photos or other binary values skipped");
  std::string unknown;
  for (const auto& [name, count] : plan.unknown)
    unknown +=
        (unknown.empty() ? "" : ", ") + name + (count > 0 ? " " + std::to_string(count) : "");
  if (!unknown.empty()) summary += "; not read: " + unknown;
  std::fprintf(stderr, "%s\n", summary.c_str());
  return plan.skippedEntries > 0 ? kPartlyDone : kDone;
}

int Run(int argc, char** argv) {
  Options options;
  std::vector<std::string> words(argv + 1, argv + argc);
  if (AnswerHelpOrVersion(argc, argv, "qvio", kUsageText)) return kDone;
  if (words.size() >= 2 && (words[0] == "--data" || words[0] == "-d")) {
    options.directory = words[1];
    words.erase(words.begin(), words.begin() + 2);
  }
  if (words.empty()) return Usage("");
  const std::string command = words[0];
  const std::string format = words.size() > 1 ? words[1] : "";
  if (command == "agenda") return Agenda(options, {words.begin() + 1, words.end()});
  if (command == "query") return Query(options, {words.begin() + 1, words.end()});
  if (command == "remind") return Remind(options, {words.begin() + 1, words.end()});
  if (command == "sync")
    return sync::RunSyncCommand(Absolute(options.directory), {words.begin() + 1, words.end()});
  if (command != "export" && command != "import") return Usage("unknown command " + command);
  const std::vector<std::string> rest(words.begin() + std::min<std::size_t>(2, words.size()),
                                      words.end());
  if (command == "export") {
    if (format == "vcard") return ExportVcard(options, rest);
    if (format == "csv") return ExportCsv(options, rest);
    if (format == "ical") return ExportIcal(options, rest);
    if (format == "aliases") return ExportAliases(options, rest);
    return Usage("export writes vcard, csv, ical or aliases");
  }
  if (format == "vcard" || format == "csv") return Import(options, rest, format == "vcard");
  return Usage("import reads vcard or csv");
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  std::string clockProblem;
  if (!qv::platform::StartTestClockFromEnvironment(&clockProblem)) {
    std::fprintf(stderr, "qvio: %s\n", clockProblem.c_str());
    return 2;
  }
  qv::platform::SetArguments(argc, argv);
  qv::SetFatalErrorHandler(qv::EndOnDatabaseError);
  return qv::Run(argc, argv);
}
