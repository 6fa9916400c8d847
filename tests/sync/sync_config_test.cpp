/*
 * Checks how sync settings are read: parsing sync.conf, splitting a password command into words,
 * fetching the password from a file or a command, and finding the configuration's path. The string
 * tests need no files; SyncConfigFiles writes real ones, since permissions decide the outcome
 * there, and passes the loaded SyncSettings on to ReadPassword. Failures are mostly judged by a
 * part of `reason`, so rewording a message can break a test here.
 */
#include "sync/sync_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace qv::sync {
namespace {

TEST(SyncConfig, AFullConfiguration) {
  SyncSettings settings;
  std::string reason;
  // The second argument names the file in messages and the third is the folder that relative paths
  // start from. Spaces around names and values go, and so does a CR at the line's end.
  ASSERT_TRUE(
      ParseSyncConfig("# my server\n"
                      "url = https://dav.example.org/remote.php/dav/\n"
                      "  user=anna  \r\n"
                      "\n"
                      "password-file = secrets/dav\n"
                      "address-book = Family & Friends\n"
                      "calendar = /remote.php/dav/calendars/anna/personal/\n"
                      "authority-file = ~/ca.pem\n"
                      "timeout = 30\n",
                      "sync.conf", "/home/anna/.config/quorvantel", settings, reason))
      << reason;
  EXPECT_EQ(settings.url, "https://dav.example.org/remote.php/dav/");
  EXPECT_EQ(settings.user, "anna");
  EXPECT_EQ(settings.passwordFile, "/home/anna/.config/quorvantel/secrets/dav");
  EXPECT_EQ(settings.addressBook, "Family & Friends");
  EXPECT_EQ(settings.calendar, "/remote.php/dav/calendars/anna/personal/");
  // ~/ stands for HOME, so the expected path is built from the environment of the run, which must
  // have HOME set.
  EXPECT_EQ(settings.authorityFile, std::string(std::getenv("HOME")) + "/ca.pem");
  EXPECT_EQ(settings.timeoutSeconds, 30);
  EXPECT_EQ(ClientSettings(settings, "pw").requestTimeoutMs, 30'000);
}

TEST(SyncConfig, MistakesAreNamedWithTheirLine) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // A mistake in one line is named by its number, while a missing url concerns the whole file and
  // has none. The timeout is tried on both sides of its range: 0 and 9999 are refused, where 30
  // passes above.
  const Case cases[] = {
      {"user = anna\n", "sync.conf: no url ="},
      {"url = https://h/\nurl = https://g/\n", "line 2: url is set twice"},
      {"url = https://h/\npasword-file = x\n", "line 2: unknown setting 'pasword-file'"},
      {"url https://h/\n", "line 1: expected name = value"},
      {"url = ftp://h/\n", "must begin with https://"},
      {"url = https://anna:pw@h/\n", "must not hold a user or password"},
      {"url = https://h/\nuser = a\npassword-file = p\npassword-command = x\n", "both set"},
      {"url = https://h/\npassword-file = p\n", "no user ="},
      {"url = https://h/\ntimeout = 0\n", "line 2: timeout is a number of seconds"},
      {"url = https://h/\ntimeout = 9999\n", "timeout is a number"},
      {"url = https://h/\nuser = a\npassword-command = pass 'show\n", "unclosed '"},
      {"url = https://h/\nuser = a\npassword-command =\n", "password-command is empty"},
  };
  for (const Case& c : cases) {
    SyncSettings settings;
    std::string reason;
    EXPECT_FALSE(ParseSyncConfig(c.text, "sync.conf", "/x", settings, reason)) << c.text;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << " -> " << reason;
  }
}

TEST(SyncConfig, CommandWordsSplitWithoutAShell) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Quotes and backslashes group words as in a shell, but $, ~, *, ; and | are plain characters.
  // '' makes an empty word, and c"d"e joins into cde because a quote does not end a word.
  const Case cases[] = {
      {"pass show dav/anna", {"pass", "show", "dav/anna"}},
      {"  secret-tool\tlookup  service dav ", {"secret-tool", "lookup", "service", "dav"}},
      {"cat '/my files/pw' \"a \\\"b\\\"\"", {"cat", "/my files/pw", "a \"b\""}},
      {"echo $HOME ~ *; rm -rf x | y", {"echo", "$HOME", "~", "*;", "rm", "-rf", "x", "|", "y"}},
      {"a\\ b '' c\"d\"e", {"a b", "", "cde"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    std::string reason;
    ASSERT_TRUE(SplitCommandWords(c.line, words, reason)) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
  std::vector<std::string> words;
  std::string reason;
  EXPECT_FALSE(SplitCommandWords("a \"b", words, reason));
  EXPECT_FALSE(SplitCommandWords("a b\\", words, reason));
}

class SyncConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qv-syncconf.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Write(const std::string& name, const std::string& text, mode_t mode) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << text;
    // A new file's mode depends on the umask and a rewritten file keeps its old one, so chmod sets
    // the exact mode in both cases.
    chmod(path.c_str(), mode);
    return path;
  }
  std::string folder_;
};

TEST_F(SyncConfigFiles, PasswordFromAPrivateFileOnly) {
  Write("pw", "correct horse\r\nsecond line\n", 0600);
  const std::string conf =
      Write("sync.conf", "url = https://h/\nuser = anna\npassword-file = pw\n", 0644);
  SyncSettings settings;
  std::string reason, password;
  ASSERT_TRUE(LoadSyncConfig(conf, settings, reason)) << reason;
  ASSERT_TRUE(ReadPassword(settings, password, reason)) << reason;
  EXPECT_EQ(password, "correct horse");

  // Read permission for the group is enough for a refusal. `password` still holds the first result
  // here, so the empty string shows that ReadPassword clears it on failure.
  chmod((folder_ + "/pw").c_str(), 0640);
  EXPECT_FALSE(ReadPassword(settings, password, reason));
  EXPECT_TRUE(password.empty());
  EXPECT_NE(reason.find(folder_ + "/pw can be read by others (mode 0640)"), std::string::npos)
      << reason;
  EXPECT_EQ(reason.find("correct horse"), std::string::npos);

  // Write puts the mode back to 0600, so the refusal comes from the empty first line; the text on
  // the second line is not used instead.
  Write("pw", "\nlater\n", 0600);
  EXPECT_FALSE(ReadPassword(settings, password, reason));
  EXPECT_NE(reason.find("no password on its first line"), std::string::npos) << reason;
}

TEST_F(SyncConfigFiles, PasswordFromACommand) {
  // printf writes "pa$$ word;" and "extra" on two lines, of which the first is the password.
  const std::string conf =
      Write("sync.conf",
            "url = https://h/\nuser = anna\npassword-command = printf '%s\\n' 'pa$$ word;' extra\n",
            0600);
  SyncSettings settings;
  std::string reason, password;
  ASSERT_TRUE(LoadSyncConfig(conf, settings, reason)) << reason;
  ASSERT_TRUE(ReadPassword(settings, password, reason)) << reason;
  EXPECT_EQ(password, "pa$$ word;");

  // The words are set directly, past the splitter. A failed command's output is dropped and its
  // error text goes into the reason; the exact comparison shows that "leaked" is not in it.
  settings.passwordCommand = {"sh", "-c", "echo leaked; echo locked >&2; exit 1"};
  EXPECT_FALSE(ReadPassword(settings, password, reason));
  EXPECT_EQ(reason, "password-command: 'sh' ended with status 1: locked");
}

TEST_F(SyncConfigFiles, AConfigurationOthersCanChangeIsRefused) {
  // password-command names a program to run, so write permission for others would let them choose
  // it. The mode is checked at loading, before a command could run.
  const std::string conf =
      Write("sync.conf", "url = https://h/\nuser = a\npassword-command = evil\n", 0666);
  SyncSettings settings;
  std::string reason;
  EXPECT_FALSE(LoadSyncConfig(conf, settings, reason));
  EXPECT_NE(reason.find("can be changed by others"), std::string::npos) << reason;
  EXPECT_FALSE(LoadSyncConfig(folder_ + "/none.conf", settings, reason));
  EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
}

TEST(SyncConfigPath, FollowsTheUsersConfigurationDirectory) {
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(SyncConfigPath(), "/cfg/quorvantel/sync.conf");
  // A relative XDG_CONFIG_HOME is ignored and .config under HOME used. setenv holds for the rest
  // of the process, so tests run after this one see these values.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  setenv("HOME", "/home/anna", 1);
  EXPECT_EQ(SyncConfigPath(), "/home/anna/.config/quorvantel/sync.conf");
}

}  // namespace
}  // namespace qv::sync
