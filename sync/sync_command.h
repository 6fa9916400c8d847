// qvio's sync command: the data directory's contacts with the server's
// address book, their scheduled and history items with its calendar, both
// ways (sync/two_way_sync.h, sync/database_store.h).
//
//   qvio [--data DIR] sync [--progress] [--config FILE]
//       syncs; --progress writes a line for each step as it goes
//       ("address book: receiving 200 of 10000"); then a line per
//       collection of what went which way, a note for each conflict and
//       each item kept or passed over, and "synced" when all was done
//   qvio [--data DIR] sync --check [--config FILE]
//       signs in and names the address book and calendar the sync would use
//
// The configuration is $XDG_CONFIG_HOME/quorvantel/sync.conf unless
// --config names another (sync/sync_config.h).  Exit codes as qvio's: 0
// done; 1 failed, nothing changed (the message names the server's answer);
// 2 wrong arguments; 3 synced in part: what was done stays done, what is
// named on standard error is left for the next sync.
#pragma once

#include <string>
#include <vector>

namespace qv::sync {

int RunSyncCommand(const std::string& dataDirectory, std::vector<std::string> words);

}  // namespace qv::sync
