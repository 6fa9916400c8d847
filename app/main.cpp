// Quorvantel: a contact manager and scheduler for the text terminal.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/process.h"
#include "util/version.h"

namespace {

// Answers a help or version request, or starts the program on the terminal. Control runs straight
// down main: the information check, the clock, the arguments, exit notes and signal handlers, then
// the display, and last RunProgram. A clock or display that does not start ends the process with
// status 1 and a reason on standard error.
constexpr const char* kUsage =
    "Usage: quorvantel [DATA-DIRECTORY] [-LCD] [-CS] [-K]\n"
    "A contact manager and scheduler for the text terminal (80 x 25 or larger).\n"
    "\n"
    "  DATA-DIRECTORY  where the data files are kept; a new directory is filled with\n"
    "                  them on first use.  Default: the current directory, after a\n"
    "                  question when it holds no database\n"
    "  -LCD            show colours as on a monochrome screen\n"
    "  -CS             snow avoidance for old colour adapters (no effect on a terminal)\n"
    "  -K              do not use the enhanced keyboard services (no effect on a terminal)\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "In the program: arrows and Enter move through the menus, Esc goes back,\n"
    "F1 shows help, Alt-X leaves.\n";

// --help and --version answer before anything is opened or drawn.
bool AnsweredInformationRequest(int argc, char** argv) {
  // Starts at 1 because argv[0] is the program's name. The first match wins: "DIR --version
  // --help" prints the version only. Arguments that match neither are passed over here and reach
  // SetArguments later.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return true;
    }
    if (argument == "--version") {
      std::printf("quorvantel %s\n", qv::kPackageVersion);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnsweredInformationRequest(argc, argv)) return 0;
  std::string clockProblem;
  // Comes before StartDisplay, so the reason is printed while the terminal is still in its
  // ordinary state.
  if (!qv::platform::StartTestClockFromEnvironment(&clockProblem)) {
    std::fprintf(stderr, "quorvantel: %s\n", clockProblem.c_str());
    return 1;
  }
  qv::platform::SetArguments(argc, argv);
  qv::platform::PrintNotesAtExit("quorvantel");
  qv::platform::InstallSignalHandlers();
  if (!qv::platform::StartDisplay(qv::platform::BackendKind::Terminal)) {
    std::fprintf(stderr, "quorvantel: %s\n", qv::platform::DisplayStartFailure().c_str());
    return 1;
  }
  // main has no return statement after this; when RunProgram returns, the language makes the exit
  // status 0.
  qv::RunProgram();
}
