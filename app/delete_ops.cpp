#include "app/delete_ops.h"

#include <cstring>

#include "app/field_tables.h"
#include "app/keys.h"
#include "app/memo_chains.h"
#include "app/record_ops.h"
#include "app/record_ops_keys.h"
#include "app/record_state.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/transaction.h"

namespace qv {

namespace {

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Positions child's current record on the first record of the contact (or
// of whatever record of file the link points at); false when none is left.
bool FirstLinkedRecord(int child) {
  char prefix[kKeyBufferSize], key[kKeyBufferSize];
  LinkPrefix(prefix, child);
  std::strcpy(key, prefix);
  SeekKey(KeyFileOf(child, 1), CurrentRecordNo[child], key);
  return LastOk && StartsWith(key, prefix);
}

}  // namespace

void DeleteMemoChains(int file) {
  FieldTable& table = ApplicationFieldTable(file);
  for (int i = 0; i < table.fieldCount; ++i)
    if (table.fields[i].type == 'M')
      DeleteMemoChain(DataFileOf(file), MemoReference(table.fields[i]));
}

// One transaction for the record and everything linked to it: a crash part
// way through deletes all of it or none (groups nest, so the recursion and a
// caller's own group join the outermost one).
void DeleteRecordCascade(int file) {
  BeginUpdate();
  LastOk = true;
  LoadRecord(file);
  for (int child = 1; child <= kApplicationFileCount; ++child) {
    if (ParentLinkOf(child).file != file) continue;
    // Each deletion takes the first linked record away, so the search
    // starts over until the link finds nothing.
    while (FirstLinkedRecord(child)) DeleteRecordCascade(child);
  }
  const int32_t record = CurrentRecordNo[file];
  DeleteMemoChains(file);
  DeleteRecord(DataFileOf(file), record);
  RemoveRecordKeys(file, record);
  UpdateContactCounter(file, RecordOperation::Delete);
  CommitUpdate();
}

}  // namespace qv
