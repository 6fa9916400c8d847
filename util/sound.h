// Tones, beeps, timed key waits, and clearing one console line.
#pragma once

#include <cstdint>

namespace qv {

// Beep kinds, by their sound.  Warning and Error are the same error beep.
enum class BeepKind : int {
  Warning = 0,    // 897 Hz for 0.5 s
  Error = 1,      // 897 Hz for 0.5 s
  Refused = 2,    // 200 Hz for 0.05 s: a step or command that is not possible here
  ShortHigh = 3,  // 3500 Hz for 0.025 s
  ShortLow = 4,   // 30 Hz for 0.025 s
};

// Console cursor to column 1 of row, then clear to the end of the line.
void ClearScreenLine(int row);
// A tone of frequency Hz for seconds (whole milliseconds, rounded down),
// sounded without waiting for it: the caller goes on at once.
void Sound(int frequency, double seconds);
// Sounds the kind's tone; any other value is silent.
void Beep(BeepKind kind);
// Waits in steps of 100 ms, at least one, until a key is pending or seconds
// have passed; returns that key (read) or 0.
uint8_t WaitForKey(double seconds);

}  // namespace qv
