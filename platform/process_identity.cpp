#include "platform/process_identity.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace qv::platform {
namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Field 22 of /proc/PID/stat, after the command name in parentheses (which
// may hold blanks and parentheses of its own); 0 when there is no such
// process.
uint64_t StartTicks(long pid) {
  const std::string stat = FirstLine("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int n = 3; n <= 22 && fields >> field; ++n)
    if (n == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return 0;
}

}  // namespace

ProcessIdentity ThisProcess() {
  ProcessIdentity identity;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) identity.host = host;
  identity.boot = FirstLine("/proc/sys/kernel/random/boot_id");
  identity.pid = static_cast<long>(getpid());
  identity.start = StartTicks(identity.pid);
  return identity;
}

bool ProcessRunning(const ProcessIdentity& process) {
  const ProcessIdentity self = ThisProcess();
  if (process.host != self.host || process.boot != self.boot || process.pid <= 0) return false;
  return StartTicks(process.pid) == process.start;
}

}  // namespace qv::platform
