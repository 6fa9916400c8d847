// Who this process is, in words another process on the same machine (or
// another machine sharing a directory) can check: for the data directory's
// in-use file (engine/directory_lock.h).
#pragma once

#include <cstdint>
#include <string>

namespace qv::platform {

struct ProcessIdentity {
  std::string host;  // the machine's name
  std::string boot;  // the running kernel's boot id: process numbers repeat after a boot
  long pid = 0;
  uint64_t start = 0;  // when the process started, in clock ticks since the boot
};

ProcessIdentity ThisProcess();

// Whether a process of this machine and boot with that number and start is
// running (a number taken again by a later process does not count); false
// for one of another machine or boot, which this one cannot see.
bool ProcessRunning(const ProcessIdentity& process);

}  // namespace qv::platform
