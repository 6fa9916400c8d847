// Running another program and waiting for it, without a shell: the
// arguments reach it exactly as given, so nothing in them (an item's text,
// a contact's name) is ever read as shell syntax.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qv::platform {

struct CommandResult {
  bool started = false;
  int exitStatus = -1;    // 128 + n when it ended on signal n
  bool timedOut = false;  // killed after the time allowed
  std::string problem;    // why it did not start
};

// Runs arguments[0] (looked up along PATH when it holds no "/") with the
// rest as its arguments and `environment` ("NAME=value" entries) added to
// ours, standard input from /dev/null, standard output and error ours.  It
// runs in a process group of its own; when it has not ended after
// timeoutMs milliseconds, that group is killed.
CommandResult RunCommand(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, int timeoutMs);

// The same, with its standard output and error read: each line it writes
// (without its line end, a last line without one included) is handed to
// `line` as soon as it is whole.  timeoutMs 0: no limit.
using OutputLine = std::function<void(const std::string& line)>;
CommandResult RunCommandReadingLines(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environment, int timeoutMs,
                                     const OutputLine& line);

}  // namespace qv::platform
