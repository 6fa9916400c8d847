/*
 * Jumps to a record by its number and brings the record above it into line. GoToRecord loads the
 * record and stands key 1 on it, then TraceBack finds the parent through the leading part of the
 * sub-record's own key. Both set the shared TracedFile and LastOk as they go. Painting stays off
 * until the end, when RepaintAllScreens draws the screens in one go.
 */
#include "app/trace_back.h"

#include <cstring>

#include "app/positioning.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "app/screen_switch.h"
#include "entry/timed_notice.h"
#include "records/keys.h"
#include "screen/window.h"
#include "util/sound.h"

namespace qv {
namespace {

constexpr double kNoticeSeconds = 4;

void ReportError(const char* text) {
  Beep(BeepKind::Error);
  ShowTimedNotice("ERROR", text, kNoticeSeconds);
}

}  // namespace

void GoToRecord(int32_t recordNumber) {
  RecordFile& file = ScreenFile();
  LastOk = true;
  TracedFile = file.Number();
  file.currentRecordNo = recordNumber;
  ScreenPainting = false;
  bool mismatch = false;
  if (recordNumber <= 0) {
    file.recordPresent = false;
  } else {
    LoadRecord(file);
    // A number the index gave that no longer names a stored record.
    mismatch = !file.recordPresent;
  }
  if (file.recordPresent) {
    char key[kKeyBufferSize];
    BuildKey(key, file, 1);
    int32_t slot = recordNumber;
    if (!AlignKey(file, slot, key)) mismatch = true;
  }
  if (mismatch) {
    ReportError(kIndexMismatchText);
    FirstRecord();
  } else if (!file.recordPresent) {
    FirstRecord();
  }
  // Runs after a fall-back to FirstRecord too, so the parent matches whichever record ended up
  // current.
  if (file.Parent() != nullptr) TraceBack(file);
  if (file.IsListFile() && file.recordPresent && CurrentScreen == file.Number())
    PlaceCurrentRow(file);
  TracedFile = 0;
  ScreenPainting = true;
  RepaintAllScreens();
}

void TraceBack(RecordFile& file) {
  const ParentLink link = ParentLinkOf(file.Id());
  RecordFile* parent = file.Parent();
  if (parent == nullptr) return;
  TracedFile = parent->Number();
  bool traced = true;
  if (file.recordPresent) {
    char prefix[kKeyBufferSize];
    BuildKey(prefix, file, 1);
    // Cutting key 1 at link.length leaves the part that names the parent; with a length of 6 the
    // first six characters are looked up.
    prefix[link.length] = 0;
    char key[kKeyBufferSize];
    std::strcpy(key, prefix);
    // A seek may stop on the next higher entry when the prefix is not in the index, hence the
    // comparison afterwards.
    traced =
        SeekKey(parent->Key(link.key), parent->currentRecordNo, key) && StartsWith(key, prefix);
    if (traced) {
      LastOk = true;
      LoadRecord(*parent);
      traced = BelongsToContact(file);
      if (parent->IsListFile()) {
        parent->topRowRecordNo = parent->currentRecordNo;
        parent->currentRow = 1;
      }
      // The seek moved only the link's index; when that is not key 1, key 1 has to be stood on the
      // parent as well.
      if (traced && link.key > 1) {
        char own[kKeyBufferSize];
        BuildKey(own, *parent, 1);
        int32_t slot = parent->currentRecordNo;
        AlignKey(*parent, slot, own);
      }
    }
  }
  if (!traced) {
    ReportError(kTraceBackFailedText);
    TracedFile = 0;
    SwitchToScreen(1);
    FirstRecord();
  } else if (parent->Parent() != nullptr) {
    TraceBack(*parent);
  }
  TracedFile = 0;
  LastOk = BelongsToContact(file);
}

void RepaintAllScreens() {
  for (int screen = CurrentScreen; screen >= 1; --screen)
    ShowWindow(Visibility::Hidden, ScreenWindow(screen));
  const RowPaintingMode painting = RowPainting;
  RowPainting = RowPaintingMode::Rows;
  for (int screen = 1; screen <= TopScreenWindow; ++screen) PaintScreen(0, screen);
  // A mode other than Rows ends as Off, not as what it was before.
  RowPainting = painting == RowPaintingMode::Rows ? painting : RowPaintingMode::Off;
  for (int screen = 1; screen <= CurrentScreen; ++screen)
    ShowWindow(Visibility::Shown, ScreenWindow(screen));
}

}  // namespace qv
