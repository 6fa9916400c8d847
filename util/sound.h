// Tones, beeps, timed key waits, and clearing one console line.
#pragma once

#include <cstdint>

namespace qv {

// Beep kinds.
inline constexpr int kErrorBeep = 0;  // 1 is the same

// Console cursor to column 1 of row, then clear to the end of the line.
void ClearScreenLine(int row);
// A tone of frequency Hz for seconds (whole milliseconds, rounded down).
void Sound(int frequency, double seconds);
// 0 and 1: 897 Hz for 0.5 s; 2: 200 Hz for 0.05 s; 3: 3500 Hz for 0.025 s;
// 4: 30 Hz for 0.025 s; any other kind is silent.
void Beep(int kind);
// Waits in steps of 100 ms, at least one, until a key is pending or seconds
// have passed; returns that key (read) or 0.
uint8_t WaitForKey(double seconds);

}  // namespace qv
