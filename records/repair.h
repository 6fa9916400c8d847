// Checking and mending a data directory as a whole, from its data files
// (qvdb check DIR, qvdb repair DIR).
//
// The data files are the truth: every record whose status field is 0 is a
// record in use, -2 a record of a memo chain, anything else a deleted one.
// The repair, file by file:
//   - cuts a data file cut in the middle of a record back to its last whole
//     record, and writes a status record that fits the file;
//   - follows every memo chain of every record in use through records
//     marked -2 only, each record in one chain only, and cuts a chain at its
//     first break (a next number outside the file, into a record that is not
//     a memo record, or back into a chain); memo records no chain reaches
//     join the deleted ones;
//   - builds the deleted chain anew from the deleted records, in ascending
//     order;
//   - builds every index anew from the records in use (a key that a
//     no-duplicates index already holds for another record is left out and
//     named).
// A file it changes is first kept beside itself as NAME.before-repair (or
// .before-repair.2, ...), and the new one is written whole under a new name
// and renamed into place.  A journal that cannot be applied is set aside the
// same way.  Every change is named, in words for the user.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct DirectoryReport {
  std::vector<std::string> lines;  // what was found (check) or changed (repair)
  bool ok = true;                  // check: sound; repair: done
};

// Every data file, index and memo chain, and every index entry against the
// record in use it must name, with the key that record builds.
DirectoryReport CheckDataDirectory(const std::string& directory);

// The repair above.  REQUIRES the engine started (InitEngine), the
// directory held (engine/directory_lock.h) and its journal recovered or set
// aside.
DirectoryReport RepairDataDirectory(const std::string& directory);

}  // namespace qv
