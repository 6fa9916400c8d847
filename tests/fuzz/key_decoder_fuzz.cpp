// Fuzzes the terminal key decoder: any bytes, split into reads of any size
// and with pauses anywhere, must decode without a crash into well-formed
// events, leave nothing pending once the pause is long enough, and turn
// plain ASCII without ESC into exactly one key per byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/key_decoder.h"

using qv::platform::InputEvent;
using qv::platform::KeyDecoder;

namespace {

void CheckEvent(const InputEvent& e) {
  if (e.kind == InputEvent::Kind::Mouse) {
    const bool buttonOk = e.buttons == 0 || e.buttons == 1 || e.buttons == 2 || e.buttons == 4;
    const bool wheelOk = e.wheel >= -1 && e.wheel <= 1 && (e.wheel == 0) != (e.buttons == 0);
    if (!buttonOk || !wheelOk) std::abort();
  } else if (e.kind != InputEvent::Kind::Key) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the read size; each read's first byte whether a
  // pause long enough to end a partial sequence follows it.
  const std::size_t chunk = 1 + data[0] % 16;
  ++data;
  --size;
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  uint64_t now = 0;
  for (std::size_t at = 0; at < size; at += chunk) {
    const std::size_t count = size - at < chunk ? size - at : chunk;
    decoder.Feed(data + at, count, now, events);
    now += 1;
    if (data[at] % 5 == 0) now += KeyDecoder::kSequenceTimeoutMs;
    decoder.Expire(now, events);
  }
  decoder.Expire(now + KeyDecoder::kSequenceTimeoutMs, events);
  if (decoder.HasPartial() || decoder.MsUntilExpiry(now + KeyDecoder::kSequenceTimeoutMs) != -1)
    std::abort();
  for (const InputEvent& e : events) CheckEvent(e);

  bool plainAscii = true;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] >= 0x80 || data[i] == 0x1B) plainAscii = false;
  if (plainAscii && events.size() != size) std::abort();
  return 0;
}
