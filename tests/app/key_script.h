// Keys for a headless program, fed one event at a time each time the
// program waits on an empty queue (install FeedScript as the starved-input
// hook); a check runs when the program has caught up with every key before
// it, and an idle step lets one empty poll pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/input.h"

namespace qv::testing {

struct Step {
  platform::InputEvent event;
  std::function<void()> check;
  bool idle = false;  // one empty poll passes
};
// A run of steps; scripts are joined with + and +=.
using Script = std::vector<Step>;
inline Script& operator+=(Script& a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Script& operator+=(Script& a, const Step& b) {
  a.push_back(b);
  return a;
}
inline Script operator+(Script a, const Script& b) { return a += b; }
inline Script operator+(Script a, const Step& b) { return a += b; }

inline std::vector<Step> script;
inline std::size_t nextStep = 0;

inline void FeedScript() {
  while (nextStep < script.size()) {
    Step& step = script[nextStep++];
    if (step.idle) return;
    if (step.check) {
      step.check();
      continue;
    }
    platform::PushInput(step.event);
    return;
  }
}

// Extended codes arrive as scan codes, as the keyboard delivers them.
inline Step Key(uint8_t code) {
  if (code >= 128) return Step{platform::InputEvent::Key(0, static_cast<uint8_t>(code - 128)), {}};
  return Step{platform::InputEvent::Key(code, 0), {}};
}
// Characters typed: every byte is a character of the code page, those from
// 80h up too.
inline std::vector<Step> Typed(const std::string& text) {
  std::vector<Step> steps;
  for (char c : text)
    steps.push_back(Step{platform::InputEvent::Key(static_cast<uint8_t>(c), 0), {}});
  return steps;
}
inline Step Check(std::function<void()> check) { return Step{{}, std::move(check)}; }
inline Step Idle() { return Step{{}, {}, true}; }

inline void Feed(std::vector<Step> steps) {
  script = std::move(steps);
  nextStep = 0;
}
inline bool ScreenShows(const std::string& text) {
  return platform::RenderText().find(text) != std::string::npos;
}

}  // namespace qv::testing
