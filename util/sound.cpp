#include "util/sound.h"

#include <cmath>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/speaker.h"

namespace qv {

namespace {

constexpr int kWaitStepMs = 100;
constexpr int kLowestToneFrequency = 18;  // the PC timer's divisor 0
constexpr double kLongestToneMs = 3600.0 * 1000.0;
constexpr double kLongestWaitSteps = 24.0 * 3600.0 * 10.0;  // a day; keeps the count finite

}  // namespace

void ClearScreenLine(int row) {
  ConsoleGotoXY(1, row);
  ConsoleClearToEndOfLine();
}

void Sound(int frequency, double seconds) {
  // A terminal has only its bell, which sounds on its own: the program goes
  // on at once, so a run of refused keys never builds up a backlog.
  const double ms = std::floor(seconds * 1000.0);
  platform::SoundTone(frequency <= kLowestToneFrequency ? kLowestToneFrequency : frequency,
                      ms > 0.0 ? static_cast<int>(std::fmin(ms, kLongestToneMs)) : 0);
}

void Beep(BeepKind kind) {
  switch (kind) {
    case BeepKind::Warning:
    case BeepKind::Error: Sound(897, 0.5); break;
    case BeepKind::Refused: Sound(200, 0.05); break;
    case BeepKind::ShortHigh: Sound(3500, 0.025); break;
    case BeepKind::ShortLow: Sound(30, 0.025); break;
    default: break;
  }
}

uint8_t WaitForKey(double seconds) {
  const double wanted = std::floor(seconds * 10.0);
  // NaN and negative waits fall back to the one step every call makes.
  const long steps = wanted >= 1.0 ? static_cast<long>(std::fmin(wanted, kLongestWaitSteps)) : 1;
  for (long step = 0; step < steps; ++step) {
    DelayMs(kWaitStepMs);
    if (KeyPressed()) return ReadKey();
  }
  return 0;
}

}  // namespace qv
