// qvio sync as a user runs it: the configuration under XDG_CONFIG_HOME, the
// password in a private file, the server a real Radicale.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "dav_fixture.h"
#include "tests/exchange/run_tool.h"

namespace qv::testing {
namespace {

class QvioSync : public DavFixture {
 protected:
  void SetUp() override {
    DavFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(scratch_ / "config/quorvantel");
  }
  void Configure(const std::string& url, const std::string& password,
                 const std::string& more = "") {
    const std::string folder = scratch_ / "config/quorvantel";
    std::ofstream(folder + "/sync.conf")
        << "url = " << url << "\nuser = " << kRadicaleUser << "\npassword-file = password\n"
        << more;
    std::ofstream(folder + "/password") << password << "\n";
    chmod((folder + "/password").c_str(), 0600);
  }
  RunResult Qvio(const std::string& arguments) {
    return RunCommand("XDG_CONFIG_HOME=" + Quoted(scratch_ / "config") + " " +
                      BuiltProgram("qvio") + " --data " + Quoted(scratch_.Path()) + " " +
                      arguments);
  }
  ScratchDirectory scratch_;
};

TEST_F(QvioSync, CheckNamesTheCollectionsFound) {
  // Named as a user would see them in the server's web pages; other tests'
  // collections may share the server.
  Configure(Server().Url("/"), kRadicalePassword,
            "address-book = CheckNamesTheCollectionsFound book\n"
            "calendar = CheckNamesTheCollectionsFound-calendar\n");
  const RunResult run = Qvio("sync --check");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("address book: \"CheckNamesTheCollectionsFound book\" at " + BookUrl() +
                            " (changes by sync report)"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("calendar: \"CheckNamesTheCollectionsFound calendar\" at " +
                            CalendarUrl() + " (events and to-dos; changes by sync report)"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find(kRadicalePassword), std::string::npos);
}

TEST_F(QvioSync, CheckFailuresSayWhatToDo) {
  struct Case {
    std::string setup;  // "none": no configuration at all
    std::string url, password, words;
    int exitCode;
  };
  const std::string root = Server().Url("/");
  const Case cases[] = {
      {"none", "", "", "no configuration: write the server's url and your user into", 1},
      {"", root, "wrong", "401 Unauthorized", 1},
      {"", "http://127.0.0.1:1/", kRadicalePassword, "cannot connect", 1},
      {"address-book = nosuch\ncalendar = " + CalendarUrl() + "\n", root, kRadicalePassword,
       "address book: none, no address book \"nosuch\"", 0},
      {"", "ftp://127.0.0.1/", kRadicalePassword, "line 1: the url must begin with https://", 1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(scratch_ / "config/quorvantel/sync.conf");
    if (c.setup != "none") Configure(c.url, c.password, c.setup);
    const RunResult run = Qvio("sync --check");
    EXPECT_NE(run.output.find(c.words), std::string::npos) << c.words << ":\n" << run.output;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  }
  Configure(root, kRadicalePassword);
  chmod((scratch_ / "config/quorvantel/password").c_str(), 0644);
  const RunResult open = Qvio("sync --check");
  EXPECT_EQ(open.exitCode, 1);
  EXPECT_NE(open.output.find("can be read by others (mode 0644)"), std::string::npos)
      << open.output;
  EXPECT_EQ(Qvio("sync --frobnicate").exitCode, 2);
}

}  // namespace
}  // namespace qv::testing
