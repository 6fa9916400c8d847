#include "platform/speaker.h"

#include "platform/clock.h"
#include "platform/display.h"

namespace qv::platform {
namespace {

constexpr int kBellMinimumToneMs = 100;  // shorter tones are clicks: silent
constexpr uint64_t kBellSpacingMs = 200;

struct Speaker {
  std::vector<ToneRecord> history;
  bool sounding = false;
  uint64_t startedMs = 0;
  bool rang = false;
  uint64_t lastBellMs = 0;
  int bells = 0;
};

Speaker& State() {
  static Speaker speaker;
  return speaker;
}

}  // namespace

void SpeakerStart(int frequency) {
  Speaker& s = State();
  if (s.sounding) SpeakerStop();
  s.history.push_back(ToneRecord{frequency, -1});
  s.sounding = true;
  s.startedMs = MonotonicMs();
}

namespace {

// A tone of durationMs that has been recorded: the bell, unless it is a
// click or the bell rang a moment ago.
void RingFor(int durationMs) {
  Speaker& s = State();
  const uint64_t now = MonotonicMs();
  if (durationMs < kBellMinimumToneMs) return;
  if (s.rang && now - s.lastBellMs < kBellSpacingMs) return;
  s.rang = true;
  s.lastBellMs = now;
  ++s.bells;
  Display().RingBell();
}

}  // namespace

void SpeakerStop() {
  Speaker& s = State();
  if (!s.sounding) return;
  s.sounding = false;
  const int duration = static_cast<int>(MonotonicMs() - s.startedMs);
  s.history.back().durationMs = duration;
  RingFor(duration);
}

void SoundTone(int frequency, int durationMs) {
  Speaker& s = State();
  if (s.sounding) SpeakerStop();
  s.history.push_back(ToneRecord{frequency, durationMs});
  RingFor(durationMs);
}

const std::vector<ToneRecord>& ToneHistory() { return State().history; }

void ClearToneHistory() { State().history.clear(); }

int BellCount() { return State().bells; }

}  // namespace qv::platform
