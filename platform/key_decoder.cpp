#include "platform/key_decoder.h"

#include <string_view>

#include "platform/cp437.h"

namespace qv::platform {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kGreyKey = 0xE0;  // character byte of the enhanced keyboard's cursor block

// PC scan codes.
namespace scan {
constexpr uint8_t Esc = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C, CtrlAt = 0x03;
constexpr uint8_t AltBracket = 0x1A, AltO = 0x18, AltTab = 0xA5;
constexpr uint8_t AltDigit1 = 0x78, AltDigit0 = 0x81, AltMinus = 0x82, AltEquals = 0x83;
// No key has it: a character the code page lacks (key::Refused above).
constexpr uint8_t Refused = 0x7F;
}  // namespace scan

// The US keyboard: the scan code of the key that types each ASCII character,
// shifted or not.  Control characters get the scan code of their letter.
constexpr std::array<uint8_t, 128> kAsciiScan = [] {
  std::array<uint8_t, 128> table{};
  const auto row = [&table](std::string_view keys, uint8_t first) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      table[static_cast<uint8_t>(keys[i])] = static_cast<uint8_t>(first + i);
  };
  row("1234567890-=", 0x02);
  row("!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", 0x10);
  row("QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", 0x1E);
  row("ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", 0x2B);
  row("|ZXCVBNM<>?", 0x2B);
  table[' '] = 0x39;
  for (int c = 1; c <= 26; ++c) table[c] = table['a' + c - 1];
  table[0x1C] = 0x2B;  // Ctrl-Backslash
  table[0x1D] = 0x1B;  // Ctrl-]
  table[0x1E] = 0x07;  // Ctrl-6
  table[0x1F] = 0x0C;  // Ctrl-minus
  table[kEsc] = scan::Esc;
  table['\b'] = scan::Backspace;
  table['\t'] = scan::Tab;
  table['\r'] = scan::Enter;
  table['\n'] = scan::Enter;  // Ctrl-J is Ctrl-Enter
  return table;
}();

// The BIOS scan code of Alt + the key that types c; 0 when the PC keyboard
// has no such Alt combination.
constexpr uint8_t AltScan(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return kAsciiScan[c];
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(scan::AltDigit1 + (c - '1'));
  switch (c) {
    case '0': return scan::AltDigit0;
    case '-': return scan::AltMinus;
    case '=': return scan::AltEquals;
    case '[':
    case ']':
    case ';':
    case '\'':
    case '`':
    case '\\':
    case ',':
    case '.':
    case '/': return kAsciiScan[c];
    case 0x7F:
    case '\b': return scan::Backspace;
    case '\r': return scan::Enter;
    case '\t': return scan::AltTab;
    default: return 0;
  }
}

struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Modifiers XtermModifiers(int parameter) {
  Modifiers m;
  if (parameter < 2) return m;
  const int bits = parameter - 1;
  m.shift = bits & 1;
  m.alt = (bits & 2) || (bits & 8);
  m.ctrl = bits & 4;
  return m;
}

// The cursor block: plain (grey key), Ctrl (grey key) and Alt scan codes.
// Shift adds nothing: the BIOS reports Shift-arrow as the arrow.
enum class CursorKey { Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del };
struct CursorScans {
  uint8_t plain, ctrl, alt;
};
constexpr CursorScans kCursorScans[] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B},
    {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

InputEvent CursorEvent(CursorKey key, Modifiers m) {
  const CursorScans& s = kCursorScans[static_cast<int>(key)];
  if (m.alt) return InputEvent::Key(0, s.alt);
  if (m.ctrl) return InputEvent::Key(kGreyKey, s.ctrl);
  return InputEvent::Key(kGreyKey, s.plain);
}

// F1..F12 (number 1..12): plain, Shift, Ctrl and Alt scan codes.
InputEvent FunctionEvent(int number, Modifiers m) {
  if (number > 10) {
    const uint8_t base = static_cast<uint8_t>(number - 11);  // F11 0, F12 1
    if (m.alt) return InputEvent::Key(0, 0x8B + base);
    if (m.ctrl) return InputEvent::Key(0, 0x89 + base);
    if (m.shift) return InputEvent::Key(0, 0x87 + base);
    return InputEvent::Key(0, 0x85 + base);
  }
  const uint8_t index = static_cast<uint8_t>(number - 1);
  if (m.alt) return InputEvent::Key(0, 0x68 + index);
  if (m.ctrl) return InputEvent::Key(0, 0x5E + index);
  if (m.shift) return InputEvent::Key(0, 0x54 + index);
  return InputEvent::Key(0, 0x3B + index);
}

enum class Outcome { Complete, Incomplete, Invalid };

// What the bytes at the front of the pending buffer make: a complete
// sequence (with or without an event), too few bytes to tell yet, or bytes
// to drop.
enum class PasteMark { None, Start, End };
struct Match {
  Outcome outcome = Outcome::Incomplete;
  std::size_t length = 0;
  bool hasEvent = false;
  InputEvent event;
  PasteMark paste = PasteMark::None;
};

Match NeedMore() { return Match{}; }

Match Drop(std::size_t length) {
  Match m;
  m.outcome = Outcome::Invalid;
  m.length = length;
  return m;
}

Match Emit(std::size_t length, InputEvent event) {
  Match m;
  m.outcome = Outcome::Complete;
  m.length = length;
  m.hasEvent = true;
  m.event = event;
  return m;
}

// The parameters of a control sequence: an optional private marker
// (< = > ?) and up to four numbers; a missing number reads as 0.
struct Parameters {
  uint8_t marker = 0;
  int count = 0;
  int values[4] = {};
  int At(int i) const { return i < count ? values[i] : 0; }
};

Parameters ParseParameters(const uint8_t* bytes, std::size_t length) {
  Parameters p;
  std::size_t i = 0;
  if (length > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F) p.marker = bytes[i++];
  if (i == length) return p;
  p.count = 1;
  for (; i < length; ++i) {
    const uint8_t c = bytes[i];
    if (c == ';' || c == ':') {
      if (p.count == 4) break;
      ++p.count;
    } else if (c >= '0' && c <= '9') {
      int& v = p.values[p.count - 1];
      if (v < 10000) v = v * 10 + (c - '0');  // bounded: no overflow on junk
    }
  }
  return p;
}

// SGR mouse (xterm mode 1006): button number b, press final M, release m.
Match SgrMouse(const Parameters& p, uint8_t final, std::size_t length) {
  if (final != 'M' || p.count < 3) return Drop(length);
  const int b = p.At(0);
  if (b & 32) return Drop(length);  // motion
  if (b & 64) {
    if ((b & 3) == 0) return Emit(length, InputEvent::Mouse(0, -1));
    if ((b & 3) == 1) return Emit(length, InputEvent::Mouse(0, 1));
    return Drop(length);  // sideways wheel
  }
  static constexpr uint8_t kButtons[] = {1, 4, 2};  // left, middle, right
  if ((b & 3) == 3) return Drop(length);
  return Emit(length, InputEvent::Mouse(kButtons[b & 3], 0, p.At(1), p.At(2)));
}

// X10 mouse report: ESC [ M then button, column, row, each + 32.
Match X10Mouse(const uint8_t* b) {
  const int button = b[3] - 32;
  if (button < 0 || (button & 32)) return Drop(6);
  return SgrMouse(Parameters{'<', 3, {button, b[4] - 32, b[5] - 32, 0}}, 'M', 6);
}

Match PasteMarker(PasteMark mark, std::size_t length) {
  Match m;
  m.outcome = Outcome::Complete;
  m.length = length;
  m.paste = mark;
  return m;
}

// The bracketed-paste markers (xterm mode 2004).
constexpr int kPasteStartCode = 200, kPasteEndCode = 201;

// ESC [ n ~ (and rxvt's ESC [ n ^ for Ctrl): the editing keys and F1..F12.
Match TildeKey(int code, Modifiers m, std::size_t length) {
  switch (code) {
    case 1:
    case 7: return Emit(length, CursorEvent(CursorKey::Home, m));
    case 2: return Emit(length, CursorEvent(CursorKey::Ins, m));
    case 3: return Emit(length, CursorEvent(CursorKey::Del, m));
    case 4:
    case 8: return Emit(length, CursorEvent(CursorKey::End, m));
    case 5: return Emit(length, CursorEvent(CursorKey::PgUp, m));
    case 6: return Emit(length, CursorEvent(CursorKey::PgDn, m));
    default: break;
  }
  // F1..F5 are 11..15, F6..F10 17..21, F11 and F12 23 and 24.
  static constexpr int kFunctionCodes[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 12; ++i)
    if (kFunctionCodes[i] == code) return Emit(length, FunctionEvent(i + 1, m));
  return Drop(length);
}

bool CursorFinal(uint8_t final, CursorKey* key) {
  switch (final) {
    case 'A': *key = CursorKey::Up; return true;
    case 'B': *key = CursorKey::Down; return true;
    case 'C': *key = CursorKey::Right; return true;
    case 'D': *key = CursorKey::Left; return true;
    case 'H': *key = CursorKey::Home; return true;
    case 'F': *key = CursorKey::End; return true;
    default: return false;
  }
}

Match CsiKey(const Parameters& p, uint8_t final, std::size_t length) {
  if (p.marker == '<' && (final == 'M' || final == 'm')) return SgrMouse(p, final, length);
  if (p.marker != 0) return Drop(length);
  const Modifiers m = XtermModifiers(p.At(1));
  CursorKey key;
  if (CursorFinal(final, &key)) return Emit(length, CursorEvent(key, m));
  if (final >= 'P' && final <= 'S') return Emit(length, FunctionEvent(final - 'P' + 1, m));
  if (final == '~' && p.At(0) == kPasteStartCode) return PasteMarker(PasteMark::Start, length);
  if (final == '~' && p.At(0) == kPasteEndCode) return PasteMarker(PasteMark::End, length);
  if (final == '~') return TildeKey(p.At(0), m, length);
  if (final == 'Z') return Emit(length, InputEvent::Key(0, scan::Tab));
  // rxvt: ESC [ n ^ is Ctrl, ESC [ n @ Ctrl-Shift, ESC [ n $ Shift;
  // ESC [ a..d are Shift-arrows.
  if (final == '^' || final == '@') return TildeKey(p.At(0), Modifiers{false, false, true}, length);
  if (final == '$') return TildeKey(p.At(0), Modifiers{true, false, false}, length);
  if (final >= 'a' && final <= 'd' && p.count == 0)
    return CsiKey(p, static_cast<uint8_t>(final - 'a' + 'A'), length);
  return Drop(length);  // focus reports, cursor reports, keys we do not know
}

// ESC [ ...: a control sequence (parameter bytes 30h-3Fh, intermediates
// 20h-2Fh, final 40h-7Eh), the X10 mouse, or the Linux console's F1..F5.
Match ParseCsi(const uint8_t* b, std::size_t n) {
  if (n < 3) return NeedMore();
  if (b[2] == '[') {  // Linux console: ESC [ [ A .. ESC [ [ E
    if (n < 4) return NeedMore();
    if (b[3] >= 'A' && b[3] <= 'E') return Emit(4, FunctionEvent(b[3] - 'A' + 1, Modifiers{}));
    return Drop(3);
  }
  if (b[2] == 'M') return n < 6 ? NeedMore() : X10Mouse(b);
  bool intermediates = false;
  for (std::size_t i = 2; i < n; ++i) {
    const uint8_t c = b[i];
    if (c >= 0x30 && c <= 0x3F && !intermediates) continue;
    if (c >= 0x20 && c <= 0x2F) {
      intermediates = true;
      continue;
    }
    if (c >= 0x40 && c <= 0x7E) {
      if (intermediates) return Drop(i + 1);
      return CsiKey(ParseParameters(b + 2, i - 2), c, i + 1);
    }
    return Drop(i);  // a byte that cannot be part of it: it starts afresh
  }
  return NeedMore();
}

// ESC O ...: SS3, the cursor and F1..F4 keys in application mode, with
// an optional modifier digit (old xterm: ESC O 5 P), the keypad in
// application mode and rxvt's Ctrl-arrows (ESC O a .. d).
Match ParseSs3(const uint8_t* b, std::size_t n) {
  std::size_t i = 2;
  int modifier = 0;
  while (i < n && i < 4 && b[i] >= '0' && b[i] <= '9') modifier = modifier * 10 + (b[i++] - '0');
  if (i >= n) return NeedMore();
  const uint8_t final = b[i];
  if (final < 0x20 || final > 0x7E) return Drop(i);  // it starts afresh
  const std::size_t length = i + 1;
  const Modifiers m = XtermModifiers(modifier);
  CursorKey key;
  if (CursorFinal(final, &key)) return Emit(length, CursorEvent(key, m));
  if (final >= 'P' && final <= 'S') return Emit(length, FunctionEvent(final - 'P' + 1, m));
  if (final >= 'a' && final <= 'd' && CursorFinal(static_cast<uint8_t>(final - 'a' + 'A'), &key))
    return Emit(length, CursorEvent(key, Modifiers{false, false, true}));
  if (final == 'M') return Emit(length, InputEvent::Key('\r', scan::Enter));
  if (final >= 'j' && final <= 'y') {  // keypad * + , - . / 0..9
    const uint8_t c = static_cast<uint8_t>("*+,-./0123456789"[final - 'j']);
    return Emit(length, InputEvent::Key(c, kAsciiScan[c]));
  }
  return Drop(length);
}

Match ParseEscape(const uint8_t* b, std::size_t n) {
  if (n < 2) return NeedMore();
  const uint8_t next = b[1];
  if (next == '[') return ParseCsi(b, n);
  if (next == 'O') return ParseSs3(b, n);
  if (next == kEsc) return Emit(1, InputEvent::Key(kEsc, scan::Esc));
  if (const uint8_t alt = AltScan(next)) return Emit(2, InputEvent::Key(0, alt));
  if (next >= 0x20 && next < 0x7F) return Drop(2);  // an Alt combination the PC lacks
  // Esc followed by a control byte or UTF-8: two keys typed in quick
  // succession; the second byte is decoded afresh.
  return Emit(1, InputEvent::Key(kEsc, scan::Esc));
}

// One UTF-8 character, converted to CP437.
Match ParseUtf8(const uint8_t* b, std::size_t n) {
  const uint8_t lead = b[0];
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0) return Drop(1);  // a stray continuation byte or an invalid lead
  for (std::size_t i = 1; i < n && i < length; ++i)
    if ((b[i] & 0xC0) != 0x80) return Drop(i);
  if (n < length) return NeedMore();
  std::size_t pos = 0;
  const char32_t code = DecodeUtf8(std::string_view(reinterpret_cast<const char*>(b), length), pos);
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    return Drop(length);  // over-long form or not a character
  const int character = UnicodeToCp437(code);
  if (character < 0) return Emit(length, InputEvent::Key(0, scan::Refused));
  return Emit(length, InputEvent::Key(static_cast<uint8_t>(character), 0));
}

Match Parse(const uint8_t* b, std::size_t n) {
  const uint8_t c = b[0];
  if (c == kEsc) return ParseEscape(b, n);
  if (c == 0x7F) return Emit(1, InputEvent::Key('\b', scan::Backspace));  // DEL: Backspace
  if (c == 0) return Emit(1, InputEvent::Key(0, scan::CtrlAt));           // Ctrl-@ (Ctrl-2)
  if (c < 0x80) return Emit(1, InputEvent::Key(c, kAsciiScan[c]));
  return ParseUtf8(b, n);
}

}  // namespace

void KeyDecoder::Feed(const uint8_t* bytes, std::size_t count, uint64_t nowMs,
                      std::vector<InputEvent>& out) {
  for (std::size_t i = 0; i < count; ++i) Push(bytes[i], out);
  if (count > 0) lastByteMs_ = nowMs;
}

void KeyDecoder::Push(uint8_t byte, std::vector<InputEvent>& out) {
  if (skippingSequence_) {
    if (byte >= 0x20 && byte <= 0x3F) return;
    skippingSequence_ = false;
    if (byte >= 0x40 && byte <= 0x7E) return;  // its final byte
  }
  pending_[pendingCount_++] = byte;
  Resolve(out);
}

void KeyDecoder::Resolve(std::vector<InputEvent>& out) {
  while (pendingCount_ > 0) {
    const Match m = Parse(pending_.data(), pendingCount_);
    if (m.outcome == Outcome::Incomplete) {
      if (pendingCount_ < kPendingLimit) return;
      // Longer than anything a key sends: drop it, and the rest of it too.
      skippingSequence_ = pending_[0] == kEsc && pending_[1] == '[';
      pendingCount_ = 0;
      return;
    }
    if (m.paste == PasteMark::Start) {
      inPaste_ = pasteFirst_ = true;
      pasteAfterCr_ = false;
    } else if (m.paste == PasteMark::End) {
      inPaste_ = false;
    }
    if (m.hasEvent) Deliver(m.event, out);
    Consume(m.length);
  }
}

void KeyDecoder::Deliver(const InputEvent& event, std::vector<InputEvent>& out) {
  if (!inPaste_) {
    out.push_back(event);
    return;
  }
  const bool afterCr = pasteAfterCr_;
  pasteAfterCr_ = false;
  if (event.kind != InputEvent::Kind::Key) return;
  if (event.character == 0 && event.scan == scan::Refused) {
    out.push_back(event);
    return;
  }
  uint8_t character = event.character;
  if (character == '\r' || character == '\n') {
    pasteAfterCr_ = character == '\r';
    if (character == '\n' && afterCr) return;  // the LF of CR LF
    character = '\r';
  } else if (character < 0x20 || (character == kGreyKey && event.scan != 0)) {
    return;  // a control byte or a key: nothing pasted acts as a command
  }
  out.push_back(InputEvent::Pasted(character, pasteFirst_));
  pasteFirst_ = false;
}

void KeyDecoder::Consume(std::size_t count) {
  if (count >= pendingCount_) {
    pendingCount_ = 0;
    return;
  }
  for (std::size_t i = count; i < pendingCount_; ++i) pending_[i - count] = pending_[i];
  pendingCount_ -= count;
}

int KeyDecoder::MsUntilExpiry(uint64_t nowMs) const {
  if (!HasPartial()) return -1;
  const uint64_t waited = nowMs > lastByteMs_ ? nowMs - lastByteMs_ : 0;
  return waited >= kSequenceTimeoutMs ? 0 : static_cast<int>(kSequenceTimeoutMs - waited);
}

void KeyDecoder::Expire(uint64_t nowMs, std::vector<InputEvent>& out) {
  if (MsUntilExpiry(nowMs) != 0) return;
  skippingSequence_ = false;
  if (pendingCount_ == 1 && pending_[0] == kEsc) {
    out.push_back(InputEvent::Key(kEsc, scan::Esc));
  } else if (pendingCount_ == 2 && pending_[0] == kEsc && pending_[1] == '[') {
    out.push_back(InputEvent::Key(0, scan::AltBracket));
  } else if (pendingCount_ == 2 && pending_[0] == kEsc && pending_[1] == 'O') {
    out.push_back(InputEvent::Key(0, scan::AltO));
  }
  pendingCount_ = 0;
}

}  // namespace qv::platform
