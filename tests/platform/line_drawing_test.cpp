#include "platform/line_drawing.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

// Every box-drawing glyph has a line of its shape, double lines included;
// ASCII and letters never come from the line-drawing set.
TEST(LineDrawing, BoxGlyphsBecomeLinesOfTheirShape) {
  struct Case {
    uint8_t cp437;
    char letter;
  };
  const Case cases[] = {
      {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xBF, 'k'},
      {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xC3, 't'}, {0xC7, 't'},
      {0xB4, 'u'}, {0xB5, 'u'}, {0xC2, 'w'}, {0xD1, 'w'}, {0xC1, 'v'}, {0xCF, 'v'}, {0xC5, 'n'},
      {0xD8, 'n'}, {0xB1, 'a'}, {0xDB, '0'}, {0x19, '.'}, {0x10, '+'}, {0xF8, 'f'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LineDrawingLetter(c.cp437), c.letter) << static_cast<int>(c.cp437);
  for (int c = 0xB3; c <= 0xDA; ++c) EXPECT_NE(LineDrawingLetter(static_cast<uint8_t>(c)), 0) << c;
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(LineDrawingLetter(static_cast<uint8_t>(c)), 0) << c;
  EXPECT_EQ(LineDrawingLetter(0x82), 0) << "é is a character, not a line";
}

}  // namespace
}  // namespace qv::platform
