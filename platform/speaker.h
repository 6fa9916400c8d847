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
const std::vector<ToneRecord>& ToneHistory();
void ClearToneHistory();
int BellCount();

}  // namespace qv::platform
