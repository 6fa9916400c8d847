/*
 * Starts the keyboard, then the video layer, once per program run.
 */
#include "util/utilities.h"

#include "console/keyboard.h"
#include "console/video.h"

namespace qv {

void UtilitiesInit() {
  static bool started = false;
  if (started) return;
  started = true;
  KeyboardInit();
  VideoInit();
}

}  // namespace qv
