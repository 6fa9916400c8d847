// The checks of what is ours against the files it stands for, for qvdb and
// the tests.  Each reads the files of the directory itself and trusts
// nothing in them: a damaged file gives problems, never an engine error.
#pragma once

#include <string>
#include <vector>

#include "records/field_tables.h"

namespace qv {

// "QVUIDS.DAT": every record names a contact on file ("LS1.DAT" beside it),
// an item's record a scheduled (history) item of that contact; no owner has
// two UIDs and no UID two owners; every contact and every item of a contact
// on file has one.  "QVPROPS.DAT": every record names a contact on file, and
// no two have one place in a contact's order.  Empty when sound.
std::vector<std::string> CheckOwnFileAgainstContacts(const std::string& directory, FileId file);

// Every index of our own of the file (records/keys.h) that is there holds
// exactly the keys of the file's records: one entry for each text each
// record gives (a missing one is built when the files are next opened).
std::vector<std::string> CheckOwnIndexes(const std::string& directory, FileId file);

}  // namespace qv
