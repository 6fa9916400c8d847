// Running a program for what it prints: a password manager asked for a
// password, for example.  No shell is involved: the words are handed to the
// program as they are.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qv::platform {

struct CommandLimits {
  std::size_t maxOutputBytes = 64 * 1024;
  int timeoutMs = 60 * 1000;  // then the program is killed
};

// Runs words[0] (looked up along PATH when it has no "/") with the other
// words as its arguments, standard input from /dev/null and no other open
// files of ours.  True when it ended with status 0: `output` is what it wrote
// on standard output.  Otherwise `reason` names the program and how it ended,
// with the first line it wrote on standard error; its standard output is
// never quoted there (it may hold the secret).
bool RunForOutput(const std::vector<std::string>& words, const CommandLimits& limits,
                  std::string& output, std::string& reason);

}  // namespace qv::platform
