// The data directory's in-use file: a second guard against two programs
// working on one data directory, beside the whole-file locks every open
// takes (platform/files.h), that does not rest on the file system carrying
// locks (a network share may grant them all).
//
// "QVINUSE.LCK" in the data directory, made whole and only where no file of
// that name exists (platform::CreateFileWhole), holds one line naming its
// holder:
//   host=<machine> boot=<boot id> pid=<process> start=<ticks> since=<time>
// A start that finds it asks whether the holder still runs: a holder of
// this machine and boot that runs (the same process number and start), or
// one of another machine, which cannot be asked, keeps the directory; a
// holder that has ended (killed, crashed, the machine restarted) left the
// file behind, and it is taken over.  The holder removes it when it lets
// go of the directory, and at its exit.
#pragma once

#include <string>

namespace qv {

inline constexpr const char* kInUseFileName = "QVINUSE.LCK";

struct DirectoryLockResult {
  bool taken = false;
  // Why not, in words for the user: the holder ("... is in use by process
  // 4321 on host mybox since 2027-01-02 19:45:00").
  std::string message;
};

// Takes the data directory for this process (again, when it holds it
// already).  Nothing else is written.  A directory in which no file can be
// made (missing, read-only, full) is taken without a file: nothing can be
// written there, and opening the files names the cause.
DirectoryLockResult LockDataDirectory(const std::string& directory);
// Removes the in-use file this process made, if any.
void UnlockDataDirectory();

}  // namespace qv
