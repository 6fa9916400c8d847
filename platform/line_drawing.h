// Drawing CP437 on a terminal whose character set is not UTF-8: the lines,
// corners, blocks and arrows come from the terminal's own line-drawing set
// (the VT100 alternate characters that terminfo's acsc maps), the rest is
// ASCII, or the locale's own character where it has one.
#pragma once

#include <cstdint>

namespace qv::platform {

// The VT100 line-drawing letter that stands for a CP437 glyph ('q' for ─
// and ═, 'l' for ┌ and ╔, 'a' for ░ ...), 0 when the set has none.  Double
// and mixed lines become the single line of the same shape.
char LineDrawingLetter(uint8_t cp437);

}  // namespace qv::platform
