/*
 * Holds the program's path settings in one file-local object that the accessors hand out by
 * reference. ProgramPathInit has to run before FileSearchPathInit, which takes the program's
 * directory from the split program path. The data path is filled on demand: DataPath falls back to
 * the current directory while nothing is set, and SetDataPath stores the path and its split parts
 * together so that the two cannot drift apart.
 */
#include "records/program_paths.h"

#include <cstring>

#include "platform/fs.h"
#include "platform/process.h"
#include "util/paths.h"
#include "util/process_args.h"
#include "util/strings.h"

namespace qv {

namespace {

constexpr std::size_t kProgramNameLength = 8;
constexpr int kHandOverArgumentLength = 12;  // "ZVGV" + 8 characters

// The three paths, set at start-up and by CheckDataPath, and whether the
// data path came from the command line.
struct Paths {
  ProgramPathParts program;
  std::string fileSearch;
  std::string data;
  bool dataGiven = false;
  DataPathParts dataParts;
};
Paths paths;

std::string CurrentDirectoryPath() {
  char current[kStringBuffer];
  GetCurrentDir(current, 0);
  return current;
}

// An empty path becomes "/", the root, and not the current directory.
std::string WithTrailingSlash(const std::string& path) {
  if (!path.empty() && path.back() == kPathSeparator) return path;
  return path + kPathSeparator;
}

// <prefix>/share/quorvantel for a program installed in <prefix>/bin/, when
// that directory exists.
std::string ShareDirectoryFor(const std::string& programDirectory) {
  static constexpr std::string_view kBin = "/bin/";
  // The size test comes first because the subtraction is unsigned and would wrap for a shorter
  // path. "/opt/x/bin/" has 11 characters, so the compare starts at 6 and the share path is
  // "/opt/x/share/quorvantel".
  if (programDirectory.size() < kBin.size() ||
      programDirectory.compare(programDirectory.size() - kBin.size(), kBin.size(), kBin) != 0)
    return {};
  std::string share =
      programDirectory.substr(0, programDirectory.size() - kBin.size()) + "/share/quorvantel";
  return platform::KindOf(share) == platform::PathKind::Directory ? share : std::string{};
}

bool IsHandOverArgument(const std::string& argument) {
  // The exact length matters: "ZVGVDATA" has 8 characters and is still taken as a data path.
  return argument.size() == kHandOverArgumentLength && argument.compare(0, 4, "ZVGV") == 0;
}

// "-" always starts a switch.  "/" starts a switch ("/X", "/LCD") too, but
// it also starts every absolute path here: an argument with a second "/" or
// one naming an existing directory is taken as the path it is.
bool IsSwitch(const std::string& argument) {
  if (argument[0] == '-') return true;
  if (argument[0] != kPathSeparator) return false;
  if (argument.find(kPathSeparator, 1) != std::string::npos) return false;
  return platform::KindOf(argument) != platform::PathKind::Directory;
}

void SplitDataPath() {
  char directory[kStringBuffer], name[kStringBuffer], extension[kStringBuffer];
  SplitPath(paths.data.c_str(), directory, name, extension);
  paths.dataParts = {directory, name, extension};
}

}  // namespace

void ProgramPathInit() {
  std::string full = platform::ProgramPath();
  if (full.empty() || full.size() > static_cast<std::size_t>(kMaxString))
    full = WithTrailingSlash(CurrentDirectoryPath()) + "UKNOWN.EXE";
  char directory[kStringBuffer], name[kStringBuffer], extension[kStringBuffer];
  SplitPath(full.c_str(), directory, name, extension);
  paths.program.full = full;
  paths.program.directory = directory;
  // A file name of "longprogname" is kept as "longprog".
  paths.program.name = std::string(name).substr(0, kProgramNameLength);
  paths.program.extension = extension;
}

const ProgramPathParts& ProgramPath() { return paths.program; }

std::string ComposeFileSearchPath(const std::string& zvpath, const std::string& path,
                                  const std::string& programDirectory,
                                  const std::string& shareDirectory) {
  std::string list = zvpath + kPathListSeparator + path + kPathListSeparator + programDirectory;
  if (!shareDirectory.empty()) list += kPathListSeparator + shareDirectory;
  return list;
}

void FileSearchPathInit() {
  paths.fileSearch =
      ComposeFileSearchPath(platform::GetEnvironment("ZVPATH"), platform::GetEnvironment("PATH"),
                            paths.program.directory, ShareDirectoryFor(paths.program.directory));
}

const std::string& FileSearchPath() { return paths.fileSearch; }

const std::string& DataPath() {
  // An empty string means "not set yet", so the current directory is read at the first call and
  // then kept, even if the process changes directory later.
  if (paths.data.empty()) SetDataPath(CurrentDirectoryPath());
  return paths.data;
}

void SetDataPath(const std::string& path) {
  paths.data = path;
  SplitDataPath();
}

std::string DataDirectoryPrefix() { return WithTrailingSlash(DataPath()); }

bool CheckDataPath() {
  DataPath();  // the current directory unless a path is given
  if (ArgCount() < 2) return true;
  const std::string candidate = ArgValue(1);
  if (candidate.empty() || IsSwitch(candidate) || IsHandOverArgument(candidate)) return true;
  char full[kStringBuffer];
  NormalizePath(full, candidate.c_str());
  // An empty result marks failure. Returning before SetDataPath keeps the earlier path; an empty
  // one stored there would read as unset.
  if (full[0] == '\0') return false;
  SetDataPath(full);
  paths.dataGiven = true;
  return true;
}

bool DataPathGiven() { return paths.dataGiven; }

const DataPathParts& DataPathSplit() {
  // Called for its effect: the parts are filled only when a path is set, so without this a first
  // call would return empty ones.
  DataPath();
  return paths.dataParts;
}

}  // namespace qv
