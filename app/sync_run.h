// Options > Sync with the server: the same sync as `qvio sync`, run while the
// program is open.
//
// The sync runs in qvio, a program of its own beside this one (its HTTP and
// TLS libraries are not linked into this one): the program lets go of its
// data files (closed, the directory released), runs `qvio --data DIR sync
// --progress` and shows each line it writes in a window, then takes the
// files back (as at start-up: the directory, the journal, the files) and
// returns to the contact it was on, or the one after it when that contact
// was deleted on the server.  A key closes the window once qvio has ended.
#pragma once

namespace qv {

void RunSyncFromMenu();

}  // namespace qv
