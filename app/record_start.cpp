#include "app/record_start.h"

#include "app/list_rows.h"
#include "app/positioning.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "services/screen_saver.h"
#include "services/settings_block.h"

namespace qv {

void PrepareRecordState() {
  LastCommand = 0;
  // A stored delay the saver does not accept (a damaged or hand-edited
  // store) gives the delivered one.
  SetSaverDelay(UsableSaverDelay(SettingsSaverDelay()));
  TopScreenWindow = 1;
  TracedFile = 0;
  RowPainting = RowPaintingMode::Off;
  AddingRecord = false;
  WholeScreenRefresh = false;
  ScreenPainting = false;
  for (RecordFile& file : ApplicationFiles()) {
    file.currentRecordNo = 0;
    file.topRowRecordNo = 0;
    file.Clear();
    file.recordPresent = LiveRecordCount(file.Data()) > 0;
    file.currentRow = 1;
  }
  for (RecordFile& file : ApplicationFiles()) {
    if (file.Parent() != nullptr) continue;
    CurrentScreen = file.Number();
    FirstRecord();
  }
  ScreenPainting = true;
  CurrentScreen = 1;
  InstallListRowsPainter(PaintListRows);
}

}  // namespace qv
