// A group too large to hold in memory (engine/transaction.h): once its held
// writes pass Engine().GroupMemoryLimit it spills them into the files, and
// again at every further limit, until it commits or is abandoned.
//
// A spill batch:
//  1. (the first) The journal is checkpointed: the spilled group is alone
//     in its generation.
//  2. For each file: a file frame and its length before the group (spill
//     base), once; for each record the batch writes below that length and
//     no batch wrote before, the bytes the file holds there (before); for a
//     status record, the status block written (spilled status).  The frames
//     are synced.
//  3. The held writes go into the files (neighbours together), unsynced,
//     and leave memory.
// So only what existed before the group costs journal space, once: records
// appended by it (all of an import into an empty file) are undone by
// cutting the file back.  Memory holds a bit per record of the files'
// earlier lengths, nothing per record appended.
// Commit: the last batch, then every spilled file synced, then a commit
// frame (the commit point).  Abandoned, or failed before its commit point:
// the before frames are written back from the journal, the files cut back
// and synced, and a new generation voids the frames; should that fail, the
// next start undoes the group (RecoverJournal).
// Readers beside a writer see the files as they were before the group: the
// before frames laid over the files, each file no longer than its spill
// base (ParsedJournal::restoreWrites, baseLengths).
#pragma once

#include <vector>

#include "engine/internal/held_writes.h"

namespace qv {

// Writes the held writes into their files as above and empties them.
void SpillHeldWrites(std::vector<HeldFile>& held);
bool GroupSpilled();
// The spilled group's files synced and its commit frame written.  False,
// with the error raised, before the commit point.
bool CommitSpilledGroup();
// Puts every spilled file back as it was before the group (the record
// cache forgets them), or leaves that to the next start.
void UndoSpilledGroup();

}  // namespace qv
