// qvio sync as a user runs it: the configuration under XDG_CONFIG_HOME, the
// password in a private file, the server a real Radicale.
#include <filesystem>
#include <fstream>
#include <set>

#include "dav_fixture.h"
#include "fault_proxy.h"
#include "qvio_user.h"

namespace qv::testing {
namespace {

// Runs the built qvio against a scratch data directory and the server that DavFixture gives. A
// test writes a configuration first, then calls Qvio as often as it needs; the data directory and
// the user's home are separate, so a new configuration leaves the database as it was.
class QvioSync : public DavFixture {
 protected:
  // Rewrites sync.conf and the password file whole and sets the password file back to mode 0600.
  // `more` is appended as it is, so it must be complete lines.
  void Configure(const std::string& url, const std::string& password,
                 const std::string& more = "") {
    user_.Configure(url, password, more);
  }
  // The test's own collections, at `root` (the server, or a proxy before it).
  void ConfigureCollections(const std::string& root, const std::string& more = "") {
    Configure(root, kRadicalePassword,
              "address-book = " + bookPath_ + "\ncalendar = " + calendarPath_ + "\n" + more);
  }
  // A failed ASSERT leaves just this helper; the caller runs on with the failure recorded.
  void Generate(int contacts) {
    const RunResult made = RunCommand(BuiltProgram("qvgen") + " " + Quoted(scratch_.Path()) + " " +
                                      std::to_string(contacts) + " 11");
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  // The UIDs of the server's cards; a UID twice fails the test.
  std::set<std::string> ServerCards(const std::string& book) {
    std::set<std::string> uids;
    for (const auto& [uid, card] : ServerItems(book, sync::CollectionKind::AddressBook))
      uids.insert(uid);
    return uids;
  }
  RunResult Qvio(const std::string& arguments) { return QvioOn(scratch_.Path(), arguments); }
  RunResult QvioOn(const std::string& data, const std::string& arguments) {
    return user_.Qvio(data, arguments);
  }
  std::string ConfigFolder() const { return user_.ConfigFolder(); }
  ScratchDirectory scratch_;
  QvioUser user_;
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
  // Exit 1 means the check could not be done; a name that matches no address book is reported in
  // words but still ends with 0.
  const Case cases[] = {
      {"none", "", "", "no configuration: write the server's url and your user into", 1},
      {"", root, "wrong", "401 Unauthorized", 1},
      {"", "http://127.0.0.1:1/", kRadicalePassword, "cannot connect", 1},
      {"address-book = nosuch\ncalendar = " + CalendarUrl() + "\n", root, kRadicalePassword,
       "address book: none, no address book \"nosuch\"", 0},
      {"", "ftp://127.0.0.1/", kRadicalePassword, "line 1: the url must begin with https://", 1},
  };
  for (const Case& c : cases) {
    // Removed before each case, so "none" has no file left over wherever it stands in the table.
    std::filesystem::remove(ConfigFolder() + "/sync.conf");
    if (c.setup != "none") Configure(c.url, c.password, c.setup);
    const RunResult run = Qvio("sync --check");
    EXPECT_NE(run.output.find(c.words), std::string::npos) << c.words << ":\n" << run.output;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  }
  // Configure makes the password file private again, so the chmod has to follow it.
  Configure(root, kRadicalePassword);
  chmod((ConfigFolder() + "/password").c_str(), 0644);
  const RunResult open = Qvio("sync --check");
  EXPECT_EQ(open.exitCode, 1);
  EXPECT_NE(open.output.find("can be read by others (mode 0644)"), std::string::npos)
      << open.output;
  // A mistake in the command line has an exit code of its own, apart from the 1 of a failed check.
  EXPECT_EQ(Qvio("sync --frobnicate").exitCode, 2);
}

TEST_F(QvioSync, SyncsBothWaysSayingWhatWentWhere) {
  Generate(5);
  // Put on the server without qvio, so the first sync has one card to fetch as well as five to
  // send.
  ASSERT_TRUE(dav_->Put(BookUrl() + "phone.vcf", sync::CollectionKind::AddressBook,
                        Card("phone-1", "Grace Hopper"), ""));
  ConfigureCollections(Server().Url("/"));
  const RunResult first = Qvio("sync --progress");
  EXPECT_EQ(first.exitCode, 0) << first.output;
  for (const char* line : {"address book: looking for changes\n", "address book: sending 5 of 5\n",
                           "address book: from the server 1 new, 0 changed, 0 deleted; to the "
                           "server 5 new, 0 changed, 0 deleted\n",
                           "\nsynced\n"})
    EXPECT_NE(first.output.find(line), std::string::npos) << line << " in\n" << first.output;
  EXPECT_NE(first.output.find("calendar: to the server "), std::string::npos) << first.output;
  EXPECT_EQ(ServerCards(BookUrl()).size(), 6u);

  // The output is compared whole: a card just sent must not come back as a change, nor a fetched
  // one go out again.
  const RunResult again = Qvio("sync");
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(again.output, "address book: nothing to do\ncalendar: nothing to do\nsynced\n");
  const RunResult exported = Qvio("export vcard");
  EXPECT_NE(exported.output.find("UID:phone-1"), std::string::npos) << exported.output;
  const RunResult checked = RunCommand(BuiltProgram("qvdb") + " check " + Quoted(scratch_.Path()));
  EXPECT_EQ(checked.exitCode, 0) << checked.output;
}

// Each answer a server may fail with, on one of the cards sent: the run
// names it and says it is not complete (exit 3, what came before it is
// done); the next run completes the work, with no card twice.  Each round
// starts a database and an address book of its own.
TEST_F(QvioSync, EachServerErrorIsNamedAndTheNextSyncCompletes) {
  FaultProxy proxy(Server().Port());
  ASSERT_TRUE(proxy.Started());
  // `status` is 0 for the faults that are not an HTTP status; `words` is what the failing run must
  // print.
  struct Case {
    FaultRule::Kind kind;
    int status;
    const char* words;
  };
  const Case cases[] = {
      {FaultRule::Kind::Status, 401, "401 Unauthorized"},
      {FaultRule::Kind::Status, 403, "403 Forbidden"},
      {FaultRule::Kind::Status, 404, "404 Not Found"},
      {FaultRule::Kind::Status, 412, "412 Precondition Failed"},
      {FaultRule::Kind::Status, 500, "500 Internal Server Error"},
      {FaultRule::Kind::Status, 503, "503 Service Unavailable"},
      {FaultRule::Kind::Delay, 0, "no answer in time"},
      {FaultRule::Kind::CloseUnanswered, 0, "connection lost"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string data = scratch_ / ("round" + std::to_string(++round));
    // The last character, the closing slash, is cut off, the round added and a slash put back: a
    // path ending in "book/" would end in "book1/" in round 1.
    const std::string book =
        bookPath_.substr(0, bookPath_.size() - 1) + std::to_string(round) + "/";
    const std::string calendar =
        calendarPath_.substr(0, calendarPath_.size() - 1) + std::to_string(round) + "/";
    ASSERT_TRUE(dav_->MakeCollection(Server().Url(book), sync::CollectionKind::AddressBook, book));
    ASSERT_TRUE(
        dav_->MakeCollection(Server().Url(calendar), sync::CollectionKind::Calendar, calendar));
    std::filesystem::create_directories(data);
    const RunResult made =
        RunCommand(BuiltProgram("qvgen") + " " + Quoted(data) + " 5 " + std::to_string(round));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The timeout is one second, so the rule's delay of 3000 ms outlasts it and the Delay case
    // ends as "no answer in time".
    Configure(proxy.Url("/"), kRadicalePassword,
              "address-book = " + book + "\ncalendar = " + calendar + "\ntimeout = 1\n");
    FaultRule rule;
    rule.kind = c.kind;
    rule.status = c.status;
    rule.body = "injected by the test";
    rule.delayMs = 3000;
    rule.method = "PUT";
    // Two PUTs are let through and one is hit, so the run breaks with part of the work done. That
    // gives exit 3, not the 1 of a run that changed nothing.
    rule.skip = 2;
    rule.times = 1;
    proxy.SetRule(rule);
    const RunResult cut = QvioOn(data, "sync");
    EXPECT_EQ(cut.exitCode, 3) << cut.output;
    EXPECT_NE(cut.output.find(c.words), std::string::npos) << cut.output;
    EXPECT_NE(cut.output.find("not complete; the next sync goes on from here"), std::string::npos)
        << cut.output;
    proxy.ClearRule();
    const RunResult next = QvioOn(data, "sync");
    EXPECT_EQ(next.exitCode, 0) << next.output;
    // Five generated, five on the server: the cards sent before the fault must not be added again
    // by the run that completes the work.
    EXPECT_EQ(ServerCards(Server().Url(book)).size(), 5u);
    // A third run with nothing to do shows that the second recorded what it finished.
    EXPECT_EQ(QvioOn(data, "sync").output,
              "address book: nothing to do\ncalendar: nothing to do\nsynced\n");
    // Stops at the first round that failed, even by an EXPECT, so later rounds do not bury its
    // output.
    ASSERT_FALSE(HasFailure());
  }
  // A server that refuses the sign-in at once: nothing changed.
  Configure(proxy.Url("/"), "wrong", "address-book = " + bookPath_ + "\n");
  const RunResult refused = QvioOn(scratch_ / "round1", "sync");
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("401 Unauthorized"), std::string::npos) << refused.output;
}

}  // namespace
}  // namespace qv::testing
