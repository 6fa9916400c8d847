/*
 * Paints a one-row framed notice around the centre column, sized by the longer of title and body,
 * fills the window before showing it, and closes it once a key or the time limit ends the wait.
 */
#include "entry/timed_notice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "screen/window.h"
#include "util/sound.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr uint8_t kNoticeAttribute = 79;  // bright white on red
constexpr uint8_t kNoticeShadow = 8;
constexpr int kNoticeRow = 4;
constexpr int kFallbackRow = 25;  // the bottom line of a standard screen, on every screen size
constexpr int kCentreColumn = 41;
constexpr int kWidestNotice = 78;

}  // namespace

void ShowTimedNotice(const char* title, const char* text, double seconds) {
  WindowsInit();
  std::string framedTitle;
  if (title && *title) framedTitle = "▌"_cp437.c_str() + std::string(title) + "▐"_cp437.c_str();
  const std::string body = text ? text : "";
  // The 2 leaves a blank on each side: a body of 10 without a title gives width 12 and x = 41 - 6
  // = 35, and the widest notice starts at x = 2.
  const int width =
      std::min<int>(kWidestNotice, static_cast<int>(std::max(framedTitle.size(), body.size())) + 2);
  const int x = kCentreColumn - width / 2;
  // A nonzero result means that no window was opened, so this path has nothing to close.
  if (!OpenWindow(0, x, kNoticeRow, width, 1, kNoticeAttribute, kNoticeAttribute, kNoticeShadow,
                  kDoubleFrame.c_str(), kTitleTopCentred,
                  framedTitle.substr(0, kTitleLimit).c_str())) {
    char centred[256];
    CenterString(centred, body.substr(0, kWidestNotice).c_str(), kWidestNotice);
    WriteText(AsPlainCodedText(centred).c_str(), kNoticeAttribute, 2, kFallbackRow, nullptr);
    return;
  }
  Window* notice = TopWindow();
  char centred[256];
  CenterString(centred, body.substr(0, static_cast<std::size_t>(width)).c_str(), width);
  WriteText(AsPlainCodedText(centred).c_str(), 0, 1, 1, notice);
  ShowWindow(Visibility::Shown, notice);
  if (seconds > 0.01) {
    WaitForKey(seconds);
  } else {
    while (!KeyPressed()) {
    }
  }
  CloseWindow(notice);
}

}  // namespace qv
