#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/display.h"

namespace qv::platform {
namespace {

std::vector<std::string>& ArgumentList() {
  static std::vector<std::string> arguments{"quorvantel"};
  return arguments;
}

std::vector<ExitAction>& ExitActions() {
  static std::vector<ExitAction> actions;
  return actions;
}

struct EndNotes {
  std::string programName;  // "" while the noted lines are not printed
  std::string failure;
  std::vector<std::string> warnings;
};

EndNotes& Notes() {
  static EndNotes notes;
  return notes;
}

// The signal that asked the program to end; kLostTerminal when the terminal
// went away or the program asked itself.
constexpr int kLostTerminal = -1;
// What the signal handlers note and what they call: reached from a handler,
// so it lives here rather than in an object handed down.
struct ProcessSignals {
  volatile std::sig_atomic_t terminationSignal = 0;
  volatile std::sig_atomic_t resizeSignal = 0;
  TerminationHandler terminationHandler = nullptr;
  bool terminating = false;
  TerminalHandOver handOver = nullptr;
};
ProcessSignals process;

void OnTerminate(int signalNumber) {
  if (process.terminationSignal == 0) process.terminationSignal = signalNumber;
}
void OnResize(int) { process.resizeSignal = 1; }

// The signals whose default action ends the program and that can be
// caught; each closes the files like SIGTERM does.
constexpr int kEndingSignals[] = {SIGHUP,    SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGXCPU};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void SetHandler(int signalNumber, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigaction(signalNumber, &action, nullptr);
}

// Delivers signalNumber with its default action: the process stops or dies
// here.  Async-signal-safe.
void DefaultAction(int signalNumber) {
  SetHandler(signalNumber, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  raise(signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void OnCrash(int signalNumber) {
  if (process.handOver) process.handOver(true);
  DefaultAction(signalNumber);
}

// Ctrl-Z from a shell's job control (kill -TSTP): the shell gets its
// terminal back while the program is stopped, and the program takes it
// again, drawn afresh, when it is continued.
void OnSuspend(int) {
  const int savedErrno = errno;
  if (process.handOver) process.handOver(true);
  DefaultAction(SIGTSTP);  // stopped here until SIGCONT
  SetHandler(SIGTSTP, OnSuspend, SA_RESTART);
  if (process.handOver) process.handOver(false);
  process.resizeSignal = 1;
  errno = savedErrno;
}

const char* SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
    case SIGIO: return "SIGIO";
    case SIGPWR: return "SIGPWR";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    default: return "a signal";
  }
}

}  // namespace

void SetArguments(int argc, char** argv) {
  ArgumentList().assign(argv, argv + argc);
  if (ArgumentList().empty()) ArgumentList().push_back("quorvantel");
}

const std::vector<std::string>& Arguments() { return ArgumentList(); }

std::string GetEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::string ProgramPath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ArgumentList().front();
  return std::string(path, static_cast<std::size_t>(n));
}

void RegisterExitAction(ExitAction action) { ExitActions().push_back(action); }

void RunExitActions() {
  // Each action runs once, newest first, even if one of them exits again.
  auto& actions = ExitActions();
  while (!actions.empty()) {
    ExitAction action = actions.back();
    actions.pop_back();
    action();
  }
}

void NoteFailure(const std::string& cause) {
  if (Notes().failure.empty()) Notes().failure = cause.empty() ? "failed" : cause;
}

void PrintNotesAtExit(const std::string& programName) { Notes().programName = programName; }

void NoteWarning(const std::string& text) { Notes().warnings.push_back(text); }

bool FailureNoted() { return !Notes().failure.empty(); }

const std::string& NotedFailure() { return Notes().failure; }

void ExitProgram(int code) {
  process.terminating = true;  // nothing that fails from here on is reported again
  RunExitActions();
  ShutdownDisplay();
  const std::string& name = Notes().programName;
  if (!name.empty())
    for (const std::string& warning : Notes().warnings)
      std::fprintf(stderr, "%s: %s\n", name.c_str(), warning.c_str());
  if (FailureNoted()) {
    if (!name.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), Notes().failure.c_str());
    if (code == 0) code = 1;
  }
  std::fflush(nullptr);
  std::exit(code);
}

void InstallSignalHandlers() {
  for (int signalNumber : kEndingSignals) SetHandler(signalNumber, OnTerminate);
  SetHandler(SIGWINCH, OnResize);
  // Ctrl-C and Ctrl-\ arrive as keys in raw mode; should a signal come anyway
  // it is ignored.  A closed terminal shows up as a failing read, not SIGPIPE.
  SetHandler(SIGINT, SIG_IGN);
  SetHandler(SIGQUIT, SIG_IGN);
  SetHandler(SIGPIPE, SIG_IGN);
  // A file grown past the size limit: the write fails (EFBIG) and is
  // reported as a full disk is, with the data safe, instead of the program
  // ending half-way.
  SetHandler(SIGXFSZ, SIG_IGN);
}

void InstallTerminalSignalHandlers() {
  for (int signalNumber : kCrashSignals) SetHandler(signalNumber, OnCrash, SA_RESETHAND);
  SetHandler(SIGTSTP, OnSuspend, SA_RESTART);
}

void SuspendAsJobControl() { raise(SIGTSTP); }

void SetTerminalHandOver(TerminalHandOver replacement) { process.handOver = replacement; }

void SetTerminationHandler(TerminationHandler handler) { process.terminationHandler = handler; }

bool TerminationRequested() { return process.terminationSignal != 0; }

bool TerminationInProgress() { return process.terminating; }

void RequestTermination() {
  if (process.terminationSignal == 0) process.terminationSignal = kLostTerminal;
}

void CheckTermination() {
  if (!process.terminationSignal || process.terminating) return;
  process.terminating = true;
  const int signalNumber = process.terminationSignal;
  if (process.terminationHandler) process.terminationHandler();
  const bool polite =
      signalNumber == SIGHUP || signalNumber == SIGTERM || signalNumber == kLostTerminal;
  if (!polite) NoteFailure(std::string("ended by ") + SignalName(signalNumber));
  ExitProgram(0);
}

bool TakeResizeRequest() {
  if (!process.resizeSignal) return false;
  process.resizeSignal = 0;
  return true;
}

void RequestResize() { process.resizeSignal = 1; }

}  // namespace qv::platform
