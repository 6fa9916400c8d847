// The whole program started again and again on one data directory, each run
// in a child process as its command line would start it: mixed working
// sessions of keys (adds and copies, calls deleted to the history, notes on
// screens 1, 5 and 6, edits, deletes, steps through the contacts and
// screens), each ended by the quit or by dying on the spot, and after each a
// start that must open on the first contact in company order and step with
// Down and Up.
//
// QV_RESTART_SEED and QV_RESTART_RUNS pick other and more sessions to explore.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/record_state.h"
#include "app/startup_files.h"
#include "console/keyboard.h"
#include "engine/checker.h"
#include "engine/transaction.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/process.h"
#include "entry/screen_edit.h"
#include "screen/window.h"
#include "tests/app/headless_program.h"
#include "tests/app/key_script.h"
#include "app/screen_state.h"
#include "tests/records/test_files.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

// Screen k from the Screens pull-down, which is closed again.
Script ToScreen(int k) { return {Key('s'), Key(static_cast<uint8_t>('0' + k)), Key(key::Esc)}; }

// Presses a key while the condition holds (a box that may or may not have
// opened), a few times over: a box may throw away what comes in its first
// moments.  Each idle step lets the program take the key.
Script KeyWhile(std::function<bool()> condition, uint8_t code) {
  Script steps;
  for (int attempt = 0; attempt < 4; ++attempt) {
    steps.push_back(Idle());
    steps.push_back(Check([condition, code] {
      if (condition()) platform::PushInput(platform::InputEvent::Key(code, 0));
    }));
  }
  return steps;
}

// Types the keys at once when the condition holds, else nothing.
Script KeysIf(std::function<bool()> condition, Script keys) {
  return {Idle(), Check([condition, keys] {
            if (!condition()) return;
            for (const Step& step : keys) platform::PushInput(step.event);
          }),
          Idle()};
}

// The top window's title holds the text.
std::function<bool()> OnTop(const std::string& title) {
  return [title] {
    const Window* top = TopWindow();
    return top != nullptr && std::string(top->title).find(title) != std::string::npos;
  };
}

bool Editing() { return ScreenEdit().active; }

int EnvironmentNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

// The program on data directory `root`/d, run in a child until the script
// ends it; the child's exit status.  A script that runs out is status 3.
int RunProgramOnce(const fs::path& root, Script steps) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    PrepareCommandLine(root / "d", root / "config", root, 2026, 12, 22, 9, 30);
    platform::SetStarvedInputHook(FeedScript);
    Feed(std::move(steps) + Check([] {
           std::fprintf(stderr, "the script ran out:\n%s\n", platform::RenderText().c_str());
           _exit(3);
         }));
    RunProgram();
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The companies of the contacts in key 1 order, read from the index file.
std::vector<std::string> CompaniesInOrder(const fs::path& data) {
  std::vector<std::string> companies;
  for (const auto& [reference, key] :
       CheckIndexFileAt((data / "LS1.K1").c_str(), 40, true).entries) {
    std::string company = key.substr(0, 30);
    while (!company.empty() && company.back() == ' ') company.pop_back();
    companies.push_back(company);
  }
  return companies;
}

// The same as the next start finds them: with what the journal holds
// completed, on a copy, so that the start still finds the journal as the
// session left it (a commit's bytes may wait in memory for a while, and a
// session that died leaves them in the journal alone).
std::vector<std::string> CompaniesAfterRecovery(const fs::path& data) {
  const fs::path copy = data.string() + ".recovered";
  fs::remove_all(copy);
  fs::copy(data, copy, fs::copy_options::recursive);
  const pid_t pid = fork();
  if (pid == 0) _exit(RecoverJournal(copy.c_str()).outcome == RecoveryOutcome::Refused ? 1 : 0);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "recovery of " << copy;
  std::vector<std::string> companies = CompaniesInOrder(copy);
  fs::remove_all(copy);
  return companies;
}

// "Company: ..." of screen 1 as shown, "?" when it is not on the screen.
std::string ShownCompany() {
  const std::string text = platform::RenderText();
  const std::size_t at = text.find("Company: ");
  if (at == std::string::npos) return "?";
  std::string company = text.substr(at + 9, 30);
  while (!company.empty() && company.back() == ' ') company.pop_back();
  return company;
}

constexpr const char* kWords[] = {"Acme",  "Beta",  "Gamma", "Delta", "Omega", "Zeta",
                                  "Alpha", "Kappa", "Sigma", "Tau",   "Eta",   "Iota"};

class Session {
 public:
  Session(unsigned seed, int contacts) : random_(seed), contacts_(contacts) {}

  // Every operation ends on the bar of screen 1; a script out of step with
  // the program ends the run with status 4 and the screen it left.
  Script Operations(int count) {
    Script steps;
    for (int i = 0; i < count; ++i) {
      steps = steps + Operation();
      steps.push_back(Check([i] {
        if (CurrentScreen == 1 && ApplicationMenus().Current() != nullptr &&
            ApplicationMenus().Current()->Horizontal())
          return;
        std::fprintf(stderr, "after operation %d:\n%s\n", i, platform::RenderText().c_str());
        _exit(4);
      }));
    }
    return steps;
  }
  // One session in three ends by dying on the spot.
  bool Dies() { return Pick(3) == 0; }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  std::string Company() { return std::string(kWords[Pick(12)]) + " " + std::to_string(Pick(1000)); }

  Script Operation() {
    const int op = Pick(13);
    if (op <= 2 || contacts_ == 0) {
      ++contacts_;
      return Script{Key(key::Ins)} + Typed(Company()) + Key(key::Enter) + Typed("Ann") +
             Key(key::Enter) + Key(key::Enter) + Typed("Brown") + Key(key::F10);
    }
    switch (op) {
      case 3: {
        // A call on screen 3 at some minute, mostly deleted to the history
        // again; a refused duplicate gives the add up.
        Script steps = ToScreen(3) + Key(key::Ins) + Typed("Call:") + Key(key::Enter) +
                       Key(key::Esc) + Typed("12221995") + Key(key::Enter) + Key(key::Enter) +
                       Key(key::Enter) + Typed(std::to_string(Pick(10))) + Key(key::F10) +
                       Typed("Ring " + std::to_string(Pick(10000))) + Key(key::F10);
        steps = steps + KeyWhile(OnTop("ERROR"), ' ') + KeyWhile(Editing, key::Esc);
        if (Pick(4) > 0)
          steps = steps + Key(key::Del) + Key('Y') + Key(key::Down) + Key(key::Enter);
        return steps + ToScreen(1);
      }
      case 4:
        return Script{Key(key::F3)} + Typed("Note " + std::to_string(Pick(10000))) + Key(key::F10);
      case 5:
        return Script{Key('r'), Key('e'), Key(key::F5)} + Typed(Company()) + Key(key::F10) +
               Key(key::Esc);
      case 7: return ToScreen(2 + Pick(6)) + ToScreen(1);
      case 11: {
        // Screen 5 or 6: a record of the contact when it has none, then
        // notes there.
        const int screen = 5 + Pick(2);
        return ToScreen(screen) +
               KeysIf([screen] { return !File(screen).recordPresent; },
                      Script{Key(key::Ins)} + Typed("About") + Key(key::F10)) +
               KeyWhile(Editing, key::Esc) +
               KeysIf([screen] { return File(screen).recordPresent; },
                      Script{Key(key::F3)} + Typed("Page " + std::to_string(Pick(1000))) +
                          Key(key::F10)) +
               ToScreen(1);
      }
      case 12: ++contacts_; return {Key('r'), Key('c'), Key(key::F10), Key(key::Esc)};
      case 8:
        if (contacts_ < 2) return {Idle()};
        --contacts_;
        return {Key(key::Del), Key('Y')};
      default: {  // steps through the contacts, a long run now and then
        Script steps;
        for (int k = Pick(op == 9 ? 60 : 5); k >= 0; --k)
          steps = steps + Key(Pick(3) ? key::Down : key::Up);
        return steps;
      }
    }
  }

  std::mt19937 random_;
  int contacts_;
};

// The next start: the first contact shows, Down shows the second, Up the
// first again.  Exit status 10, 11 or 12 names the step that failed.
Script FirstContactThenDownAndUp(const std::vector<std::string>& order) {
  const std::string first = order.empty() ? "" : order[0];
  const std::string second = order.size() > 1 ? order[1] : first;
  const auto expect = [](const std::string& company, int failure) {
    return Check([company, failure] {
      if (ShownCompany() != company) {
        std::fprintf(stderr, "shown \"%s\", expected \"%s\"\n", ShownCompany().c_str(),
                     company.c_str());
        _exit(failure);
      }
    });
  };
  return KeyWhile(OnTop("RECOVERED"), key::Esc) + expect(first, 10) + Key(key::Down) +
         expect(second, 11) + Key(key::Up) + expect(first, 12) + Key(key::AltX) + Key('Y') +
         Key(key::Enter);
}

TEST(Restarts, AfterMixedSessionsEndedByQuitOrDeathTheFirstContactShowsAndTheArrowsStep) {
  const int firstSeed = EnvironmentNumber("QV_RESTART_SEED", 1);
  const int runs = EnvironmentNumber("QV_RESTART_RUNS", 3);
  const fs::path root = fs::temp_directory_path() / ("qv-restarts-" + std::to_string(::getpid()));
  // Removed however the test ends (a child leaves through exit, never here).
  struct RemovedAtEnd {
    fs::path path;
    ~RemovedAtEnd() { fs::remove_all(path); }
  } removed{root};
  for (int seed = firstSeed; seed < firstSeed + runs; ++seed) {
    fs::remove_all(root);
    fs::create_directories(root / "d");
    fs::create_directories(root / "config");
    for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"})
      fs::copy_file(fs::path(QV_BUILD_DIR) / name, root / "d" / name);
    int contacts = 0;
    for (int run = 0; run < 3; ++run) {
      Session session(static_cast<unsigned>(seed * 10 + run), contacts);
      const bool dies = session.Dies();
      const Script ending = dies ? Script{Check([] { _exit(0); })}
                                 : Script{Key(key::AltX), Key('Y'), Key(key::Enter)};
      // The first start names where it made the database, until a key.
      const Script steps = KeyWhile(OnTop(kNewDatabaseTitle), key::Esc) + session.Operations(60);
      ASSERT_EQ(RunProgramOnce(root, steps + ending), 0) << "seed " << seed << ", session " << run;
      const std::vector<std::string> order = CompaniesAfterRecovery(root / "d");
      contacts = static_cast<int>(order.size());
      EXPECT_EQ(RunProgramOnce(root, FirstContactThenDownAndUp(order)), 0)
          << "seed " << seed << ", the start after session " << run << " ("
          << (dies ? "died" : "quit") << ")";
    }
  }
}

}  // namespace
}  // namespace qv::testing
