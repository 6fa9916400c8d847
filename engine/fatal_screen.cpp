/*
 * Turns a fatal database error into a one-line cause, which is noted first, and into numbered rows
 * painted over the screen when there is still input to answer them. The program then waits for a
 * key and exits with code 1, so control never returns to the caller.
 */
#include "engine/fatal_screen.h"

#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/process.h"

namespace qv {
namespace {

void WriteScreenLine(int row, const std::string& text) {
  ConsoleGotoXY(1, row);
  ConsoleClearToEndOfLine();
  ConsoleWrite(text.c_str());
}

}  // namespace

void ShowFatalErrorScreen(const FatalError& error) {
  std::string cause = error.Cause();
  if (error.changeSaved) cause += std::string("; ") + kChangeSavedCause;
  if (!error.Remedy().empty()) cause += "; " + error.Remedy();
  platform::NoteFailure(cause);
  // Without a terminal nobody could read the screen or answer it.
  if (!platform::InputGone()) {
    const std::string first =
        "Database I/O Fatal Error generated at  " + std::to_string(error.number);
    WriteScreenLine(1, first);
    WriteScreenLine(2, ErrorText(error.number));
    WriteScreenLine(3, "Press Any Key to Continue");
    if (error.changeSaved) WriteScreenLine(4, kChangeSavedText);
    // The remedy takes row 4 itself when no saved change has filled that row.
    if (!error.Remedy().empty()) WriteScreenLine(error.changeSaved ? 5 : 4, error.Remedy() + ".");
    platform::KeepFinalMessage(first);  // one line each: the text is CP437
    platform::KeepFinalMessage(ErrorText(error.number));
    if (ReadKey != nullptr) ReadKey();
  }
  platform::ExitProgram(1);
}

}  // namespace qv
