/*
 * Starts a program directly through posix_spawnp and waits for it, killing its whole process group
 * when the time allowed runs out. Both entry points go through Spawn, then poll with Ended, and
 * turn to KillGroup at the deadline. Ended and KillGroup reap the child, so its pid must not be
 * used once either has done so. One entry point leaves the output alone; the other reads it
 * through a pipe and hands it on in lines, on the calling thread, before it waits for the exit.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

extern char** environ;

namespace qv::platform {
namespace {

constexpr int kPollMs = 5;

// The pointers lead into the strings' own buffers, so the texts must stay alive and unchanged
// while the result is in use. The null at the end marks where the list stops.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Ours, with the given entries replacing those of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its "=", so an added "PATH=/bin" replaces "PATH=/usr/bin" but leaves
    // "PATHS=x" alone.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& extra : added) replaced |= extra.rfind(name, 0) == 0;
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), added.begin(), added.end());
  return entries;
}

// A child ended by SIGKILL (9) gives 128 + 9 = 137.
int StatusOf(int waited) {
  if (WIFEXITED(waited)) return WEXITSTATUS(waited);
  if (WIFSIGNALED(waited)) return 128 + WTERMSIG(waited);
  return -1;
}

}  // namespace

namespace {

// Starts the program; output -1 leaves its standard output and error ours,
// else both go to that descriptor.
bool Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
           int output, pid_t& child, CommandResult& result) {
  if (arguments.empty() || arguments[0].empty()) {
    result.problem = "no command";
    return false;
  }
  std::vector<std::string> argv = arguments;
  std::vector<std::string> envp = Environment(environment);
  std::vector<char*> argvPointers = Pointers(argv), envpPointers = Pointers(envp);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output >= 0) {
    // Output and error share one descriptor, so they arrive as a single stream. The copies made by
    // dup2 do not inherit close-on-exec, so they outlast the pipe's own ends in the program.
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  }
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 asks for a new group numbered like the child's pid, which is what lets KillGroup
  // address it as -child.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals would otherwise carry over into the program; it starts with none
  // blocked and the default handling.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  const int error = posix_spawnp(&child, argv[0].c_str(), &actions, &attributes,
                                 argvPointers.data(), envpPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (error != 0) {
    result.problem = argv[0] + ": " + std::strerror(error);
    return false;
  }
  result.started = true;
  return true;
}

// Whether the child has ended (its status in result); false while it runs.
bool Ended(pid_t child, const std::string& name, CommandResult& result) {
  int waited = 0;
  const pid_t done = waitpid(child, &waited, WNOHANG);
  if (done == child) {
    result.exitStatus = StatusOf(waited);
    return true;
  }
  // A wait that fails for good counts as ended, or the callers would go on polling; exitStatus
  // then stays -1 and the problem text tells why.
  if (done < 0 && errno != EINTR) {
    result.problem = "waiting for " + name + ": " + std::strerror(errno);
    return true;
  }
  return false;
}

// The child leads a group of its own: what it started goes with it.
void KillGroup(pid_t child, CommandResult& result) {
  kill(-child, SIGKILL);
  int waited = 0;
  // Reaps the child so that no zombie remains. If it had ended by itself just before the kill, its
  // real status is stored, still with timedOut set.
  while (waitpid(child, &waited, 0) < 0 && errno == EINTR) {
  }
  result.timedOut = true;
  result.exitStatus = StatusOf(waited);
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, int timeoutMs) {
  CommandResult result;
  pid_t child = 0;
  if (!Spawn(arguments, environment, -1, child, result)) return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looked at before the deadline, so a program that finished during the last sleep is reported
    // with its status and not as timed out.
    if (Ended(child, arguments[0], result)) return result;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  KillGroup(child, result);
  return result;
}

CommandResult RunCommandReadingLines(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environment, int timeoutMs,
                                     const OutputLine& line) {
  CommandResult result;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    result.problem = std::string("a pipe: ") + std::strerror(errno);
    return result;
  }
  pid_t child = 0;
  const bool started = Spawn(arguments, environment, ends[1], child, result);
  // The pipe reports its end only when every write end is closed; with ours left open the loop
  // below would never see it.
  close(ends[1]);
  if (!started) {
    close(ends[0]);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string pending;
  char buffer[4096];
  for (bool open = true; open;) {
    pollfd wanted{ends[0], POLLIN, 0};
    // Waits at most 100 ms at a time, so that the deadline is also checked while the program is
    // silent.
    const int ready = poll(&wanted, 1, 100);
    if (ready > 0) {
      const ssize_t count = read(ends[0], buffer, sizeof buffer);
      if (count > 0) {
        pending.append(buffer, static_cast<std::size_t>(count));
        // Reading "ab\ncd" hands on "ab" and keeps "cd" in pending until its line end arrives.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
          line(pending.substr(0, end));
          pending.erase(0, end + 1);
        }
      } else if (count == 0 || errno != EINTR) {
        open = false;
      }
    }
    if (timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline) {
      // On a timeout the unfinished line in pending is dropped.
      close(ends[0]);
      KillGroup(child, result);
      return result;
    }
  }
  close(ends[0]);
  if (!pending.empty()) line(pending);
  // A closed pipe does not mean the program has ended: it may close its output and run on, so the
  // same deadline still applies.
  while (!Ended(child, arguments[0], result)) {
    if (timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline) {
      KillGroup(child, result);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return result;
}

}  // namespace qv::platform
