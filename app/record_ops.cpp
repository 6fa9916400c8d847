#include "app/record_ops.h"

#include "app/main_loop.h"
#include "app/record_ops_keys.h"
#include "app/record_state.h"
#include "screen/window.h"

namespace qv {

RecordOperation CurrentOperation = RecordOperation::None;

void UpdateContactCounter(int file, RecordOperation operation) {
  if (CountIntoContact(file, operation == RecordOperation::Delete ? '-' : '+'))
    WriteCurrentRecord(kContactFile);
}

void RepaintDependentScreens(int file) {
  if (CountedFile(file) == 0) return;
  PaintScreen(file, 1);
  RedrawWindow(ScreenWindows().windows[1]);
}

}  // namespace qv
