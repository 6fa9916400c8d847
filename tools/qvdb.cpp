// qvdb: looks into the engine's data and index files, and mends them.
//
//   qvdb check DIR                             every application file of the
//                                              data directory: the checks
//                                              below, and every index entry
//                                              against the record in use it
//                                              names and the key it builds
//   qvdb repair DIR                            mends the data directory from
//                                              its data files (records/
//                                              repair.h), keeping each file
//                                              it replaces beside it, says
//                                              what it changed, then checks
//   qvdb check FILE.DAT RECLEN [OFFSET...]     status record, deleted chain and
//                                              the memo chains of the memo
//                                              fields at these offsets (of an
//                                              application file: its own, and
//                                              its indexes of our own against
//                                              its records; QVUIDS.DAT and
//                                              QVPROPS.DAT against the
//                                              contacts beside them)
//   qvdb check-index FILE KEYLEN dup|nodup     the above and every tree invariant
//   qvdb list-index FILE KEYLEN dup|nodup      entries in key order: REF <tab> KEY
//   qvdb batch-index FILE KEYLEN dup|nodup     commands from standard input:
//        + REF KEY   insert      -> ok | dup
//        - REF KEY   remove      -> ok | missing
//        ? KEY       seek        -> REF <tab> KEY | missing
//      each command is one transaction: its answer is printed, and written
//      out at once, only after it is committed.  A journal left by an
//      interrupted run beside the index is recovered first (one line on
//      standard error); one that cannot be recovered stops the run.
//
// The checks exit 1 when they find a fault, the repair when something is
// left that it could not mend.  A database error in the other
// commands ends much as in the program: the open index is closed, the report
// file "ZVIOERR.OR" is left in the current directory and the cause, with the
// file and record, goes to standard error; the exit code is 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "engine/checker.h"
#include "engine/data_file.h"
#include "engine/directory_lock.h"
#include "engine/index_file.h"
#include "engine/io_error.h"
#include "engine/transaction.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "records/application_files.h"
#include "records/memo_chains.h"
#include "records/own_files_check.h"
#include "records/repair.h"
#include "util/version.h"

namespace {

constexpr const char* kUsageText =
    "usage: qvdb check DIR\n"
    "       qvdb repair DIR\n"
    "       qvdb check FILE.DAT RECLEN [MEMO-OFFSET...]\n"
    "       qvdb check-index FILE KEYLEN dup|nodup\n"
    "       qvdb list-index FILE KEYLEN dup|nodup\n"
    "       qvdb batch-index FILE KEYLEN dup|nodup\n";

int Usage() {
  std::fputs(kUsageText, stderr);
  return 2;
}

qv::IndexFile* openIndex = nullptr;

// As the program does before its fatal screen: what was changed reaches the
// file.
void CloseOpenIndex() {
  if (openIndex != nullptr && openIndex->file.handle >= 0) qv::CloseIndexFile(*openIndex);
}

// A run that met a database error has failed: it ends here, naming the
// error, the file and the record.
void EndOnDatabaseError(const qv::FatalError& error) {
  std::fprintf(stderr, "qvdb: %s (report in %s)\n", error.Cause().c_str(), qv::kErrorReportName);
  if (!error.Remedy().empty()) std::fprintf(stderr, "qvdb: %s\n", error.Remedy().c_str());
  if (error.changeSaved)
    std::fprintf(stderr, "qvdb: the change is saved and will be completed at the next start\n");
  qv::platform::ExitProgram(1);
}

bool ParseNumber(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == 0;
}

int Report(const qv::CheckResult& result) {
  for (const std::string& problem : result.problems) std::printf("%s\n", problem.c_str());
  if (!result.Ok()) return 1;
  std::printf("ok: %s\n", result.summary.c_str());
  return 0;
}

// The application file of that name and record length ("LS1.DAT" in any
// directory, 672); 0 for any other file.
int ApplicationFileNumber(const std::string& path, int recordLength) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  for (int number = 1; number <= qv::kApplicationFileCount; ++number) {
    const qv::FileId file = qv::FileIdOf(number);
    if (name == qv::ApplicationFileOf(file).dataFileName &&
        qv::RecordLengthOf(file) == recordLength)
      return number;
  }
  return 0;
}

std::vector<int> MemoOffsets(qv::FileId file) {
  std::vector<int> offsets;
  const auto layout = qv::LayoutOf(file);
  for (std::size_t i = 0; i < layout.size(); ++i)
    if (layout[i].type == 'M')
      offsets.push_back(qv::FieldOffsetOf({file, static_cast<uint8_t>(i)}));
  return offsets;
}

// What an application file is checked against besides itself.
std::vector<std::string> CheckAgainstItsRelations(const std::string& path, qv::FileId file) {
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  std::vector<std::string> problems = qv::CheckOwnIndexes(directory, file);
  for (const std::string& problem : qv::CheckOwnFileAgainstContacts(directory, file))
    problems.push_back(problem);
  return problems;
}

int CheckDataFile(int argc, char** argv) {
  long recordLength = 0;
  if (argc < 4 || !ParseNumber(argv[3], recordLength)) return Usage();
  std::vector<int> offsets;
  for (int i = 4; i < argc; ++i) {
    long offset = 0;
    if (!ParseNumber(argv[i], offset)) return Usage();
    offsets.push_back(static_cast<int>(offset));
  }
  const int number = ApplicationFileNumber(argv[2], static_cast<int>(recordLength));
  if (argc == 4 && number != 0) offsets = MemoOffsets(qv::FileIdOf(number));
  qv::CheckResult result = qv::CheckDataFileAt(argv[2], static_cast<int>(recordLength));
  if (result.Ok() && !offsets.empty()) {
    result.problems = qv::CheckMemoChains(argv[2], static_cast<int>(recordLength), offsets);
    result.summary += ", memo chains sound";
  }
  if (result.Ok() && number != 0) {
    result.problems = CheckAgainstItsRelations(argv[2], qv::FileIdOf(number));
    result.summary += qv::IsOwnFile(qv::FileIdOf(number)) ? ", agrees with the contacts" : "";
  }
  return Report(result);
}

struct IndexArguments {
  const char* name = nullptr;
  int keyLength = 0;
  bool allowDuplicates = false;
};

bool ParseIndexArguments(int argc, char** argv, IndexArguments& arguments) {
  long keyLength = 0;
  if (argc != 5 || !ParseNumber(argv[3], keyLength)) return false;
  std::string rule = argv[4];
  if (rule != "dup" && rule != "nodup") return false;
  arguments = {argv[2], static_cast<int>(keyLength), rule == "dup"};
  return true;
}

// The directory part of a file name ("." for a bare name).
std::string DirectoryOf(const std::string& name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// The index a batch works on: besides the application's files, the only
// file its journal may name.
std::string batchIndexName;

bool OwnedByTheRun(const std::string& name) {
  return name == batchIndexName || qv::IsApplicationFileName(name);
}

// False when the journal beside `name` cannot be recovered.
bool RecoverBeside(const char* name) {
  const std::string path = name;
  batchIndexName = path.substr(path.rfind('/') + 1);
  qv::RecoveryReport report = qv::RecoverJournal(DirectoryOf(name).c_str(), OwnedByTheRun);
  if (!report.message.empty()) std::fprintf(stderr, "qvdb: %s\n", report.message.c_str());
  return report.outcome != qv::RecoveryOutcome::Refused;
}

void PrintEntry(int32_t reference, const char* key) { std::printf("%d\t%s\n", reference, key); }

int ListIndex(const IndexArguments& arguments) {
  if (!RecoverBeside(arguments.name)) return 1;
  qv::IndexFile index;
  if (!qv::OpenIndexFile(index, arguments.name, arguments.keyLength, arguments.allowDuplicates)) {
    std::fprintf(stderr, "qvdb: cannot open %s\n", arguments.name);
    return 1;
  }
  openIndex = &index;
  char key[qv::kMaxKeyLength + 1] = {};
  int32_t reference = 0;
  while (qv::NextIndexKey(index, reference, key)) PrintEntry(reference, key);
  qv::CloseIndexFile(index);
  openIndex = nullptr;
  return 0;
}

// One command line; returns its one line of answer.
std::string RunCommand(qv::IndexFile& index, const std::string& line) {
  char key[qv::kMaxKeyLength + 64] = {};
  int32_t reference = 0;
  char command = line.empty() ? 0 : line[0];
  std::string rest = line.size() > 2 ? line.substr(2) : "";
  if (command == '?') {
    std::strncpy(key, rest.c_str(), sizeof key - 1);
    if (qv::SeekKey(index, reference, key)) return std::to_string(reference) + "\t" + key;
    return "missing";
  }
  std::size_t blank = rest.find(' ');
  long number = 0;
  if ((command != '+' && command != '-') || line.size() < 2 || line[1] != ' ' ||
      !ParseNumber(rest.substr(0, blank).c_str(), number)) {
    return "bad command";
  }
  reference = static_cast<int32_t>(number);
  std::strncpy(key, blank == std::string::npos ? "" : rest.c_str() + blank + 1, sizeof key - 1);
  if (command == '+') return qv::InsertKey(index, reference, key) ? "ok" : "dup";
  return qv::RemoveKey(index, reference, key) ? "ok" : "missing";
}

int BatchIndex(const IndexArguments& arguments) {
  if (!RecoverBeside(arguments.name)) return 1;
  qv::IndexFile index;
  if (!qv::OpenIndexFile(index, arguments.name, arguments.keyLength, arguments.allowDuplicates))
    qv::CreateIndexFile(index, arguments.name, arguments.keyLength, arguments.allowDuplicates);
  openIndex = &index;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    qv::BeginUpdate();
    std::string answer = RunCommand(index, line);
    qv::CommitUpdate();
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
  }
  qv::CloseIndexFile(index);
  openIndex = nullptr;
  return 0;
}

int PrintDirectoryReport(const qv::DirectoryReport& report) {
  for (const std::string& line : report.lines) std::printf("%s\n", line.c_str());
  return report.ok ? 0 : 1;
}

int CheckDirectory(const std::string& directory) {
  return PrintDirectoryReport(qv::CheckDataDirectory(directory));
}

// A journal that cannot be applied is kept beside the files, out of the way
// of the mended ones; one that can is completed first.
bool CompleteOrSetAsideJournal(const std::string& directory) {
  const qv::RecoveryReport recovery =
      qv::RecoverJournal(directory.c_str(), qv::IsApplicationFileName);
  if (!recovery.message.empty()) std::printf("%s\n", recovery.message.c_str());
  if (recovery.outcome != qv::RecoveryOutcome::Refused) return true;
  const std::string journal = directory + "/" + qv::kJournalName;
  std::string kept = journal + ".before-repair";
  for (int n = 2; qv::platform::KindOf(kept) != qv::platform::PathKind::Missing; ++n)
    kept = journal + ".before-repair." + std::to_string(n);
  int dosError = 0;
  if (!qv::platform::RenameFile(journal.c_str(), kept.c_str(), &dosError)) {
    std::fprintf(stderr, "qvdb: cannot set %s aside; nothing was mended\n", journal.c_str());
    return false;
  }
  std::printf("%s: set aside as %s\n", qv::kJournalName, kept.substr(kept.rfind('/') + 1).c_str());
  return true;
}

int RepairDirectory(const std::string& directory) {
  if (qv::platform::KindOf(directory) != qv::platform::PathKind::Directory) {
    std::fprintf(stderr, "qvdb: %s is not a directory\n", directory.c_str());
    return 1;
  }
  const qv::DirectoryLockResult lock = qv::LockDataDirectory(directory);
  if (!lock.taken) {
    std::fprintf(stderr, "qvdb: %s; nothing was mended\n", lock.message.c_str());
    return 1;
  }
  if (!CompleteOrSetAsideJournal(directory)) return 1;
  PrintDirectoryReport(qv::RepairDataDirectory(directory));
  const qv::DirectoryReport after = qv::CheckDataDirectory(directory);
  qv::UnlockDataDirectory();
  if (after.ok) {
    std::printf("after the repair every file is sound\n");
    return 0;
  }
  std::printf("after the repair:\n");
  return PrintDirectoryReport(after);
}

}  // namespace

int main(int argc, char** argv) {
  if (qv::AnswerHelpOrVersion(argc, argv, "qvdb", kUsageText)) return 0;
  if (argc < 2) return Usage();
  qv::InitEngine();
  qv::SetFatalErrorHandler(EndOnDatabaseError);
  qv::SetFatalErrorHook(CloseOpenIndex);
  std::string command = argv[1];
  const bool onDirectory =
      argc == 3 && qv::platform::KindOf(argv[2]) == qv::platform::PathKind::Directory;
  if (command == "repair") return argc == 3 ? RepairDirectory(argv[2]) : Usage();
  if (command == "check" && onDirectory) return CheckDirectory(argv[2]);
  if (command == "check") return CheckDataFile(argc, argv);
  IndexArguments arguments;
  if (!ParseIndexArguments(argc, argv, arguments)) return Usage();
  if (command == "check-index")
    return Report(
        qv::CheckIndexFileAt(arguments.name, arguments.keyLength, arguments.allowDuplicates));
  if (command == "list-index") return ListIndex(arguments);
  if (command == "batch-index") return BatchIndex(arguments);
  return Usage();
}
