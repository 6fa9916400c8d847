/*
 * Runs a program and gathers its standard output and standard error through two pipes, within a
 * time and a size limit. RunForOutput opens the pipes, Spawn connects them to the child, and
 * Collect drains both until they close or a limit is hit. The child is then reaped and its status
 * judged. Only success leaves output for the caller; a failure after the start wipes it and builds
 * a reason, quoting the error stream.
 */
#include "platform/command_output.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv::platform {
namespace {

// Owns both ends, with -1 for a closed one, so closing twice is harmless and the destructor
// releases what is left on every return. It is passed by reference because a copy would close the
// same descriptors again.
struct Pipe {
  int read = -1, write = -1;
  bool Open() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    read = ends[0];
    write = ends[1];
    return true;
  }
  void CloseRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
};

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line.size() > 200 ? line.substr(0, 200) + "..." : line;
}

pid_t Spawn(const std::vector<std::string>& words, Pipe& out, Pipe& err, int& error) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  // File actions run in the order added: this one must follow the dup2 calls, as it closes the
  // pipe ends they copy from.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = -1;
  error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? child : -1;
}

// Reads both pipes until the program closes them, the deadline passes or the
// output grows too large.  Empty on success, else what went wrong.
std::string Collect(Pipe& out, Pipe& err, const CommandLimits& limits, std::string& output,
                    std::string& errors) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so a program that keeps writing cannot extend its time.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.timeoutMs);
  while (out.read >= 0 || err.read >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // 60000 reads as "60 s", 1500 as "1500 ms".
    if (left <= 0)
      return "did not finish within " + (limits.timeoutMs % 1000 == 0
                                             ? std::to_string(limits.timeoutMs / 1000) + " s"
                                             : std::to_string(limits.timeoutMs) + " ms");
    // poll ignores a descriptor of -1 and sets its revents to 0, so a closed pipe is skipped while
    // the other goes on. Both are watched together because a child blocked on one full pipe might
    // never finish the other.
    pollfd waits[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    const int ready = poll(waits, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::strerror(errno);
    Pipe* pipes[2] = {&out, &err};
    std::string* sinks[2] = {&output, &errors};
    for (int i = 0; i < 2; ++i) {
      if (waits[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(pipes[i]->read, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        pipes[i]->CloseRead();
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
      // The bytes may be a password, so they do not stay behind on the stack.
      explicit_bzero(buffer, sizeof buffer);
      // Checked for each stream after appending, so a stream can pass the limit by up to one
      // buffer: 65536 + 4096 bytes at most by default.
      if (sinks[i]->size() > limits.maxOutputBytes) return "wrote too much";
    }
  }
  return "";
}

}  // namespace

bool RunForOutput(const std::vector<std::string>& words, const CommandLimits& limits,
                  std::string& output, std::string& reason) {
  output.clear();
  if (words.empty() || words[0].empty()) {
    reason = "no program given";
    return false;
  }
  const std::string name = "'" + words[0] + "'";
  Pipe out, err;
  if (!out.Open() || !err.Open()) {
    reason = "cannot run " + name + ": " + std::strerror(errno);
    return false;
  }
  int error = 0;
  const pid_t child = Spawn(words, out, err, error);
  // Our write ends must go before Collect, or its reads would never meet the end of the pipes.
  out.CloseWrite();
  err.CloseWrite();
  if (child < 0) {
    reason = "cannot run " + name + ": " + std::strerror(error);
    return false;
  }
  std::string errors;
  const std::string problem = Collect(out, err, limits, output, errors);
  // Comes before the wait, which would otherwise block for as long as the program runs on.
  if (!problem.empty()) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::string how;
  // The problem goes first, since the status would then usually show just our own SIGKILL.
  if (!problem.empty()) {
    how = problem;
  } else if (WIFSIGNALED(status)) {
    how = std::string("was ended by ") + strsignal(WTERMSIG(status));
  } else if (WEXITSTATUS(status) != 0) {
    how = "ended with status " + std::to_string(WEXITSTATUS(status));
  }
  if (how.empty()) return true;
  // Wiped before clear, which resets the length but need not erase the bytes.
  explicit_bzero(output.data(), output.size());
  output.clear();
  reason = name + " " + how;
  const std::string said = FirstLine(errors);
  if (!said.empty()) reason += ": " + said;
  return false;
}

}  // namespace qv::platform
