#include "platform/process.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

volatile std::sig_atomic_t terminationSignal = 0;
volatile std::sig_atomic_t resizeSignal = 0;
TerminationHandler terminationHandler = nullptr;
bool terminating = false;

void OnTerminate(int) { terminationSignal = 1; }
void OnResize(int) { resizeSignal = 1; }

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

void ExitProgram(int code) {
  RunExitActions();
  ShutdownDisplay();
  std::fflush(nullptr);
  std::exit(code);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnTerminate;
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
  // Ctrl-C and Ctrl-\ arrive as keys in raw mode; should a signal come anyway
  // it is ignored.  A closed terminal shows up as a failing read, not SIGPIPE.
  action.sa_handler = SIG_IGN;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGQUIT, &action, nullptr);
  sigaction(SIGPIPE, &action, nullptr);
}

void SetTerminationHandler(TerminationHandler handler) { terminationHandler = handler; }

bool TerminationRequested() { return terminationSignal != 0; }

void RequestTermination() { terminationSignal = 1; }

void CheckTermination() {
  if (!terminationSignal || terminating) return;
  terminating = true;
  if (terminationHandler) terminationHandler();
  ExitProgram(0);
}

bool TakeResizeRequest() {
  if (!resizeSignal) return false;
  resizeSignal = 0;
  return true;
}

}  // namespace qv::platform
