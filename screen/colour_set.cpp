/*
 * Keeps the one set of field attributes, built at first use.
 */
#include "screen/colour_set.h"

namespace qv {

FieldAttributeSet& FieldAttributes() {
  static FieldAttributeSet attributes;
  return attributes;
}

}  // namespace qv
