// What the record layer asks of the open group (engine/transaction.h):
// whether to hold a write instead of making it, the group's own bytes for a
// read, and the status copies to keep for AbandonUpdate.
#pragma once

#include <cstdint>

#include "engine/index_file.h"

namespace qv {

// A single-user group is open: writes are held, not made.
bool GroupHoldsWrites();
// Keeps the write for the commit (the record as the group wrote it last).
void HoldGroupWrite(DataFile& file, int64_t offset, const void* bytes, long length);
// True when the group has written exactly this range: `buffer` then holds
// its bytes and the file need not be read.
bool ReadHeldBytes(const DataFile& file, int64_t offset, void* buffer, long length);
// Before the handle's status copy (deleted chain, counts, root) changes
// inside a group: keeps the copy as it was.  `index` also keeps its root.
void NoteStatusChange(DataFile& file);
void NoteRootChange(IndexFile& index);
// Before a write, truncation or deletion outside a group: committed groups
// still only in the journal are made durable in their files first, so that
// replaying the journal can never undo this write.
void BeforeWriteOutsideGroup();
// A file just created: synced (with its directory) before the first commit
// that changes it.
void NoteFileCreated(const DataFile& file);
// Closing a file inside a group abandons the group.
void BeforeCloseInGroup();
// A handle closed: nothing about it is kept.
void ForgetClosedFile(int handle);

}  // namespace qv
