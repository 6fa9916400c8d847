// What the record layer asks of a reading beside a writer (engine/readers.h).
#pragma once

#include "engine/data_file.h"

namespace qv {

// A file just opened while reading: the journal's committed groups for it
// are laid over its bytes (engine/internal/committed_writes.h).
void NoteOpenedWhileReading(const DataFile& file);

}  // namespace qv
