// Drives a program in a real terminal: a detached tmux session on a private
// server (tmux -L), so tests never touch a user's tmux.  The program runs
// under a small wrapper that records its pid, its exit status and the
// terminal's modes after it ended (stty -a), then keeps the pane open so
// that the screen and the pane flags can still be read.
//
//   TmuxSession tmux;
//   ASSERT_TRUE(tmux.Start({QV_BUILD_DIR "/keyview"}));
//   ASSERT_TRUE(tmux.WaitForText("Press Esc twice"));
//   tmux.SendKey("S-F1");            // tmux key names: S-F1 C-Left M-x BTab C-j
//   tmux.SendText("é");              // literal UTF-8
//   tmux.Cells()[row][column]        // glyph and colours of one cell (0-based)
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::testing {

// One cell of the pane as capture-pane -e reports it.  Colours are terminal
// colour numbers: 0..7 normal, 8..15 bright, 16..255 the 256-colour cube;
// -1 is the terminal's default colour.
struct PaneCell {
  std::string glyph = " ";  // UTF-8
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

// Parses capture-pane -p -e output into rows of cells.  The colour state
// carries over from one line to the next, as tmux writes it.
std::vector<std::vector<PaneCell>> ParseCapturedCells(const std::string& captured);

// The instant the programs' test clock starts at in every session, unless the
// session's environment names another (QV_TEST_CLOCK=...): a Saturday, on a
// day of one digit.
inline constexpr char kDefaultTestClock[] = "2027-01-02 10:30:00";

struct SessionOptions {
  int columns = 80;
  int rows = 25;
  std::string workingDirectory;          // "" keeps the test's
  std::vector<std::string> environment;  // extra NAME=value entries (LC_ALL=C.UTF-8 unless given)
  // The test will close the pane, which hangs the terminal up: the program
  // then runs without the sanitizers' leak check at its exit.  A hang-up
  // brings SIGHUP and then SIGCONT, and a SIGCONT that lands while the leak
  // checker holds the exiting process stopped leaves the checker waiting for
  // ever, with the program spinning on a core long after the test.
  bool paneClosedLater = false;
};

class TmuxSession {
 public:
  // tmux is installed and runs.
  static bool Available();
  // TERM inside the session: tmux-256color, or screen-256color where the
  // former has no terminfo entry.
  static std::string TerminalType();

  TmuxSession();
  ~TmuxSession();  // kills the private server and removes the work folder
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts the command (program path and arguments) in a new session.
  bool Start(const std::vector<std::string>& command, const SessionOptions& options = {});

  bool SendKey(const std::string& keyName);
  bool SendKeys(const std::vector<std::string>& keyNames);
  bool SendText(const std::string& utf8);
  // Pastes the text as a terminal does: between bracketed-paste markers
  // when the program has asked for them.
  bool PasteText(const std::string& utf8);

  // The visible screen, one line per row, trailing blanks removed.
  std::vector<std::string> Lines();
  std::string Screen();  // Lines() joined with newlines
  // The visible screen with colours; rows and columns 0-based.
  std::vector<std::vector<PaneCell>> Cells();

  // Polls until the condition holds; false after timeoutMs.
  static bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
  bool WaitForText(const std::string& text, int timeoutMs = kDefaultTimeoutMs);

  bool Resize(int columns, int rows);
  // A tmux format evaluated for the pane, for example "#{alternate_on}".
  std::string Format(const std::string& format);
  std::string PaneTty();
  // Runs any other tmux command on this session's server; its output.
  std::optional<std::string> Tmux(const std::vector<std::string>& arguments);

  // The started program itself (not the wrapper); 0 until it has started.
  pid_t ProgramPid(int timeoutMs = kDefaultTimeoutMs);
  bool Signal(int signalNumber);
  // Waits for the program to end; its exit status (128 + n for signal n).
  std::optional<int> WaitForExit(int timeoutMs = kDefaultTimeoutMs);
  // stty -a of the pane's terminal now, and as it was right after the
  // program ended.
  std::string TerminalModes();
  std::string TerminalModesAfterExit();
  // Closes the pane, as when a terminal window is closed.
  bool ClosePane();
  // The process has ended (gone or a zombie).
  static bool ProcessGone(pid_t pid);
  // Kills the pane's program, if it still runs, with its process group.
  void KillProgramOutright();

  static constexpr int kDefaultTimeoutMs = 5000;

 private:
  std::vector<std::string> Base() const;
  std::string ReadWorkFile(const std::string& name) const;

  std::string socket_;
  std::string workDirectory_;
  std::string target_ = "qv";
  bool started_ = false;
};

}  // namespace qv::testing
