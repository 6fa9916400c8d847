// Crash trials of `qvio sync` against a real Radicale: with changes on both
// sides (contacts and items added, changed, deleted, one contact changed on
// both), a sync is killed (SIGKILL) at a random moment, then a sync runs to
// its end.  Every file must then pass the checker, both sides must hold the
// same contacts and items, each once, with every change of either side,
// and a further sync must find nothing to do.
//
// QV_CRASH_TRIALS sets the number of trials (the long run of `make
// crash-trials`); without it a short run.  The seed is printed, and
// QV_CRASH_SEED replays a run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "dav_fixture.h"
#include "local_database.h"
#include "qvio_user.h"
#include "platform/clock.h"
#include "tests/exchange/run_tool.h"

extern char** environ;

namespace qv::testing {
namespace {

using sync::CollectionKind;
using Clock = std::chrono::steady_clock;

constexpr int kShortRun = 3;
constexpr int kContacts = 8;

int Trials() {
  const char* text = std::getenv("QV_CRASH_TRIALS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : kShortRun;
}

bool Has(const std::string& text, const std::string& line) {
  return text.find(line + "\r\n") != std::string::npos ||
         text.find(line + "\n") != std::string::npos;
}

class SyncCrashTrials : public DavFixture {
 protected:
  void SetUp() override {
    DavFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("TZ", "UTC", 1);
    tzset();
    platform::UseVirtualClock(2024, 3, 1, 8, 0, 0);
  }

  // The sync of `data`, started; its process.
  pid_t StartSync(const std::string& data) {
    const std::string qvio = BuiltProgram("qvio");
    const std::string config = "XDG_CONFIG_HOME=" + user_.ConfigHome();
    std::vector<std::string> environment{config};
    for (char** entry = environ; *entry != nullptr; ++entry)
      if (std::string(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0) environment.push_back(*entry);
    std::vector<std::string> arguments{qvio, "--data", data, "sync"};
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, qvio.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  RunResult Sync(const std::string& data) { return user_.Qvio(data, "sync"); }
  void Configure(const std::string& book, const std::string& calendar) {
    user_.Configure(Server().Url("/"), kRadicalePassword,
                    "address-book = " + book + "\ncalendar = " + calendar + "\n");
  }

  // One trial: a database and collections of its own, synced once, changed
  // on both sides, a sync killed after `killAfter` (none when negative),
  // then synced to the end and checked.  Returns whether the kill came
  // before the sync had ended.
  bool Trial(int number, std::chrono::microseconds killAfter, std::chrono::microseconds* took);

  ScratchDirectory scratch_;
  QvioUser user_;
};

bool SyncCrashTrials::Trial(int number, std::chrono::microseconds killAfter,
                            std::chrono::microseconds* took) {
  const std::string name = "trial" + std::to_string(number);
  const std::string data = scratch_ / name;
  const std::string book = bookPath_.substr(0, bookPath_.size() - 1) + "-" + name + "/";
  const std::string calendar = calendarPath_.substr(0, calendarPath_.size() - 1) + "-" + name + "/";
  EXPECT_TRUE(dav_->MakeCollection(Server().Url(book), CollectionKind::AddressBook, name));
  EXPECT_TRUE(dav_->MakeCollection(Server().Url(calendar), CollectionKind::Calendar, name));
  std::filesystem::create_directories(data);
  const RunResult made = RunCommand(BuiltProgram("qvgen") + " " + Quoted(data) + " " +
                                    std::to_string(kContacts) + " " + std::to_string(number));
  EXPECT_EQ(made.exitCode, 0) << made.output;
  // A contact without items, which a deletion on the server takes away (one
  // with items stays and goes back).
  std::string noItems;
  {
    LocalDatabase db(data);
    noItems = db.AddContact("Nora", "Noitems");
  }
  Configure(book, calendar);
  const RunResult first = Sync(data);
  EXPECT_EQ(first.exitCode, 0) << first.output;

  // Changes on both sides.
  std::vector<std::string> uids;
  std::string addedHere, itemHere;
  {
    LocalDatabase db(data);
    EXPECT_TRUE(db.Opened()) << db.Problem();
    for (const auto& [uid, stored] : db.Contacts())
      if (uid != noItems) uids.push_back(uid);
    db.Edit(uids[0], contact::TITLE, "Local title");
    db.Edit(uids[1], contact::TITLE, "Local title");
    db.Delete(uids[2]);
    db.Edit(uids[6], contact::TITLE, "Local title");
    addedHere = db.AddContact("Hana", "Here");
    itemHere = db.AddItem(uids[0], FileId::Schedule, "Call:   ", "03052024", 10, 0, "Made here");
  }
  auto cards = ServerItems(Server().Url(book), CollectionKind::AddressBook);
  for (const std::string& uid : {uids[3], uids[4], uids[6]}) {
    std::string text = cards.at(uid).data;
    text.insert(text.rfind("END:VCARD"), "NOTE:Server note\r\n");
    EXPECT_TRUE(
        dav_->Put(cards.at(uid).url, CollectionKind::AddressBook, text, cards.at(uid).etag));
  }
  EXPECT_TRUE(dav_->Delete(cards.at(noItems).url, cards.at(noItems).etag));
  EXPECT_TRUE(dav_->Put(Server().Url(book) + "there.vcf", CollectionKind::AddressBook,
                        Card("there-1", "Theo There"), ""));
  EXPECT_TRUE(dav_->Put(Server().Url(calendar) + "there.ics", CollectionKind::Calendar,
                        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VEVENT\r\n"
                        "UID:event-there\r\nDTSTAMP:20240301T000000Z\r\n"
                        "DTSTART:20240306T110000Z\r\nSUMMARY:Made there\r\nCONTACT;ALTREP=\"" +
                            uids[0] + "\":someone\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                        ""));

  // The cut run.
  bool cut = false;
  const auto start = Clock::now();
  const pid_t pid = StartSync(data);
  if (killAfter.count() >= 0) {
    std::this_thread::sleep_for(killAfter);
    int status = 0;
    cut = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (took != nullptr)
    *took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);

  // Completed, then checked.
  const RunResult completed = Sync(data);
  EXPECT_EQ(completed.exitCode, 0) << completed.output;
  const RunResult nothing = Sync(data);
  EXPECT_EQ(nothing.output, "address book: nothing to do\ncalendar: nothing to do\nsynced\n");
  const RunResult checked = RunCommand(BuiltProgram("qvdb") + " check " + Quoted(data));
  EXPECT_EQ(checked.exitCode, 0) << checked.output;

  std::set<std::string> expected(uids.begin(), uids.end());
  expected.erase(uids[2]);
  expected.erase(noItems);
  expected.insert(addedHere);
  expected.insert("there-1");
  cards = ServerItems(Server().Url(book), CollectionKind::AddressBook);
  std::set<std::string> onServer, here, itemsThere, itemsHere;
  for (const auto& [uid, card] : cards) onServer.insert(uid);
  for (const auto& [uid, item] : ServerItems(Server().Url(calendar), CollectionKind::Calendar))
    itemsThere.insert(uid);
  LocalDatabase db(data);
  const auto contacts = db.Contacts();
  for (const auto& [uid, stored] : contacts) here.insert(uid);
  for (const auto& [uid, item] : db.Items()) itemsHere.insert(uid);
  EXPECT_EQ(onServer, expected);
  EXPECT_EQ(here, expected);

  EXPECT_EQ(itemsHere, itemsThere);
  EXPECT_EQ(itemsHere.count(itemHere) + itemsHere.count("event-there"), 2u);
  if (onServer != expected || here != expected) return cut;
  for (const std::string& uid : {uids[0], uids[1], uids[6]}) {
    EXPECT_TRUE(Has(cards.at(uid).data, "TITLE:Local title")) << cards.at(uid).data;
    EXPECT_EQ(contacts.at(uid).contact.title, "Local title");
  }
  for (const std::string& uid : {uids[3], uids[4], uids[6]}) {
    EXPECT_TRUE(Has(cards.at(uid).data, "NOTE:Server note")) << cards.at(uid).data;
    EXPECT_EQ(contacts.at(uid).contact.notes, "Server note");
  }
  return cut;
}

TEST_F(SyncCrashTrials, KilledAtRandomMomentsThenCompleted) {
  const char* given = std::getenv("QV_CRASH_SEED");
  const uint32_t seed = given != nullptr ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10))
                                         : std::random_device{}();
  std::printf("seed %u (QV_CRASH_SEED replays it)\n", seed);
  std::mt19937 random(seed);
  // An uncut trial gives the time a sync of these changes takes.
  std::chrono::microseconds whole{0};
  Trial(0, std::chrono::microseconds(-1), &whole);
  ASSERT_FALSE(HasFailure());
  const int trials = Trials();
  int cut = 0;
  for (int trial = 1; trial <= trials && !HasFailure(); ++trial) {
    std::uniform_int_distribution<long> moment(0, whole.count());
    const std::chrono::microseconds killAfter(moment(random));
    SCOPED_TRACE("trial " + std::to_string(trial) + ", killed after " +
                 std::to_string(killAfter.count()) + " us of " + std::to_string(whole.count()));
    if (Trial(trial, killAfter, nullptr)) ++cut;
  }
  std::printf("%d trials, %d killed before the sync ended\n", trials, cut);
  if (trials >= 10) {
    EXPECT_GE(cut, trials / 2) << "most kills should come in time";
  }
}

}  // namespace
}  // namespace qv::testing
