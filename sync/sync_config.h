// The sync's configuration: $XDG_CONFIG_HOME/quorvantel/sync.conf (by
// default ~/.config/quorvantel/sync.conf), lines of "name = value", lines
// beginning with "#" ignored:
//
//   url = https://dav.example.org/          the server (required): its root,
//                                           the user's principal, or a collection
//   user = anna                             the account
//   password-file = ~/.config/quorvantel/dav-password
//                                           first line of a file only the user can read
//   password-command = pass show dav/anna   or the first line a program prints
//   address-book = contacts                 which one, when there are several
//   calendar = personal                     (a display name, a path or a URL)
//   authority-file = /etc/ssl/my-ca.pem     certificate authorities to trust instead
//   timeout = 60                            seconds for one request
//
// The password never appears in the file itself.  The command is run
// without a shell: its words are split at spaces, '...' and "..." keep
// spaces inside a word, a backslash takes the next character as it is, and
// nothing else is interpreted ($, ~, *, ; and | are ordinary characters).
// Because the file names a command to run, it must not be writable by
// anyone but the user.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync/http_client.h"

namespace qv::sync {

struct SyncSettings {
  std::string url;
  std::string user;
  std::string passwordFile;                  // absolute
  std::vector<std::string> passwordCommand;  // program and arguments
  std::string addressBook;
  std::string calendar;
  std::string authorityFile;  // absolute
  int timeoutSeconds = 60;
};

// "" when neither XDG_CONFIG_HOME nor HOME is set.
std::string SyncConfigPath();

// `source` names the text in messages ("~/.config/quorvantel/sync.conf");
// relative file names are taken from `directory`.
bool ParseSyncConfig(std::string_view text, const std::string& source, const std::string& directory,
                     SyncSettings& settings, std::string& reason);
bool LoadSyncConfig(const std::string& path, SyncSettings& settings, std::string& reason);

// Splits a command line into words as described above.
bool SplitCommandWords(std::string_view line, std::vector<std::string>& words, std::string& reason);

// The password, from the file or the command (empty when neither is set).
// `reason` never contains it.
bool ReadPassword(const SyncSettings& settings, std::string& password, std::string& reason);

// What the HTTP client needs.
HttpSettings ClientSettings(const SyncSettings& settings, const std::string& password);

}  // namespace qv::sync
