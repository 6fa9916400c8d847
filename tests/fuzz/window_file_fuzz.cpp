// Window files of any content: loading never crashes, never reads or writes
// outside a buffer, and a failed load leaves no window behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/display.h"
#include "screen/window.h"
#include "screen/window_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qv_fuzz_window_file_" + std::to_string(::getpid()) + ".zvw";
  static bool started = false;
  if (!started) {
    qv::platform::StartHeadlessDisplay(25, true);
    qv::platform::UseVirtualClock(1997, 3, 14, 10, 0, 0);
    qv::WindowsInit();
    started = true;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  qv::WindowSet set;
  set.path = path;
  qv::WindowFileResult result = qv::LoadWindowFile(set);
  if (result != qv::WindowFileResult::Loaded && qv::TopWindow() != nullptr) std::abort();
  for (qv::Window* window : set.windows)
    if (window != nullptr) qv::ShowWindow(qv::Visibility::Shown, window);
  qv::CloseWindowSet(set);
  if (qv::TopWindow() != nullptr) std::abort();
  return 0;
}
