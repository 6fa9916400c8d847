// The sync as a new user meets it: the real program in tmux at 80 x 25, the
// configuration written as the README says, Options, Sync with the server
// run, and the contact another computer put on the server shown; the
// program's own contact is then on the server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/sync/radicale_server.h"
#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kSyncTitle[] = "Sync with the server";

class SyncMenuInTerminal : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!RadicaleInstalled()) GTEST_SKIP() << "radicale is not installed";
    std::string problem;
    ASSERT_TRUE(server_.Start(problem)) << problem;
    // The address book and calendar, as the server's web pages make them.
    const std::string home = server_.Folder() + "/collections/collection-root/" + kRadicaleUser;
    for (const auto& [name, tag] :
         {std::pair{"contacts", "VADDRESSBOOK"}, std::pair{"calendar", "VCALENDAR"}}) {
      fs::create_directories(home + "/" + name);
      std::ofstream(home + "/" + name + "/.Radicale.props") << "{\"tag\": \"" << tag << "\"}";
    }
  }

  // sync.conf and the password file as the README gives them.
  void WriteConfiguration(const std::string& configHome) const {
    const std::string folder = configHome + "/quorvantel";
    fs::create_directories(folder);
    std::ofstream(folder + "/sync.conf")
        << "url = " << server_.Url("/") << "\nuser = " << kRadicaleUser
        << "\npassword-file = dav-password\n";
    std::ofstream(folder + "/dav-password") << kRadicalePassword << "\n";
    chmod((folder + "/dav-password").c_str(), 0600);
  }

  RadicaleServer server_;
};

TEST_F(SyncMenuInTerminal, SetUpAsTheReadmeSaysSyncedFromTheOptionsMenu) {
  // Another computer puts a contact on the server.
  const std::string other = root_ + "/other";
  fs::create_directories(other);
  WriteConfiguration(root_ + "/other-config");
  std::ofstream(root_ + "/grace.vcf")
      << "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:grace-1\r\nFN:Grace Hopper\r\n"
         "N:Hopper;Grace;;;\r\nORG:Navy\r\nEND:VCARD\r\n";
  const std::string qvio = kBuild + "/qvio --data " + Quoted(other) + " ";
  ASSERT_EQ(RunShell(qvio + "import vcard " + Quoted(root_ + "/grace.vcf")).status, 0);
  const CommandResult sent =
      RunShell("XDG_CONFIG_HOME=" + Quoted(root_ + "/other-config") + " " + qvio + "sync");
  ASSERT_EQ(sent.status, 0) << sent.output;

  // The new user: the configuration, then the program with a contact of
  // their own.
  WriteConfiguration(config_);
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  ASSERT_TRUE(tmux.SendKey("IC"));
  WAIT_FOR(kEditing);
  ASSERT_TRUE(tmux.SendText("Acme Tools"));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(tmux.SendText("John"));
  ASSERT_TRUE(tmux.SendKeys({"Enter", "Enter"}));
  ASSERT_TRUE(tmux.SendText("Smith"));
  ASSERT_TRUE(tmux.SendKey("F10"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find(kEditing) == std::string::npos; }, kWaitMs));
  WAIT_FOR_AREA("Company: Acme Tools");

  // Options, Sync with the server.
  ASSERT_TRUE(tmux.SendText("o"));
  WAIT_FOR("Sync with the server");
  ASSERT_TRUE(tmux.SendText("s"));
  WAIT_FOR(kSyncTitle);
  WAIT_FOR("address book: from the server 1 new, 0 changed, 0 deleted; to the");
  WAIT_FOR("Synced.  Press a key.");
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find("Press a key.") == std::string::npos; }, kWaitMs))
      << tmux.Screen();
  WAIT_FOR_AREA("Company: Acme Tools");  // back on the contact it was on
  // The pull-down closed, Down on the bar goes to the next contact.
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find("Screen-saver delay") == std::string::npos; }, kWaitMs));
  ASSERT_TRUE(tmux.SendKey("Down"));
  WAIT_FOR_AREA("Company: Navy");
  WAIT_FOR_AREA("Hopper");
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));

  // The other computer gets John Smith at its next sync.
  const CommandResult received =
      RunShell("XDG_CONFIG_HOME=" + Quoted(root_ + "/other-config") + " " + qvio + "sync");
  EXPECT_NE(received.output.find("address book: from the server 1 new"), std::string::npos)
      << received.output;
  EXPECT_NE(RunShell(qvio + "export vcard").output.find("FN:John Smith"), std::string::npos);
  ExpectFilesCheckClean();
}

}  // namespace
}  // namespace qv::testing
