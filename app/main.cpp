// Quorvantel: a contact manager and scheduler for the text terminal.
#include <cstdio>

#include "app/program.h"
#include "platform/display.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  qv::platform::SetArguments(argc, argv);
  qv::platform::InstallSignalHandlers();
  if (!qv::platform::StartDisplay(qv::platform::BackendKind::Terminal)) {
    std::fputs("quorvantel: runs in a terminal; standard input and output must be one\n", stderr);
    return 0;
  }
  qv::RunProgram();
}
