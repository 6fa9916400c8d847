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

void SpeakerStop() {
  Speaker& s = State();
  if (!s.sounding) return;
  s.sounding = false;
  const uint64_t now = MonotonicMs();
  const int duration = static_cast<int>(now - s.startedMs);
  s.history.back().durationMs = duration;
  if (duration < kBellMinimumToneMs) return;
  if (s.rang && now - s.lastBellMs < kBellSpacingMs) return;
  s.rang = true;
  s.lastBellMs = now;
  ++s.bells;
  Display().RingBell();
}

const std::vector<ToneRecord>& ToneHistory() { return State().history; }

void ClearToneHistory() { State().history.clear(); }

int BellCount() { return State().bells; }

}  // namespace qv::platform
