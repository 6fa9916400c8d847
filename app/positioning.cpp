/*
 * Moves key 1 of a file by seeks and steps, which write the record number they reach into
 * currentRecordNo or, in AlignKey, into the caller's slot. For a file with a parent, the link
 * prefix decides whether a reached key still belongs to the contact. StepWithinContact and
 * PlaceCurrentRow bring the index back after overshooting; only FirstRecordOf loads and paints.
 */
#include "app/positioning.h"

#include <cstring>

#include "app/record_state.h"
#include "app/screen_state.h"
#include "records/keys.h"

namespace qv {

namespace {

bool Step(char direction, RecordFile& file, char* key) {
  IndexFile& index = file.Key(1);
  if (direction == 'N') return NextIndexKey(index, file.currentRecordNo, key).Ok();
  return PrevIndexKey(index, file.currentRecordNo, key).Ok();
}

// Positions file's key 1 on the contact's first record; true when there is
// one.  A file without parent: its first record.
bool SeekFirstOfContact(RecordFile& file) {
  IndexFile& index = file.Key(1);
  char key[kKeyBufferSize];
  if (file.Parent() == nullptr) {
    ResetIndexPosition(index);
    return NextIndexKey(index, file.currentRecordNo, key).Ok();
  }
  char prefix[kKeyBufferSize];
  LinkPrefix(prefix, file);
  std::strcpy(key, prefix);
  // SeekKey replaces key with the entry found, so prefix keeps the wanted beginning. An empty
  // prefix is refused because any key begins with it.
  return SeekKey(index, file.currentRecordNo, key) && prefix[0] != 0 && StartsWith(key, prefix);
}

}  // namespace

bool AlignKey(RecordFile& file, int32_t& slot, const char* key) {
  const int32_t target = slot;
  char prefix[kKeyBufferSize] = {};
  std::strncpy(prefix, key, kKeyBufferSize - 1);
  char found[kKeyBufferSize];
  std::strcpy(found, prefix);
  IndexFile& index = file.Key(1);
  bool matches = SeekKey(index, slot, found) && StartsWith(found, prefix);
  // With duplicates the entries of one key are walked until the record
  // number matches.
  for (;;) {
    // With entries 7, 12 and 30 under one key and slot 12, the seek gives 7 and one step gives 12;
    // for slot 40 the walk ends, false, at the first key that begins differently.
    LastOk = matches && slot == target;
    if (LastOk || !matches) return LastOk;
    matches = NextIndexKey(index, slot, found) && StartsWith(found, prefix);
  }
}

bool StepWithinContact(char direction, RecordFile& file) {
  char key[kKeyBufferSize];
  bool counts = Step(direction, file, key);
  if (counts && file.Parent() != nullptr) {
    char prefix[kKeyBufferSize];
    LinkPrefix(prefix, file);
    counts = prefix[0] != 0 && StartsWith(key, prefix);
  }
  if (!counts) {
    // Back onto the record the step left, so that the index stays on it.
    Step(direction == 'N' ? 'P' : 'N', file, key);
  }
  return counts;
}

void PlaceCurrentRow(RecordFile& file) {
  char own[kKeyBufferSize];
  BuildKey(own, file, 1);
  const int32_t remembered = file.currentRecordNo;
  char prefix[kKeyBufferSize];
  LinkPrefix(prefix, file);
  IndexFile& index = file.Key(1);
  char key[kKeyBufferSize];
  int row = 1;
  bool counts = true;
  // With 3 earlier records row ends at 4 and the fourth step fails; with 20 the loop stops at row
  // 15, still within the contact.
  do {
    counts = PrevIndexKey(index, file.currentRecordNo, key) && StartsWith(key, prefix);
    if (counts) ++row;
  } while (row <= kListScreenRows && counts);
  // Takes back the step that failed, so that topRowRecordNo names the contact's first record.
  if (!counts) NextIndexKey(index, file.currentRecordNo, key);
  file.currentRow = static_cast<uint8_t>(row);
  file.topRowRecordNo = file.currentRecordNo;
  file.currentRecordNo = remembered;
  int32_t slot = remembered;
  AlignKey(file, slot, own);
}

void FirstRecordOf(RecordFile& file) {
  if (SeekFirstOfContact(file)) {
    LastOk = true;
    LoadRecord(file);
  } else {
    ClearFileRecords(file);
    file.recordPresent = false;
  }
  if (file.IsListFile()) {
    file.topRowRecordNo = file.currentRecordNo;
    file.currentRow = 1;
  }
  PaintFile(file);
}

void FirstRecord() { FirstRecordOf(ScreenFile()); }

}  // namespace qv
