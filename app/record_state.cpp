#include "app/record_state.h"

#include <cstring>

#include "app/screen_state.h"
#include "records/keys.h"
#include "records/record_keys.h"

namespace qv {

int TracedFile = 0;
RowPaintingMode RowPainting = RowPaintingMode::Off;
bool AddingRecord = false;
bool WholeScreenRefresh = false;

namespace {

// BelongsToContact with the file's link prefix already built (LinkPrefix).
bool BelongsWithPrefix(RecordFile& file, const char* prefix) {
  bool belongs = LiveRecordCount(file.Data()) > 0;
  if (belongs && file.Parent() != nullptr) {
    char own[kKeyBufferSize];
    BuildKey(own, file, 1);
    const ParentLink parent = ParentLinkOf(file.Id());
    belongs = file.Parent()->recordPresent && file.currentRecordNo > 0 && prefix[0] != 0 &&
              std::strncmp(own, prefix, static_cast<std::size_t>(parent.length)) == 0;
  }
  file.recordPresent = belongs;
  return belongs;
}

}  // namespace

bool BelongsToContact(RecordFile& file) {
  char prefix[kKeyBufferSize] = "";
  if (file.Parent() != nullptr) LinkPrefix(prefix, file);
  return BelongsWithPrefix(file, prefix);
}

void ClearFileRecords(RecordFile& file, bool keepOwnFields) {
  ForEachChild(ApplicationFiles(), file, [](RecordFile& child) { ClearFileRecords(child); });
  if (!keepOwnFields) file.Clear();
  if (ScreenPainting && TopScreenWindow >= 1) PaintFields(file, TopScreenWindow, 0);
}

namespace {

void ClearWithoutPainting(RecordFile& file) {
  const bool painting = ScreenPainting;
  ScreenPainting = false;
  ClearFileRecords(file);
  ScreenPainting = painting;
}

// The link prefix of the sub-files of one parent, built for the first of
// them and reused for the others (they all link through the same key of
// the parent, whose buffer does not change while they are brought along).
class SharedLinkPrefix {
 public:
  const char* For(const RecordFile& child) {
    const ParentLink link = ParentLinkOf(child.Id());
    if (!built_ || link.file != link_.file || link.key != link_.key ||
        link.length != link_.length) {
      LinkPrefix(prefix_, child);
      link_ = link;
      built_ = true;
    }
    return prefix_;
  }

 private:
  bool built_ = false;
  ParentLink link_;
  char prefix_[kKeyBufferSize] = "";
};

void LoadWithPrefix(RecordFile& file, const char* prefix);

// A sub-file whose record is not the contact's stands on the contact's
// first record in key 1 order, or on none.
void BringChildAlong(RecordFile& child, const char* prefix) {
  if (BelongsWithPrefix(child, prefix)) {
    LastOk = true;
  } else {
    char key[kKeyBufferSize];
    std::strcpy(key, prefix);
    LastOk = SeekKey(child.Key(1), child.currentRecordNo, key) && prefix[0] != 0 &&
             StartsWith(key, prefix);
  }
  LoadWithPrefix(child, prefix);
}

// LoadRecord; prefix, when not null, is the file's link prefix.
void LoadWithPrefix(RecordFile& file, const char* prefix) {
  file.recordPresent = LastOk && file.ReadStored(file.currentRecordNo);
  const bool testMembership = RowPainting != RowPaintingMode::Rows && file.Number() != TracedFile;
  if (!file.recordPresent ||
      (testMembership &&
       !(prefix != nullptr ? BelongsWithPrefix(file, prefix) : BelongsToContact(file)))) {
    ClearWithoutPainting(file);
    file.recordPresent = false;
  }
  if (RowPainting != RowPaintingMode::Rows) {
    if (file.IsListFile() && file.Number() != CurrentScreen && !WholeScreenRefresh) {
      file.topRowRecordNo = file.currentRecordNo;
      file.currentRow = 1;
    }
    SharedLinkPrefix childPrefix;
    ForEachChild(ApplicationFiles(), file,
                 [&](RecordFile& child) { BringChildAlong(child, childPrefix.For(child)); });
  }
  if (file.Number() == CurrentScreen) LastOk = file.recordPresent;
}

}  // namespace

void LoadRecord(RecordFile& file) { LoadWithPrefix(file, nullptr); }

void WriteCurrentRecord(RecordFile& file) {
  if (file.recordPresent) file.WriteBuffer(file.currentRecordNo);
}

}  // namespace qv
