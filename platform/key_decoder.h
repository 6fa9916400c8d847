// Turns the bytes a terminal sends into the keystrokes a PC keyboard BIOS
// would have delivered: a character byte and a PC scan code per key
// (character 0 for function keys and Alt combinations, E0h for the cursor
// block, as an enhanced keyboard's grey keys give), plus mouse presses.
//
// Understood input (xterm-compatible terminals, tmux, rxvt, the Linux
// console):
//   printable ASCII, control bytes, UTF-8 (converted to CP437; a character
//   CP437 lacks comes as the key with scan code 7Fh and character 0, which
//   the keyboard layer names key::Refused: the editors refuse it aloud)
//   ESC + key                      Alt-key (letters, digits, a few symbols)
//   CSI A..D H F, SS3 A..D H F     cursor keys, normal and application mode
//   CSI n ~                        Home Ins Del End PgUp PgDn, F1..F12
//   SS3 P..S, CSI [ A..E           F1..F4, F1..F5 (Linux console)
//   CSI 1;m X, CSI n;m ~           the same with xterm modifiers
//   CSI Z                          Shift-Tab
//   CSI < b;x;y M                  SGR mouse press (releases, motion dropped)
//   CSI M b x y                    X10 mouse report
//   CSI 200 ~ ... CSI 201 ~        bracketed paste: the characters between
//                                  come as pasted characters (see below)
// Inside a paste only characters are kept, each marked as pasted: a line
// break (CR, LF or CR LF) is one CR, other control bytes and keys are
// dropped, so that nothing pasted acts as a command key (a character CP437
// lacks comes as the refused key, as when typed).
// Anything else that starts with ESC is dropped whole.  A sequence that
// stops half-way is given kSequenceTimeoutMs to complete; a lone ESC then
// becomes the Esc key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/input.h"

namespace qv::platform {

class KeyDecoder {
 public:
  // Long enough for a terminal to send the rest of a sequence in a later
  // read, short enough that Esc (the abort key) feels immediate.
  static constexpr uint64_t kSequenceTimeoutMs = 25;
  // No sequence we understand is longer; a longer one is dropped whole.
  static constexpr std::size_t kPendingLimit = 48;

  // Decodes bytes that arrived at nowMs; complete keys are appended to out.
  void Feed(const uint8_t* bytes, std::size_t count, uint64_t nowMs, std::vector<InputEvent>& out);
  // Called when no more input came: a partial sequence that has waited
  // kSequenceTimeoutMs since its last byte is resolved (ESC gives Esc,
  // ESC [ and ESC O give Alt-[ and Alt-O, anything else is dropped).
  void Expire(uint64_t nowMs, std::vector<InputEvent>& out);
  // Milliseconds until Expire would resolve the partial sequence; -1 when
  // nothing is pending.
  int MsUntilExpiry(uint64_t nowMs) const;
  bool HasPartial() const { return pendingCount_ > 0 || skippingSequence_; }

 private:
  void Push(uint8_t byte, std::vector<InputEvent>& out);
  void Resolve(std::vector<InputEvent>& out);
  void Consume(std::size_t count);
  void Deliver(const InputEvent& event, std::vector<InputEvent>& out);

  std::array<uint8_t, kPendingLimit> pending_{};
  std::size_t pendingCount_ = 0;
  // Set after an over-long control sequence: its remaining parameter bytes
  // are swallowed up to its final byte instead of being read as typing.
  bool skippingSequence_ = false;
  uint64_t lastByteMs_ = 0;
  // Between the start and the end of a bracketed paste.
  bool inPaste_ = false;
  bool pasteFirst_ = false;    // the next pasted character opens the paste
  bool pasteAfterCr_ = false;  // the last pasted byte was CR (CR LF is one break)
};

}  // namespace qv::platform
