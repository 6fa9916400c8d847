#include "platform/line_drawing.h"

#include <array>

namespace qv::platform {
namespace {

// The arms of a box-drawing glyph; the shape decides the corner or tee.
enum Arm : uint8_t { Up = 1, Down = 2, Left = 4, Right = 8 };

constexpr char ShapeLetter(int arms) {
  switch (arms) {
    case Up | Down: return 'x';
    case Left | Right: return 'q';
    case Down | Right: return 'l';
    case Down | Left: return 'k';
    case Up | Right: return 'm';
    case Up | Left: return 'j';
    case Up | Down | Right: return 't';
    case Up | Down | Left: return 'u';
    case Down | Left | Right: return 'w';
    case Up | Left | Right: return 'v';
    case Up | Down | Left | Right: return 'n';
    default: return 0;
  }
}

// CP437 B3h..DAh, single, double and mixed lines alike.
constexpr uint8_t kBoxArms[] = {
    Up | Down,
    Up | Down | Left,
    Up | Down | Left,  // B3 │ B4 ┤ B5 ╡
    Up | Down | Left,
    Down | Left,
    Down | Left,  // B6 ╢ B7 ╖ B8 ╕
    Up | Down | Left,
    Up | Down,
    Down | Left,  // B9 ╣ BA ║ BB ╗
    Up | Left,
    Up | Left,
    Up | Left,  // BC ╝ BD ╜ BE ╛
    Down | Left,
    Up | Right,
    Up | Left | Right,  // BF ┐ C0 └ C1 ┴
    Down | Left | Right,
    Up | Down | Right,
    Left | Right,  // C2 ┬ C3 ├ C4 ─
    Up | Down | Left | Right,
    Up | Down | Right,
    Up | Down | Right,  // C5 ┼ C6 ╞ C7 ╟
    Up | Right,
    Down | Right,
    Up | Left | Right,  // C8 ╚ C9 ╔ CA ╩
    Down | Left | Right,
    Up | Down | Right,
    Left | Right,  // CB ╦ CC ╠ CD ═
    Up | Down | Left | Right,
    Up | Left | Right,
    Up | Left | Right,  // CE ╬ CF ╧ D0 ╨
    Down | Left | Right,
    Down | Left | Right,
    Up | Right,  // D1 ╤ D2 ╥ D3 ╙
    Up | Right,
    Down | Right,
    Down | Right,  // D4 ╘ D5 ╒ D6 ╓
    Up | Down | Left | Right,
    Up | Down | Left | Right,
    Up | Left,     // D7 ╫ D8 ╪ D9 ┘
    Down | Right,  // DA ┌
};
static_assert(sizeof kBoxArms == 0xDA - 0xB3 + 1);

constexpr std::array<char, 256> kLetters = [] {
  std::array<char, 256> letters{};
  for (int c = 0xB3; c <= 0xDA; ++c) letters[c] = ShapeLetter(kBoxArms[c - 0xB3]);
  letters[0xB0] = letters[0xB1] = letters[0xB2] = 'a';  // ░ ▒ ▓
  letters[0xDB] = letters[0xDC] = letters[0xDD] = letters[0xDE] = letters[0xDF] = '0';  // █ ▄ ▌ ▐ ▀
  letters[0xFE] = '0';                                                                  // ■
  letters[0x10] = letters[0x1A] = '+';                                                  // ► →
  letters[0x11] = letters[0x1B] = ',';                                                  // ◄ ←
  letters[0x18] = letters[0x1E] = '-';                                                  // ↑ ▲
  letters[0x19] = letters[0x1F] = '.';                                                  // ↓ ▼
  letters[0x04] = '`';                                                                  // ♦
  letters[0x07] = letters[0xF9] = letters[0xFA] = '~';  // • ∙ ·
  letters[0xF8] = 'f';                                  // °
  letters[0xF1] = 'g';                                  // ±
  letters[0xF3] = 'y';                                  // ≤
  letters[0xF2] = 'z';                                  // ≥
  letters[0xE3] = '{';                                  // π
  letters[0x9C] = '}';                                  // £
  return letters;
}();

}  // namespace

char LineDrawingLetter(uint8_t cp437) { return kLetters[cp437]; }

}  // namespace qv::platform
