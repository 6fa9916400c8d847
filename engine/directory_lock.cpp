#include "engine/directory_lock.h"

#include <cerrno>
#include <sstream>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/process_identity.h"

namespace qv {
namespace {

// The in-use file this process holds; empty when none.
struct HeldDirectory {
  std::string path;
  std::string contents;
};
HeldDirectory held;

std::string InUsePath(const std::string& directory) {
  return directory + (directory.empty() || directory.back() == '/' ? "" : "/") + kInUseFileName;
}

std::string Since() {
  const platform::CalendarDate date = platform::Today();
  const platform::ClockTime time = platform::Now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day,
                time.hour, time.minute, time.second);
  return text;
}

std::string Line(const platform::ProcessIdentity& self) {
  return "host=" + self.host + " boot=" + self.boot + " pid=" + std::to_string(self.pid) +
         " start=" + std::to_string(self.start) + " since=" + Since() + "\n";
}

struct Holder {
  platform::ProcessIdentity process;
  std::string since;
  bool readable = false;
};

Holder ParseHolder(const std::string& line) {
  Holder holder;
  std::istringstream words(line);
  std::string word;
  int found = 0;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = word.substr(0, equals), value = word.substr(equals + 1);
    if (name == "host") holder.process.host = value, ++found;
    if (name == "boot") holder.process.boot = value, ++found;
    if (name == "pid") holder.process.pid = std::atol(value.c_str()), ++found;
    if (name == "start") holder.process.start = std::strtoull(value.c_str(), nullptr, 10), ++found;
    if (name == "since") holder.since = value + " " + (words >> word ? word : ""), ++found;
  }
  holder.readable = found == 5;
  return holder;
}

std::string Describe(const Holder& holder) {
  return "in use by process " + std::to_string(holder.process.pid) + " on host " +
         holder.process.host + " since " + holder.since;
}

void UnlockAtExit() { UnlockDataDirectory(); }

}  // namespace

DirectoryLockResult LockDataDirectory(const std::string& directory) {
  const std::string path = InUsePath(directory);
  if (held.path == path) return {true, ""};
  const platform::ProcessIdentity self = platform::ThisProcess();
  const std::string contents = Line(self);
  // A holder that has ended is taken over; a second try meets only a new
  // holder that came in between.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int dosError = 0;
    // Not synced: after a power loss its holder has ended whatever it
    // says, and a file lost or left empty is taken over alike.  Each start
    // would wait for two syncs.
    if (platform::CreateFileWhole(path.c_str(), contents.data(), contents.size(), &dosError,
                                  false)) {
      if (held.path.empty()) platform::RegisterExitAction(UnlockAtExit);
      held = {path, contents};
      return {true, ""};
    }
    // A directory where no file can be made (missing, read-only, full) holds
    // nothing to guard: opening the files names the cause.
    if (platform::LastSystemError() != EEXIST) return {true, ""};
    std::string line;
    if (!platform::ReadWholeFile(path.c_str(), 4096, line, &dosError))
      return {false, "cannot read " + path};
    const Holder holder = ParseHolder(line);
    const bool here = holder.process.host == self.host;
    if (holder.readable && here && holder.process.boot == self.boot &&
        holder.process.pid == self.pid && holder.process.start == self.start) {
      held = {path, line};  // this process's own, under another spelling of the path
      return {true, ""};
    }
    if (holder.readable && !here)
      return {false, "the data in " + directory + " is " + Describe(holder) +
                         "; if no program uses it there any more, remove " + path};
    if (holder.readable && platform::ProcessRunning(holder.process))
      return {false, "the data in " + directory + " is " + Describe(holder)};
    // Its holder has ended (or the file is no holder's): it goes.
    platform::DeleteFile(path.c_str(), &dosError);
  }
  return {false, "the data in " + directory + " was taken by another program meanwhile"};
}

void UnlockDataDirectory() {
  if (held.path.empty()) return;
  // Only this process's own file goes: one that another program made in
  // its place after it was taken over stays.
  std::string line;
  int dosError = 0;
  if (platform::ReadWholeFile(held.path.c_str(), 4096, line, &dosError) && line == held.contents)
    platform::DeleteFile(held.path.c_str(), &dosError);
  held = {};
}

}  // namespace qv
