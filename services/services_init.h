// Start-up of the run-time services.
#pragma once

#include <string>

namespace qv {

// Once: the video, window and keyboard start-ups, the utilities and dates;
// clears the screen with the cursor on row 10; the screen saver with its
// default delay as the keyboard's idle hook; the setup file; the choose
// box's help; and the directory the program started in.
void ServicesInit();
// The current directory when the services started.
const std::string& ServicesStartDirectory();

}  // namespace qv
