// qvio's sync command: the configuration read, the password fetched, the
// server asked for the address book and calendar.
//
//   qvio [--data DIR] sync --check [--config FILE]
//       signs in and names the address book and calendar the sync would use
//
// The configuration is $XDG_CONFIG_HOME/quorvantel/sync.conf unless
// --config names another (sync/sync_config.h).  Exit codes as qvio's: 0
// done, 1 failed (the message names the server's answer), 2 wrong arguments.
#pragma once

#include <string>
#include <vector>

namespace qv::sync {

int RunSyncCommand(const std::string& dataDirectory, std::vector<std::string> words);

}  // namespace qv::sync
