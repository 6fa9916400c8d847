// The small centred notice the record operations use for their errors and
// confirmations: one row, double frame, bright white on red, on row 4.
#pragma once

namespace qv {

// Shows text (and title between half blocks, when not empty) and waits up
// to seconds, a key ending the wait early and being swallowed; with seconds
// 0.01 or less it waits until a key is pending and leaves it for the caller.
// Without a window to draw in, the text goes to row 25 and the call returns.
void ShowTimedNotice(const char* title, const char* text, double seconds);

}  // namespace qv
