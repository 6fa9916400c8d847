#include "app/trace_back.h"

#include <cstring>

#include "records/field_tables.h"
#include "records/keys.h"
#include "app/main_loop.h"
#include "app/navigation.h"
#include "app/record_state.h"
#include "entry/timed_notice.h"
#include "screen/window.h"
#include "util/sound.h"

namespace qv {
namespace {

constexpr double kNoticeSeconds = 4;

Window* ScreenWindowOf(int screen) {
  if (screen < 1 || screen > 7) return nullptr;
  return ScreenWindows().windows[static_cast<std::size_t>(screen)];
}

void ReportError(const char* text) {
  Beep(BeepKind::Error);
  ShowTimedNotice("ERROR", text, kNoticeSeconds);
}

}  // namespace

bool AlignKey(int file, int32_t& slot, const char* key) {
  const int32_t target = slot;
  char prefix[kKeyBufferSize] = {};
  std::strncpy(prefix, key, kKeyBufferSize - 1);
  char found[kKeyBufferSize];
  std::strcpy(found, prefix);
  IndexFile& index = KeyFileOf(file, 1);
  bool matches = SeekKey(index, slot, found) && StartsWith(found, prefix);
  // With duplicates the entries of one key are walked until the record
  // number matches.
  for (;;) {
    LastOk = matches && slot == target;
    if (LastOk || !matches) return LastOk;
    matches = NextIndexKey(index, slot, found) && StartsWith(found, prefix);
  }
}

void GoToRecord(int32_t recordNumber) {
  const int file = CurrentScreen;
  LastOk = true;
  TracedFile = file;
  CurrentRecordNo[file] = recordNumber;
  ScreenPainting = false;
  bool mismatch = false;
  if (recordNumber <= 0) {
    RecordPresent[file] = false;
  } else {
    LoadRecord(file);
    // A number the index gave that no longer names a stored record.
    mismatch = !RecordPresent[file];
  }
  if (RecordPresent[file]) {
    char key[kKeyBufferSize];
    BuildKey(key, FileOf(file), 1);
    int32_t slot = recordNumber;
    if (!AlignKey(file, slot, key)) mismatch = true;
  }
  if (mismatch) {
    ReportError(kIndexMismatchText);
    FirstRecord();
  } else if (!RecordPresent[file]) {
    FirstRecord();
  }
  if (ParentLinkOf(FileIdOf(file)).file != 0) TraceBack(file);
  if (IsListFile(file) && RecordPresent[file] && CurrentScreen == file) PlaceCurrentRow(file);
  TracedFile = 0;
  ScreenPainting = true;
  RepaintAllScreens();
}

void TraceBack(int file) {
  const ParentLink link = ParentLinkOf(FileIdOf(file));
  const int parent = link.file;
  if (parent == 0) return;
  TracedFile = parent;
  bool traced = true;
  if (RecordPresent[file]) {
    char prefix[kKeyBufferSize];
    BuildKey(prefix, FileOf(file), 1);
    prefix[link.length] = 0;
    char key[kKeyBufferSize];
    std::strcpy(key, prefix);
    traced = SeekKey(KeyFileOf(parent, link.key), CurrentRecordNo[parent], key) &&
             StartsWith(key, prefix);
    if (traced) {
      LastOk = true;
      LoadRecord(parent);
      traced = BelongsToContact(file);
      if (IsListFile(parent)) {
        TopRowRecordNo[parent] = CurrentRecordNo[parent];
        CurrentRow[parent] = 1;
      }
      if (traced && link.key > 1) {
        char own[kKeyBufferSize];
        BuildKey(own, FileOf(parent), 1);
        int32_t slot = CurrentRecordNo[parent];
        AlignKey(parent, slot, own);
      }
    }
  }
  if (!traced) {
    ReportError(kTraceBackFailedText);
    TracedFile = 0;
    CurrentScreen = 1;
    ShowScreen(' ');
    FirstRecord();
  } else if (ParentLinkOf(FileIdOf(parent)).file != 0) {
    TraceBack(parent);
  }
  TracedFile = 0;
  LastOk = BelongsToContact(file);
}

void PlaceCurrentRow(int file) {
  char own[kKeyBufferSize];
  BuildKey(own, FileOf(file), 1);
  const int32_t remembered = CurrentRecordNo[file];
  char prefix[kKeyBufferSize];
  LinkPrefix(prefix, FileOf(file));
  IndexFile& index = KeyFileOf(file, 1);
  char key[kKeyBufferSize];
  int row = 1;
  bool counts = true;
  do {
    counts = PrevIndexKey(index, CurrentRecordNo[file], key) && StartsWith(key, prefix);
    if (counts) ++row;
  } while (row <= kListScreenRows && counts);
  if (!counts) NextIndexKey(index, CurrentRecordNo[file], key);
  CurrentRow[file] = static_cast<uint8_t>(row);
  TopRowRecordNo[file] = CurrentRecordNo[file];
  CurrentRecordNo[file] = remembered;
  int32_t slot = remembered;
  AlignKey(file, slot, own);
}

void RepaintAllScreens() {
  for (int screen = CurrentScreen; screen >= 1; --screen)
    ShowWindow(Visibility::Hidden, ScreenWindowOf(screen));
  const RowPaintingMode painting = RowPainting;
  RowPainting = RowPaintingMode::Rows;
  for (int screen = 1; screen <= TopScreenWindow; ++screen) PaintScreen(0, screen);
  RowPainting = painting == RowPaintingMode::Rows ? painting : RowPaintingMode::Off;
  for (int screen = 1; screen <= CurrentScreen; ++screen)
    ShowWindow(Visibility::Shown, ScreenWindowOf(screen));
}

}  // namespace qv
