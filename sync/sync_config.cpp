/*
 * Turns the configuration text into SyncSettings, and those into a password and the HTTP client's
 * settings. LoadSyncConfig reads the file under a guard and a size limit and hands the text to
 * ParseSyncConfig, which gives Apply one name and value at a time and checks combinations of
 * settings after the last line. ReadPassword is a separate, later step, so parsing neither runs
 * the command nor opens the password file. Failures come back as a reason in words, and nothing is
 * remembered between calls.
 */
#include "sync/sync_config.h"

#include <cctype>
#include <cstring>
#include <set>

#include "platform/command_output.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "sync/urls.h"

namespace qv::sync {
namespace {

constexpr std::size_t kMaxConfigBytes = 64 * 1024;
constexpr std::size_t kMaxPasswordBytes = 4096;
constexpr int kLongestTimeout = 3600;

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// "~/x" from HOME; a relative name from the configuration's directory.
std::string FileName(const std::string& value, const std::string& directory) {
  // substr(1) keeps the slash: with HOME "/home/u", "~/x" becomes "/home/u/x". Only a leading "~/"
  // is expanded; a "~" in any other place is an ordinary character.
  if (value.starts_with("~/")) return platform::GetEnvironment("HOME") + value.substr(1);
  if (value.starts_with("/") || directory.empty()) return value;
  return directory + "/" + value;
}

bool ParseTimeout(const std::string& value, int& seconds) {
  // At most four digits keep the sum at 9999 or below, so it cannot overflow before the range is
  // checked. "60" runs through 0, 6 and 60; "5000" is refused only at the end, with `seconds`
  // already overwritten, so the settings are not to be used after a failure.
  if (value.empty() || value.size() > 4) return false;
  seconds = 0;
  for (char c : value) {
    // isdigit is undefined for negative values, which a plain char can hold for bytes above 127;
    // hence the cast.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds >= 1 && seconds <= kLongestTimeout;
}

// Applies one setting; "" or what is wrong with it.
std::string Apply(const std::string& name, const std::string& value, const std::string& directory,
                  SyncSettings& settings) {
  if (name == "url") {
    UrlParts parts;
    // The parts serve only as a test; the url is kept as it was written. When it is refused, an
    // "@" anywhere in it selects the message about user and password.
    if (!SplitUrl(value, parts))
      return value.find('@') != std::string::npos
                 ? "the url must not hold a user or password: use user = and password-file ="
                 : "the url must begin with https:// (or http://)";
    settings.url = value;
  } else if (name == "user") {
    settings.user = value;
  } else if (name == "password-file") {
    settings.passwordFile = FileName(value, directory);
  } else if (name == "password-command") {
    std::string problem;
    if (!SplitCommandWords(value, settings.passwordCommand, problem)) return problem;
    // A blank value splits without an error into no words at all, which would leave no program to
    // run.
    if (settings.passwordCommand.empty()) return "password-command is empty";
  } else if (name == "address-book") {
    settings.addressBook = value;
  } else if (name == "calendar") {
    settings.calendar = value;
  } else if (name == "authority-file") {
    settings.authorityFile = FileName(value, directory);
  } else if (name == "timeout") {
    if (!ParseTimeout(value, settings.timeoutSeconds))
      return "timeout is a number of seconds from 1 to " + std::to_string(kLongestTimeout);
  } else {
    return "unknown setting '" + name + "'";
  }
  return "";
}

// Cuts at a carriage return too, so "abc\r\n" from a file with Windows line ends gives "abc".
std::string FirstLine(const std::string& text) {
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

void Wipe(std::string& text) {
  // Unlike memset, explicit_bzero is not dropped by the compiler when the text is not read again.
  // It has to come before clear(), which sets the size to 0.
  explicit_bzero(text.data(), text.size());
  text.clear();
}

}  // namespace

std::string SyncConfigPath() {
  std::string base = platform::GetEnvironment("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset, so the path does not depend on the current
  // directory.
  if (base.empty() || base[0] != '/') {
    const std::string home = platform::GetEnvironment("HOME");
    if (home.empty()) return "";
    base = home + "/.config";
  }
  return base + "/quorvantel/sync.conf";
}

// `quote` holds the quote character that is open, or 0. `inWord` is kept apart from the word's
// text so that '' still yields an empty argument. The line a 'b c'd gives "a" and "b cd": a
// closing quote does not end the word. On failure `words` may already hold the words before the
// mistake.
bool SplitCommandWords(std::string_view line, std::vector<std::string>& words,
                       std::string& reason) {
  words.clear();
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        word += c;
    } else if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        word += line[++i];
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(word));
      // A string that was moved from has unspecified contents, so it is emptied before the next
      // word begins.
      word.clear();
      inWord = false;
    } else {
      inWord = true;
      if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '\\') {
        if (i + 1 == line.size()) {
          reason = "a backslash at the end of the command";
          return false;
        }
        word += line[++i];
      } else {
        word += c;
      }
    }
  }
  if (quote != 0) {
    reason = std::string("the command has an unclosed ") + quote;
    return false;
  }
  if (inWord) words.push_back(std::move(word));
  return true;
}

bool ParseSyncConfig(std::string_view text, const std::string& source, const std::string& directory,
                     SyncSettings& settings, std::string& reason) {
  // Starts from the defaults, so nothing of an earlier configuration survives in the caller's
  // object.
  settings = SyncSettings{};
  std::set<std::string> seen;
  int lineNumber = 0;
  std::size_t at = 0;
  // With <=, a last line without a newline is read like the others. `at` then becomes size + 1,
  // which ends the loop; a text that ends in a newline only gets one more empty line, which is
  // skipped.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = source + " line " + std::to_string(lineNumber) + ": ";
    // Only the first "=" separates, so a value may contain more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      reason = where + "expected name = value";
      return false;
    }
    const std::string name = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    if (!seen.insert(name).second) {
      reason = where + name + " is set twice";
      return false;
    }
    const std::string problem = Apply(name, value, directory, settings);
    if (!problem.empty()) {
      reason = where + problem;
      return false;
    }
  }
  if (settings.url.empty()) {
    reason = source + ": no url = of the server";
    return false;
  }
  if (!settings.passwordFile.empty() && !settings.passwordCommand.empty()) {
    reason = source + ": password-file and password-command are both set; keep one";
    return false;
  }
  // A user without a password is accepted, a password without a user is not.
  const bool password = !settings.passwordFile.empty() || !settings.passwordCommand.empty();
  if (password && settings.user.empty()) {
    reason = source + ": a password is set but no user =";
    return false;
  }
  return true;
}

bool LoadSyncConfig(const std::string& path, SyncSettings& settings, std::string& reason) {
  std::string text;
  if (!platform::ReadGuardedFile(path, platform::FileGuard::Instructions, kMaxConfigBytes, text,
                                 reason))
    return false;
  const std::size_t slash = path.rfind('/');
  // A path without a slash lies in the current directory: "sync.conf" gives ".", "/etc/sync.conf"
  // gives "/etc".
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  return ParseSyncConfig(text, path, directory, settings, reason);
}

bool ReadPassword(const SyncSettings& settings, std::string& password, std::string& reason) {
  password.clear();
  std::string raw;
  if (!settings.passwordFile.empty()) {
    if (!platform::ReadGuardedFile(settings.passwordFile, platform::FileGuard::Secret,
                                   kMaxPasswordBytes, raw, reason))
      return false;
  } else if (!settings.passwordCommand.empty()) {
    platform::CommandLimits limits;
    limits.maxOutputBytes = kMaxPasswordBytes;
    std::string problem;
    if (!platform::RunForOutput(settings.passwordCommand, limits, raw, problem)) {
      reason = "password-command: " + problem;
      return false;
    }
  } else {
    // Neither source is set: this is no error, and the password stays empty.
    return true;
  }
  password = FirstLine(raw);
  Wipe(raw);
  // An empty first line is refused, and so is a zero byte, at which code that takes C strings
  // would cut the password short. The message names the source and not what was read.
  if (password.empty() || password.find('\0') != std::string::npos) {
    Wipe(password);
    reason = (settings.passwordFile.empty() ? "password-command gave"
                                            : settings.passwordFile + " holds") +
             std::string(" no password on its first line");
    return false;
  }
  return true;
}

HttpSettings ClientSettings(const SyncSettings& settings, const std::string& password) {
  HttpSettings http;
  http.user = settings.user;
  http.password = password;
  http.authorityFile = settings.authorityFile;
  // The factor is a long, so the product is one too: 60 seconds become 60000 ms, and the longest
  // timeout 3600000.
  http.requestTimeoutMs = settings.timeoutSeconds * 1000L;
  return http;
}

}  // namespace qv::sync
