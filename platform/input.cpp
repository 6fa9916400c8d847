#include "platform/input.h"

#include <deque>

#include "platform/display.h"
#include "platform/process.h"

namespace qv::platform {
namespace {

// Enough for any burst a person can type or paste between two polls; beyond
// it the oldest input is kept and the rest dropped, as a full BIOS buffer did.
constexpr std::size_t kQueueLimit = 4096;

std::deque<InputEvent>& Queue() {
  static std::deque<InputEvent> queue;
  return queue;
}

}  // namespace

bool InputWaiting(int waitMs) {
  CheckTermination();
  if (!Queue().empty()) return true;
  // On the way out (a signal, or the terminal gone) nothing more will come:
  // the wait ends at once, and so does the drawing for a screen nobody sees.
  if (TerminationRequested()) return false;
  PresentFrame();
  Display().PumpInput(waitMs);
  CheckTermination();
  return !Queue().empty();
}

bool PeekInput(InputEvent* event) {
  if (Queue().empty()) return false;
  *event = Queue().front();
  return true;
}

bool TakeInput(InputEvent* event) {
  if (Queue().empty()) return false;
  *event = Queue().front();
  Queue().pop_front();
  return true;
}

bool InputGone() { return TerminationRequested(); }

void FlushInput() {
  if (!InputGone()) Display().PumpInput(0);
  Queue().clear();
}

void PushFrontInput(const InputEvent& event) { Queue().push_front(event); }

void PushInput(const InputEvent& event) {
  if (Queue().size() < kQueueLimit) Queue().push_back(event);
}

}  // namespace qv::platform
