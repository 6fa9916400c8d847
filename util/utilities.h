// Start-up of the utilities: the keyboard and the video layer they beep and
// wait through.  Runs once; later calls do nothing.
//
// The field editor adds Ctrl-Enter, Tab and Shift-Tab to its exit keys in its
// own start-up: it sits above this module and is reached from here only
// through hooks.
#pragma once

namespace qv {

void UtilitiesInit();

}  // namespace qv
