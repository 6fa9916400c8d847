// The limit on open files (RLIMIT_NOFILE), which stands in for the size of
// the DOS handle table: the program keeps its data and index files open all
// at once and needs room for 255 descriptors.
#pragma once

namespace qv::platform {

// Raises the soft limit to at least `wanted` (never lowers it), remembering
// the limit found the first time.  Returns false, with the soft limit raised
// as far as the hard limit allows, when `wanted` is above the hard limit.
bool RaiseOpenFileLimit(int wanted);
// Puts back the soft limit remembered by RaiseOpenFileLimit; nothing when
// none was remembered.  Descriptors already open stay open either way.
void RestoreOpenFileLimit();
// The soft limit now in force (LONG_MAX when unlimited), or -1 when it
// cannot be read.
long OpenFileLimit();

}  // namespace qv::platform
