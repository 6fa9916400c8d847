// Expectations for operations that end the program through the fatal error
// screen.  The child process answers the screen's key wait, and on its way
// out prints rows 1 to 3 and the count of files still open, so that the
// parent can match them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/fatal_screen.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/process.h"
#include "tests/engine/engine_fixture.h"

namespace qv::testing {

inline void ReportScreenAtExit() {
  for (int row = 1; row <= 3; ++row)
    std::fprintf(stderr, "row %d: %s\n", row, platform::RenderRow(row).c_str());
  std::fprintf(stderr, "open handles: %d\n", platform::OpenHandleCount() - handleBaseline);
}

inline void PrepareFatalChild() {
  SetFatalErrorHandler(ShowFatalErrorScreen);
  platform::PushInput(platform::InputEvent::Key(13, 0x1C));
  platform::RegisterExitAction(ReportScreenAtExit);
}

// The regular expression for a fatal screen with `number` and `text`.
inline std::string FatalScreen(int number, const std::string& text) {
  return "row 1: Database I/O Fatal Error generated at  " + std::to_string(number) +
         " *\nrow 2: " + text + " *\nrow 3: Press Any Key to Continue *\n";
}

}  // namespace qv::testing

// Runs `statement` in a child that must end with exit code 1 on the fatal
// screen described by `regex`.
#define EXPECT_FATAL(statement, regex)                        \
  EXPECT_EXIT(                                                \
      {                                                       \
        ::qv::testing::PrepareFatalChild();                   \
        statement;                                            \
        std::fprintf(stderr, "returned instead of ending\n"); \
        std::_Exit(99);                                       \
      },                                                      \
      ::testing::ExitedWithCode(1), regex)
