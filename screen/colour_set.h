// The colours of data entry and of the run-time library's own boxes.
//
// The three field attributes can be changed by the user through the setup
// file (services/setup_file.h); every other colour here is fixed.  They live
// at the bottom of the box code because the choose box, the prompt and the
// field editor all draw with them.  Attributes are colour attributes: the
// video layer maps them for a monochrome display on output.
#pragma once

#include <cstdint>

#include "platform/cp437.h"

namespace qv {

struct FieldAttributeSet {
  // AV: fields of the screen being edited, a prompt's field after editing,
  // the choose box's highlight bar, the rows of a record list.
  uint8_t active = 0x70;
  // IV: fields shown outside editing, a record list's heading, the memo
  // scroll bar.
  uint8_t inactive = 0x07;
  // EV: the field being typed, the current row of a record list.
  uint8_t edit = 0x0F;
};
FieldAttributeSet& FieldAttributes();

inline constexpr uint8_t kChooseBoxAttribute = 0x1F;       // white on blue
inline constexpr uint8_t kChooseBoxFrameAttribute = 0x1E;  // yellow on blue
inline constexpr uint8_t kHelpBoxAttribute = 0x2F;         // bright white on green
inline constexpr uint8_t kHelpBoxFrameAttribute = 0x2E;    // yellow on green
inline constexpr uint8_t kHelpBoxShadowAttribute = 0x08;
// Frame order: top, top-right, right, bottom-right, bottom, bottom-left,
// left, top-left.
inline constexpr const auto& kHelpBoxFrame = "═╕│╛═╘│╒"_cp437;

}  // namespace qv
