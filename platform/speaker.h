// The speaker.  A terminal has only its bell: tones of 100 ms or longer (the
// error beep) ring it, at most once per 200 ms; short clicks are silent.
// Every tone is recorded so that tests can see what would have sounded.
#pragma once

#include <vector>

namespace qv::platform {

struct ToneRecord {
  int frequency = 0;
  int durationMs = 0;  // -1 while still sounding
};

void SpeakerStart(int frequency);
void SpeakerStop();
// A tone of a known length, sounded at once: it is recorded with its length
// and rings the bell as SpeakerStop would, without waiting for it to end, so
// that a tone never holds up reading or handling input.
void SoundTone(int frequency, int durationMs);
const std::vector<ToneRecord>& ToneHistory();
void ClearToneHistory();
int BellCount();

}  // namespace qv::platform
