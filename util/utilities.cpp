#include "util/utilities.h"

#include "screen/keyboard.h"
#include "screen/video.h"

namespace qv {

void UtilitiesInit() {
  static bool started = false;
  if (started) return;
  started = true;
  KeyboardInit();
  VideoInit();
}

}  // namespace qv
