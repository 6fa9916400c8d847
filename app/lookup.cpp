#include "app/lookup.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/record_form.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "app/search.h"
#include "engine/transaction.h"
#include "entry/timed_notice.h"
#include "lists/record_list.h"
#include "records/keys.h"
#include "util/sound.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr double kNoticeSeconds = 4;

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The list rows of the screen being edited stay as one row (the one being
// edited) while the screen is painted again.
void RepaintAsOneRow() {
  const bool adding = AddingRecord;
  AddingRecord = true;
  PaintScreen(CurrentScreen, TopScreenWindow);
  AddingRecord = adding;
}

void ClearLookupBuffer(RecordFile& file) {
  file.Clear();
  file.ClearStatusField();
}

// Inserts the record in file's buffer under every key; on a refused key
// everything already added is taken back and the key number is returned.
int StoreWithKeys(RecordFile& file, int32_t& recordNumber) {
  file.InsertBuffer(recordNumber);
  std::vector<std::pair<int, std::string>> added;
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    if (!file.HasKey(key)) continue;
    char text[kKeyBufferSize];
    BuildKey(text, file, key);
    if (InsertKey(file.Key(key), recordNumber, text)) {
      added.emplace_back(key, text);
      continue;
    }
    for (auto& [done, doneText] : added) {
      int32_t reference = recordNumber;
      RemoveKey(file.Key(done), reference, doneText.data());
    }
    DeleteRecord(file.Data(), recordNumber);
    return key;
  }
  return 0;
}

}  // namespace

void PickFromFile(std::string& status, RecordFile& file, int key, char* value) {
  if (file.Number() == CurrentScreen || !file.HasKey(key)) return;
  const bool lastOk = LastOk;
  const bool painting = ScreenPainting;
  ScreenPainting = false;
  const std::size_t valueLength = std::strlen(value);
  // The list and its typed search take the key's folded twin where it has
  // one, so that letter case and accents do not matter; the value picked
  // is the key's own text all the same.
  const int twin = FoldedTwinOf(file.Id(), key);
  const int listKey = twin != 0 ? twin : key;
  char text[kKeyBufferSize] = {};
  std::strncpy(text, value, kKeyBufferSize - 1);
  KeyForm(text, file.Id(), listKey);
  const std::string trimmed = TrimmedRight(text);
  IndexFile& index = file.Key(listKey);
  bool entryFound = SeekKey(index, file.currentRecordNo, text).Ok();
  if (!entryFound) {
    ResetIndexPosition(index);
    entryFound = NextIndexKey(index, file.currentRecordNo, text).Ok();
  }
  const std::string start = StartsWith(text, trimmed.c_str()) ? trimmed : "";
  int32_t picked = -1;
  if (entryFound)
    picked = ListRecords(file.Number(), listKey, start.c_str(), index, 20, 10, 40, 11);
  if (picked == 0) picked = AddLookupRecord(file);
  if (picked <= 0) {
    ClearFileRecords(file);
  } else {
    file.currentRecordNo = picked;
    const RowPaintingMode rows = RowPainting;
    RowPainting = RowPaintingMode::Rows;
    LastOk = true;
    LoadRecord(file);
    RowPainting = rows;
    char composed[kKeyBufferSize];
    ComposeKey(composed, file, key);
    std::string result = std::string(composed).substr(0, valueLength);
    result.resize(valueLength, ' ');
    std::memcpy(value, result.data(), valueLength);
  }
  LastOk = lastOk;
  ScreenPainting = painting;
  RepaintAsOneRow();
  status = "ERROR";
}

int32_t AddLookupRecord(RecordFile& file) {
  if (file.Id() != FileId::Categories) return 0;
  file.currentRecordNo = 0;
  ClearLookupBuffer(file);
  for (;;) {
    if (!EditRecordForm(file)) break;
    const FieldVar& name = file.Table().fields[0];
    if (IsBlank(std::string(name.value, name.length).c_str())) {
      // An empty category is no category: the form stays open.
      Beep(BeepKind::Refused);
      continue;
    }
    file.ClearStatusField();
    // One group: the record and its keys reach the files whole.  A refused
    // key is taken back by hand, since the group may be part of a larger
    // one (the category typed while a record is being added).
    BeginUpdate();
    const int refused = StoreWithKeys(file, file.currentRecordNo);
    CommitUpdate();
    if (refused == 0) return file.currentRecordNo;
    const char* keyName = SearchKeyName(file.Id(), refused);
    Beep(BeepKind::Error);
    const std::string text =
        std::string("Duplicate not allowed: please Re-Edit") + "(" + (keyName ? keyName : "") + ")";
    ShowTimedNotice("ERROR", text.c_str(), kNoticeSeconds);
  }
  ClearLookupBuffer(file);
  file.currentRecordNo = 0;
  return 0;
}

}  // namespace qv
