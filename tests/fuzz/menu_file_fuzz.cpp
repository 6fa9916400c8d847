// Menu files of any content: loading (help kept in the file or loaded with
// the menus) and running the bar over them never crash, and freeing the set
// leaves no window behind.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "menu/menu_runner.h"
#include "menu/menu_set.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screen/window.h"

namespace {
void PressEsc() { qv::platform::PushInput(qv::platform::InputEvent::Key(27, 1)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qv_fuzz_menu_file_" + std::to_string(::getpid()) + ".men";
  static bool started = false;
  if (!started) {
    qv::platform::StartHeadlessDisplay(25, true);
    qv::platform::UseVirtualClock(1997, 3, 14, 10, 0, 0);
    qv::platform::SetStarvedInputHook(PressEsc);
    qv::WindowsInit();
    started = true;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  qv::MenuSet set;
  qv::LoadMenuFile(set, path, 0, 0, size % 2 == 0);
  // Walk every menu a little: open it, move the bar, try a hot key, help.
  for (int n = 1; n <= 255; ++n) {
    if (!set.menus[n]) continue;
    qv::SelectMenu(set, n);
    qv::MoveBarVertical(set, qv::VerticalStep::Down);
    qv::MoveBarSideways(set, qv::SidewaysStep::Right);
    qv::MoveBarSideways(set, qv::SidewaysStep::Left);
    qv::FindHotKey('A', set);
    qv::HighlightItem(set);
    if (qv::MenuItem* item = qv::CurrentItem(set)) {
      if (item->fields.kind == 'M') qv::EnterSubmenu(set, qv::ItemParameter(*item));
    }
    qv::ShowItemHelp(set);
    qv::LeaveSubmenu(set);
  }
  qv::FreeMenuSet(set);
  if (qv::TopWindow() != nullptr) std::abort();
  return 0;
}
