/*
 * Runs a program inside a private tmux server so that a test can type at it, read its screen and
 * learn how it ended. Start writes a wrapper script and a tmux configuration into a temporary work
 * directory and opens a detached session; the wrapper leaves the program's pid, exit status and
 * terminal modes there as files, which later calls read back. Keys, pastes, resizes and captures
 * are short tmux commands on the same socket and target. Success of such a command does not mean
 * the program has reacted, so callers poll with the waiting methods. The destructor ends the
 * program before the server and its files.
 */
#include "tests/terminal/tmux_harness.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed to posix_spawnp so that the child
// gets the tests' own environment.
extern char** environ;

namespace qv::testing {
namespace {

constexpr int kPollIntervalMs = 10;

struct CommandResult {
  int status = -1;  // exit code, -1 when it could not run
  std::string output;
};

// Runs a program (no shell: arguments pass as they are), collecting its
// standard output; standard input and error are /dev/null.
CommandResult RunCommand(const std::vector<std::string>& arguments,
                         const char* errorFile = "/dev/null") {
  CommandResult result;
  int pipeEnds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that dup2 makes on
  // standard output does not carry the flag and stays open.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile, O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or the read loop below would never see end of file.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return result;
  }
  // The output is drained before waitpid: a child that writes more than the pipe holds would
  // block, and waiting first would then hang both sides.
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code and reports -1, the same as one that could not be
  // started.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The wrapper the program runs under.  The inner shell records its pid and
// becomes the program (exec), so the pid is the program's own.
constexpr char kWrapperScript[] = R"(#!/bin/sh
dir=$1
shift
sh -c 'echo $$ > "$0/pid.tmp" && mv "$0/pid.tmp" "$0/pid" && exec "$@"' "$dir" "$@"
echo $? > "$dir/status.tmp"
stty -a > "$dir/stty" 2>&1
mv "$dir/status.tmp" "$dir/status"
exec sleep 100000
)";

// A private server: no status line (the program gets every row), nothing
// from a user's configuration.
std::string ServerConfiguration() {
  return "set -g default-terminal " + TmuxSession::TerminalType() +
         "\n"
         "set -g status off\n"
         "set -g remain-on-exit off\n"
         "set -g exit-empty on\n";
}

// SGR parameters (ESC [ ... m) applied to the running cell state.
void ApplySgr(const std::string& parameters, PaneCell& state) {
  // An empty item counts as 0, so "1;;4" becomes 1, 0, 4 and leaves only underline set. Empty
  // parameters (ESC [ m) are a plain reset.
  std::vector<int> values;
  std::stringstream stream(parameters);
  std::string item;
  while (std::getline(stream, item, ';'))
    values.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
  if (values.empty()) values.push_back(0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) {
      // The glyph is not an attribute, so a reset must carry it over.
      const std::string glyph = state.glyph;
      state = PaneCell{};
      state.glyph = glyph;
    } else if (v == 1) {
      state.bold = true;
    } else if (v == 4) {
      state.underline = true;
    } else if (v == 5 || v == 6) {
      state.blink = true;
    } else if (v == 7) {
      state.reverse = true;
    } else if (v == 22) {
      state.bold = false;
    } else if (v == 24) {
      state.underline = false;
    } else if (v == 25) {
      state.blink = false;
    } else if (v == 27) {
      state.reverse = false;
    } else if (v >= 30 && v <= 37) {
      state.foreground = v - 30;
    } else if (v >= 40 && v <= 47) {
      state.background = v - 40;
    } else if (v >= 90 && v <= 97) {
      // Bright colours follow the eight plain ones: 94 gives 94 - 90 + 8 = 12, the numbering the
      // 256-colour form also uses.
      state.foreground = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      state.background = v - 100 + 8;
    } else if (v == 39) {
      state.foreground = -1;
    } else if (v == 49) {
      state.background = -1;
    } else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
      (v == 38 ? state.foreground : state.background) = values[i + 2];
      // In "38;5;208" the colour is 208; the 5 and the 208 are stepped over, as the 5 would
      // otherwise be taken for blink.
      i += 2;
    } else if ((v == 38 || v == 48) && i + 4 < values.size() && values[i + 1] == 2) {
      i += 4;  // direct colour: not used by the program
    }
  }
}

// The lead byte's top bits give the length: 0xE2 >> 4 is 0xE, so three bytes. A stray continuation
// byte counts as 1, so the parser always moves forward.
std::size_t Utf8Length(unsigned char lead) {
  return lead < 0x80           ? 1
         : (lead >> 5) == 0x6  ? 2
         : (lead >> 4) == 0xE  ? 3
         : (lead >> 3) == 0x1E ? 4
                               : 1;
}

}  // namespace

// The attributes carry over from one row to the next, since a newline does not reset them. Each
// character makes one cell, so after a double-width one the index in a row is less than the screen
// column.
std::vector<std::vector<PaneCell>> ParseCapturedCells(const std::string& captured) {
  std::vector<std::vector<PaneCell>> rows(1);
  PaneCell state;
  for (std::size_t i = 0; i < captured.size();) {
    const unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
      // A sequence ends at its first byte from 0x40 to 0x7E. ESC [ 1;34 m passes "1;34" on, giving
      // bold and foreground 4; sequences with another final byte are dropped. One cut off by the
      // end of the text puts i past the size, which ends the loop.
      std::size_t end = i + 2;
      while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E)) ++end;
      if (end < captured.size() && captured[end] == 'm')
        ApplySgr(captured.substr(i + 2, end - i - 2), state);
      i = end + 1;
    } else if (c == 0x1B && i + 1 < captured.size() && captured[i + 1] == ']') {
      // OSC (hyperlinks): skipped up to its terminator, BEL or ESC backslash.
      std::size_t end = i + 2;
      while (end < captured.size() && captured[end] != '\a' &&
             !(captured[end] == 0x1B && end + 1 < captured.size() && captured[end + 1] == '\\'))
        ++end;
      // ESC backslash takes two bytes, BEL one.
      i = end + (end < captured.size() && captured[end] == 0x1B ? 2 : 1);
    } else {
      const std::size_t length = std::min(Utf8Length(c), captured.size() - i);
      PaneCell cell = state;
      cell.glyph = captured.substr(i, length);
      rows.back().push_back(cell);
      i += length;
    }
  }
  // The newline after the last line has opened a row that holds nothing; it is not part of the
  // screen.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

bool TmuxSession::Available() {
  // Static, so tmux is asked once per test process and the answer is kept.
  static const bool available = RunCommand({"tmux", "-V"}).status == 0;
  return available;
}

std::string TmuxSession::TerminalType() {
  const char* home = std::getenv("HOME");
  // Terminfo files its entries under the first letter of the name or under that letter's hex code,
  // hence both /t and /74 below.
  const std::vector<std::string> folders = {std::string(home ? home : "") + "/.terminfo",
                                            "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                            "/usr/lib/terminfo"};
  for (const std::string& folder : folders)
    for (const char* entry : {"/t/tmux-256color", "/74/tmux-256color"})
      if (FileExists(folder + entry)) return "tmux-256color";
  return "screen-256color";
}

TmuxSession::TmuxSession() {
  static int sessionCount = 0;
  // The pid keeps parallel test processes apart and the counter keeps sessions within one process
  // apart: the third in process 4711 is qvtest-4711-3.
  socket_ = "qvtest-" + std::to_string(getpid()) + "-" + std::to_string(++sessionCount);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvtmux-XXXXXX";
  // mkdtemp fills in the X's in place. If it fails, workDirectory_ stays empty and Start refuses
  // to run.
  if (mkdtemp(pattern.data())) workDirectory_ = pattern;
}

TmuxSession::~TmuxSession() {
  // The kill needs the pid file, so it must come before the files are removed.
  if (started_) {
    KillProgramOutright();
    RunCommand({"tmux", "-L", socket_, "kill-server"});
  }
  if (!workDirectory_.empty()) {
    // rmdir removes only an empty directory, so any new file written there has to be added to this
    // list.
    for (const char* name :
         {"wrapper.sh", "tmux.conf", "tmux.err", "pid", "pid.tmp", "status", "status.tmp", "stty"})
      unlink((workDirectory_ + "/" + name).c_str());
    rmdir(workDirectory_.c_str());
  }
}

std::vector<std::string> TmuxSession::Base() const { return {"tmux", "-u", "-L", socket_}; }

std::optional<std::string> TmuxSession::Tmux(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = Base();
  command.insert(command.end(), arguments.begin(), arguments.end());
  CommandResult result = RunCommand(command);
  // A failed command is told apart from one that succeeds and prints nothing.
  if (result.status != 0) return std::nullopt;
  return result.output;
}

bool TmuxSession::Start(const std::vector<std::string>& command, const SessionOptions& options) {
  if (workDirectory_.empty() || command.empty() || started_) return false;
  {
    // The inner block closes both streams, so the files are complete on disk before tmux and the
    // shell read them.
    std::ofstream wrapper(workDirectory_ + "/wrapper.sh");
    wrapper << kWrapperScript;
    std::ofstream configuration(workDirectory_ + "/tmux.conf");
    configuration << ServerConfiguration();
  }
  chmod((workDirectory_ + "/wrapper.sh").c_str(), 0700);
  std::vector<std::string> arguments = {"-f",          workDirectory_ + "/tmux.conf",
                                        "new-session", "-d",
                                        "-s",          target_,
                                        "-x",          std::to_string(options.columns),
                                        "-y",          std::to_string(options.rows)};
  if (!options.workingDirectory.empty()) {
    arguments.push_back("-c");
    arguments.push_back(options.workingDirectory);
  }
  // The terminal is a UTF-8 one whatever locale the tests run under (a CI
  // runner often has none); a test may ask for another after this.
  arguments.push_back("-e");
  arguments.push_back("LC_ALL=C.UTF-8");
  // The programs read the date and time from a test clock that starts at a
  // fixed instant, so that no test depends on the day it runs.
  arguments.push_back("-e");
  arguments.push_back(std::string("QV_TEST_CLOCK=") + kDefaultTestClock);
  // Closing the pane hangs up the program, which could catch it in the leak checker at its exit,
  // so that check is turned off.
  if (options.paneClosedLater) {
    arguments.push_back("-e");
    arguments.push_back("ASAN_OPTIONS=detect_leaks=0");
  }
  for (const std::string& variable : options.environment) {
    arguments.push_back("-e");
    arguments.push_back(variable);
  }
  // The wrapper takes the work directory as its first argument and runs the rest. Given several
  // arguments, tmux starts the command without a shell, so spaces in them need no quoting.
  arguments.push_back(workDirectory_ + "/wrapper.sh");
  arguments.push_back(workDirectory_);
  arguments.insert(arguments.end(), command.begin(), command.end());
  // Set before the outcome is known: a failed attempt may still leave a server for the destructor
  // to kill. It also limits the object to one Start.
  started_ = true;
  std::vector<std::string> full = Base();
  full.insert(full.end(), arguments.begin(), arguments.end());
  const std::string errors = workDirectory_ + "/tmux.err";
  if (RunCommand(full, errors.c_str()).status == 0) return true;
  // Seen under heavy load: the new server goes away before the session is
  // made.  Say why, and try once more on a fresh server.
  std::ifstream why(errors);
  std::fprintf(
      stderr, "tmux new-session failed: %s\n",
      std::string(std::istreambuf_iterator<char>(why), std::istreambuf_iterator<char>()).c_str());
  RunCommand({"tmux", "-L", socket_, "kill-server"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return RunCommand(full, errors.c_str()).status == 0;
}

bool TmuxSession::SendKey(const std::string& keyName) { return SendKeys({keyName}); }

bool TmuxSession::SendKeys(const std::vector<std::string>& keyNames) {
  // tmux looks each argument up as a key name, such as "F10" or "Escape".
  std::vector<std::string> arguments = {"send-keys", "-t", target_};
  arguments.insert(arguments.end(), keyNames.begin(), keyNames.end());
  return Tmux(arguments).has_value();
}

bool TmuxSession::SendText(const std::string& utf8) {
  // With -l the text is typed letter by letter: "Enter" gives five characters, not the key.
  return Tmux({"send-keys", "-t", target_, "-l", utf8}).has_value();
}

bool TmuxSession::PasteText(const std::string& utf8) {
  // The "--" lets the text begin with a dash. -p adds bracketed-paste codes if the program has
  // asked for them, and -d deletes the buffer afterwards.
  return Tmux({"set-buffer", "-b", "qv-paste", "--", utf8}).has_value() &&
         Tmux({"paste-buffer", "-p", "-d", "-b", "qv-paste", "-t", target_}).has_value();
}

std::vector<std::string> TmuxSession::Lines() {
  std::vector<std::string> lines;
  // Without -N, tmux drops trailing spaces, so these lines can be shorter than the pane. A failed
  // capture gives no lines.
  const std::optional<std::string> captured = Tmux({"capture-pane", "-p", "-t", target_});
  if (!captured) return lines;
  std::stringstream stream(*captured);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

std::string TmuxSession::Screen() {
  std::string text;
  // Each row ends in a newline, so a search does not find text that runs over from one row to the
  // next.
  for (const std::string& line : Lines()) text += line + "\n";
  return text;
}

std::vector<std::vector<PaneCell>> TmuxSession::Cells() {
  const std::optional<std::string> captured =
      Tmux({"capture-pane", "-p", "-e", "-N", "-t", target_});
  return captured ? ParseCapturedCells(*captured) : std::vector<std::vector<PaneCell>>{};
}

bool TmuxSession::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  // The condition is tested before the limit, so a timeout of 0 still gives one test, and 25 gives
  // four, at 0, 10, 20 and 30. Only the sleeps are counted: a condition that runs tmux makes the
  // real wait longer.
  for (int waited = 0;; waited += kPollIntervalMs) {
    if (condition()) return true;
    if (waited >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollIntervalMs));
  }
}

bool TmuxSession::WaitForText(const std::string& text, int timeoutMs) {
  return WaitFor([&] { return Screen().find(text) != std::string::npos; }, timeoutMs);
}

bool TmuxSession::Resize(int columns, int rows) {
  return Tmux({"resize-window", "-t", target_, "-x", std::to_string(columns), "-y",
               std::to_string(rows)})
      .has_value();
}

std::string TmuxSession::Format(const std::string& format) {
  std::string value = Tmux({"display-message", "-p", "-t", target_, format}).value_or("");
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string TmuxSession::PaneTty() { return Format("#{pane_tty}"); }

std::string TmuxSession::ReadWorkFile(const std::string& name) const {
  std::ifstream file(workDirectory_ + "/" + name);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

pid_t TmuxSession::ProgramPid(int timeoutMs) {
  pid_t pid = 0;
  WaitFor(
      [&] {
        // A missing file reads as 0, so polling goes on; after the time limit the result is 0. The
        // wrapper renames the finished file into place, so a half-written number is not seen.
        pid = static_cast<pid_t>(std::atol(ReadWorkFile("pid").c_str()));
        return pid > 0;
      },
      timeoutMs);
  return pid;
}

bool TmuxSession::Signal(int signalNumber) {
  const pid_t pid = ProgramPid();
  // The check matters: kill with pid 0 would signal the test's own process group.
  return pid > 0 && kill(pid, signalNumber) == 0;
}

std::optional<int> TmuxSession::WaitForExit(int timeoutMs) {
  // The wrapper puts this file in place last, after the terminal modes are saved. A program ended
  // by a signal shows the shell's 128 plus the number, so SIGKILL gives 137.
  if (!WaitFor([&] { return FileExists(workDirectory_ + "/status"); }, timeoutMs))
    return std::nullopt;
  return std::atoi(ReadWorkFile("status").c_str());
}

std::string TmuxSession::TerminalModes() {
  const std::string tty = PaneTty();
  return tty.empty() ? "" : RunCommand({"stty", "-a", "-F", tty}).output;
}

// Complete only once WaitForExit has returned a status; before that it may be empty.
std::string TmuxSession::TerminalModesAfterExit() { return ReadWorkFile("stty"); }

bool TmuxSession::ClosePane() { return Tmux({"kill-pane", "-t", target_}).has_value(); }

bool TmuxSession::ProcessGone(pid_t pid) {
  if (pid <= 0) return true;
  // Signal 0 only tests for the process. Any error but ESRCH, such as a lack of permission, does
  // not prove it gone.
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  // A zombie whose parent has not reaped it yet has ended all the same.
  // Read with plain calls: a process that ends during the read fails it
  // with ESRCH, which a file stream would throw.
  std::string all;
  const int file = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
  if (file < 0) return true;
  char buffer[512];
  const ssize_t length = read(file, buffer, sizeof buffer);
  close(file);
  if (length <= 0) return true;
  all.assign(buffer, static_cast<std::size_t>(length));
  // The name in parentheses may itself hold spaces or a ")", so the last one is sought. In "4711
  // (qv) Z 1" it is at 8 and the state at 10.
  const std::size_t paren = all.rfind(')');
  return paren != std::string::npos && paren + 2 < all.size() &&
         (all[paren + 2] == 'Z' || all[paren + 2] == 'X');
}

// A program still running when the session ends is killed with its process
// group (the program and any parent stand-in) before the server goes: a
// program caught in a loop that never polls for keys would outlive the
// server, and a hang-up could catch one in the leak checker at its exit
// (see SessionOptions::paneClosedLater).
void TmuxSession::KillProgramOutright() {
  const pid_t pid = static_cast<pid_t>(std::atol(ReadWorkFile("pid").c_str()));
  if (pid <= 0 || ProcessGone(pid)) return;
  const pid_t group = getpgid(pid);
  // A negative pid addresses the whole group. The test's own group is left out, or the signal
  // would end the test run as well.
  if (group > 0 && group != getpgrp())
    kill(-group, SIGKILL);
  else
    kill(pid, SIGKILL);
}

}  // namespace qv::testing
