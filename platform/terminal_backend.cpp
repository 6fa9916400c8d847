// The terminal display backend.  ncursesw draws and restores the terminal;
// input is read straight from standard input and decoded by KeyDecoder, so
// that what each terminal sends is decoded (and tested) in one place.
#include "platform/terminal_backend.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>
#include <wchar.h>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include "platform/cp437.h"
#include "platform/input.h"
#include "platform/key_decoder.h"
#include "platform/line_drawing.h"
#include "platform/process.h"
#include "platform/terminfo.h"

namespace qv::platform {
namespace {

// PC colour numbers (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6)
// differ from the ANSI order (red 1, green 2, yellow 3, blue 4, cyan 6).
constexpr short kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// xterm mouse protocol: mode 1000 reports button presses and releases (and
// the wheel) but no motion; mode 1006 sends them in the SGR form, which has
// no column limit and is what tmux and xterm send when asked.
constexpr char kMouseReportsOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char kMouseReportsOff[] = "\x1b[?1006l\x1b[?1000l";
// Bracketed paste (xterm mode 2004): pasted text comes between markers, so
// that it can be told from typing (see platform/key_decoder.h).
constexpr char kPasteMarkersOn[] = "\x1b[?2004h";
constexpr char kPasteMarkersOff[] = "\x1b[?2004l";

constexpr std::size_t kReadChunk = 4096;

// How PC attributes reach the terminal.
enum class ColourScheme {
  Sixteen,     // bright foregrounds are the bright colours 8..15
  EightBold,   // 8 colours: bright foregrounds are drawn bold
  Monochrome,  // no colours: reverse, bold and underline as on a mono screen
};

uint64_t RealMonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1'000'000;
}

void WriteToTerminal(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; nothing more to do
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

// The user's character type decides how glyphs are written: as UTF-8, or,
// under any other locale (the C locale included), from the terminal's own
// line-drawing set, ASCII and the locale's characters.  Writing UTF-8 bytes
// to a terminal that does not expect them garbles every line.
bool CharacterTypeIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// A glyph as a byte of a terminal that is not UTF-8: ASCII as it is, the
// locale's own character where it has one, "?" for the rest.
chtype NarrowGlyph(uint8_t character) {
  if (character >= 0x20 && character < 0x7F) return character;
  const int narrow = wctob(static_cast<wint_t>(kCp437ToUnicode[character]));
  return narrow != EOF && narrow >= 0xA0 ? static_cast<chtype>(narrow) : '?';
}

// What a signal handler needs to give the terminal back and take it again
// without the program's help (async-signal-safe: fixed buffers, write(2)
// and tcsetattr only).  Filled once the terminal is set up.
struct HandOverState {
  bool ready = false;
  termios shellModes{};    // as the shell left the terminal
  termios programModes{};  // raw, as the program runs
  char leave[256] = {};    // mouse off, attributes off, cursor shown, normal screen
  char enter[256] = {};    // alternate screen, mouse on
};
HandOverState handOver;

void WriteRaw(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void HandOverTerminal(bool leaving) {
  if (!handOver.ready) return;
  if (leaving) {
    WriteRaw(handOver.leave);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &handOver.shellModes);
  } else {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &handOver.programModes);
    WriteRaw(handOver.enter);
  }
}

std::string Capability(const char* name) { return TerminfoString(name); }

void AppendBounded(char* buffer, std::size_t size, const std::string& text) {
  const std::size_t used = std::strlen(buffer);
  if (used + text.size() + 1 > size) return;
  std::memcpy(buffer + used, text.c_str(), text.size() + 1);
}

class TerminalBackend final : public DisplayBackend {
 public:
  ~TerminalBackend() override { Shutdown(); }
  bool Start(std::string* whyNot);
  TextModeInfo ModeInfo() const override { return info_; }
  void Present(const uint8_t* cells, const HardwareCursor& cursor) override;
  void PumpInput(int timeoutMs) override;
  void RingBell() override;
  void Shutdown() override;

 private:
  void ChooseColours();
  short PairNumber(int fg, int bg) const;
  void Style(uint8_t attribute, attr_t* attributes, short* pair) const;
  void DrawCell(int row, int column, uint8_t character, uint8_t attribute);
  bool DrawChangedCells(const uint8_t* cells);
  bool TakeCursorChange(const HardwareCursor& cursor);
  void MoveToCursor();
  void SetCursorVisibility(int visibility);
  bool TooSmall() const { return terminalRows_ < info_.rows || terminalColumns_ < kColumns; }
  void ShowSizeNeeded();
  void FollowResize();
  void ReadInput(uint64_t nowMs, std::vector<InputEvent>& events);
  void LoseTerminal();
  void PrepareHandOver();

  SCREEN* screen_ = nullptr;
  bool hasAlternateScreen_ = false;
  bool utf8_ = true;
  TextModeInfo info_;
  ColourScheme scheme_ = ColourScheme::Monochrome;
  bool pairZeroIsWhiteOnBlack_ = false;
  int terminalRows_ = 0;
  int terminalColumns_ = 0;
  // The cells as last drawn; only cells that differ are drawn again.
  std::vector<uint8_t> shadow_;
  bool shadowValid_ = false;
  HardwareCursor shownCursor_;
  bool cursorValid_ = false;
  int cursorVisibility_ = -1;
  bool sizeMessageShown_ = false;
  // The last frame, redrawn when the terminal is resized between frames.
  const uint8_t* lastCells_ = nullptr;
  HardwareCursor lastCursor_;
  KeyDecoder decoder_;
  bool terminalLost_ = false;
  bool shutDown_ = false;
};

bool TerminalBackend::Start(std::string* whyNot) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *whyNot = "standard input and output must be a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    *whyNot = "the terminal type is unknown: TERM is not set";
    return false;
  }
  // The terminal's description first: a type nobody describes, or one that
  // cannot place the cursor (dumb, a printing terminal), would only garble
  // the screen.
  const TerminalLookup lookup = LoadTerminalDescription(term, STDOUT_FILENO);
  if (lookup != TerminalLookup::Found) {
    *whyNot =
        lookup == TerminalLookup::UnknownType
            ? "unknown terminal type '" + std::string(term) + "'"
            : "no terminal descriptions are installed (terminal type '" + std::string(term) + "')";
    return false;
  }
  const bool placesCursor = !Capability("cup").empty();
  hasAlternateScreen_ = !Capability("smcup").empty();
  ReleaseTerminalDescription();
  if (!placesCursor) {
    *whyNot = "terminal type '" + std::string(term) +
              "' cannot place the cursor; a full-screen terminal is needed";
    return false;
  }
  utf8_ = CharacterTypeIsUtf8();
  tcgetattr(STDIN_FILENO, &handOver.shellModes);
  screen_ = newterm(nullptr, stdout, stdin);
  if (!screen_) {
    *whyNot = "the terminal cannot be started (terminal type '" + std::string(term) + "')";
    return false;
  }
  set_term(screen_);
  // The decoder reads the keys, never ncurses: without this a refresh
  // polls the keyboard every few lines for keys typed ahead, a system call
  // each time, for input that is not its own.
  typeahead(-1);
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);  // 8-bit input (no ISTRIP): UTF-8 arrives whole
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // the decoder reads the key sequences itself
  leaveok(stdscr, FALSE);
  ChooseColours();
  getmaxyx(stdscr, terminalRows_, terminalColumns_);
  info_.rows = static_cast<uint8_t>(terminalRows_ < kMinRows   ? kMinRows
                                    : terminalRows_ > kMaxRows ? kMaxRows
                                                               : terminalRows_);
  info_.columns = kColumns;
  info_.mode = scheme_ == ColourScheme::Monochrome ? 7 : 3;
  info_.attribute = 0x07;
  shadow_.assign(static_cast<std::size_t>(info_.rows) * kColumns * 2, 0);
  // Until it has once been suspended and resumed, ncurses takes itself for
  // a low-level caller and writes its output out at every cursor movement:
  // some fifty writes for a full screen instead of two or three.  Nothing
  // is on the screen yet, so suspending here shows nothing; the refresh
  // below resumes.
  endwin();
  erase();
  refresh();
  WriteToTerminal(kMouseReportsOn);
  WriteToTerminal(kPasteMarkersOn);
  PrepareHandOver();
  return true;
}

void TerminalBackend::PrepareHandOver() {
  tcgetattr(STDIN_FILENO, &handOver.programModes);
  handOver.leave[0] = handOver.enter[0] = 0;
  AppendBounded(handOver.leave, sizeof handOver.leave, kMouseReportsOff);
  AppendBounded(handOver.leave, sizeof handOver.leave, kPasteMarkersOff);
  AppendBounded(handOver.leave, sizeof handOver.leave, Capability("sgr0"));
  AppendBounded(handOver.leave, sizeof handOver.leave, Capability("cnorm"));
  AppendBounded(handOver.leave, sizeof handOver.leave, Capability("rmcup"));
  AppendBounded(handOver.enter, sizeof handOver.enter, Capability("smcup"));
  AppendBounded(handOver.enter, sizeof handOver.enter, kMouseReportsOn);
  AppendBounded(handOver.enter, sizeof handOver.enter, kPasteMarkersOn);
  handOver.ready = true;
  SetTerminalHandOver(HandOverTerminal);
  InstallTerminalSignalHandlers();
}

void TerminalBackend::ChooseColours() {
  scheme_ = ColourScheme::Monochrome;
  if (!has_colors() || start_color() == ERR || COLORS < 8) return;
  const int foregrounds = COLORS >= 16 && COLOR_PAIRS >= 16 * 8 ? 16 : 8;
  if (COLOR_PAIRS < foregrounds * 8) return;
  scheme_ = foregrounds == 16 ? ColourScheme::Sixteen : ColourScheme::EightBold;
  // xterm, screen and the Linux console offer exactly 64 pairs for 8
  // colours: pair 0, which cannot be redefined, then stands for white on
  // black, the commonest attribute.
  pairZeroIsWhiteOnBlack_ = COLOR_PAIRS == foregrounds * 8;
  if (pairZeroIsWhiteOnBlack_) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int fg = 0; fg < foregrounds; ++fg)
    for (int bg = 0; bg < 8; ++bg)
      if (const short pair = PairNumber(fg, bg))
        init_pair(pair, static_cast<short>(kPcToAnsi[fg & 7] + (fg & 8)), kPcToAnsi[bg]);
}

// fg is 0..15 with sixteen colours, 0..7 otherwise; bg is 0..7.
short TerminalBackend::PairNumber(int fg, int bg) const {
  constexpr int kWhiteOnBlack = 7 * 8 + 0;
  const int index = fg * 8 + bg;
  if (!pairZeroIsWhiteOnBlack_) return static_cast<short>(1 + index);
  if (index == kWhiteOnBlack) return 0;
  if (index == 0) return kWhiteOnBlack;  // black on black takes the freed number
  return static_cast<short>(index);
}

// Attribute bits: 0-3 foreground (bit 3 bright), 4-6 background, 7 blink.
void TerminalBackend::Style(uint8_t attribute, attr_t* attributes, short* pair) const {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  *attributes = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  *pair = 0;
  switch (scheme_) {
    case ColourScheme::Sixteen: *pair = PairNumber(fg, bg); break;
    case ColourScheme::EightBold:
      *pair = PairNumber(fg & 7, bg);
      if (fg & 8) *attributes |= A_BOLD;
      break;
    case ColourScheme::Monochrome:
      // The monochrome map has already reduced colours to these forms:
      // 70h reverse, 0Fh bright, 01h underlined, 08h dim.
      if (bg != 0) *attributes |= A_REVERSE;
      if (fg & 8) *attributes |= fg == 8 ? A_DIM : A_BOLD;
      if (fg == 1 && bg == 0) *attributes |= A_UNDERLINE;
      break;
  }
}

void TerminalBackend::DrawCell(int row, int column, uint8_t character, uint8_t attribute) {
  attr_t attributes;
  short pair;
  Style(attribute, &attributes, &pair);
  if (scheme_ == ColourScheme::Monochrome && (attribute & 0x77) == 0)
    character = ' ';  // black on black
  if (!utf8_) {
    const char letter = LineDrawingLetter(character);
    const chtype glyph = letter != 0 ? NCURSES_ACS(letter) : NarrowGlyph(character);
    mvwaddch(stdscr, row, column, glyph | attributes | COLOR_PAIR(pair));
    return;
  }
  wchar_t text[2] = {static_cast<wchar_t>(kCp437ToUnicode[character]), 0};
  cchar_t cell;
  setcchar(&cell, text, attributes, pair, nullptr);
  // The bottom-right cell reports ERR (the cursor cannot advance past it)
  // but is drawn all the same.
  mvwadd_wch(stdscr, row, column, &cell);
}

bool TerminalBackend::DrawChangedCells(const uint8_t* cells) {
  constexpr std::size_t kRowBytes = kColumns * 2;
  bool drew = false;
  for (int row = 0; row < info_.rows; ++row) {
    const uint8_t* source = cells + row * kRowBytes;
    uint8_t* shadow = shadow_.data() + row * kRowBytes;
    if (shadowValid_ && std::memcmp(source, shadow, kRowBytes) == 0) continue;
    for (int column = 0; column < kColumns; ++column) {
      const uint8_t* cell = source + column * 2;
      if (shadowValid_ && cell[0] == shadow[column * 2] && cell[1] == shadow[column * 2 + 1])
        continue;
      DrawCell(row, column, cell[0], cell[1]);
    }
    std::memcpy(shadow, source, kRowBytes);
    drew = true;
  }
  shadowValid_ = true;
  return drew;
}

void TerminalBackend::SetCursorVisibility(int visibility) {
  if (visibility == cursorVisibility_) return;
  // A terminal without the block shape (curs_set(2) fails) shows the normal one.
  if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
  cursorVisibility_ = visibility;
}

// Applies a changed cursor shape; true when shape or place changed.
bool TerminalBackend::TakeCursorChange(const HardwareCursor& cursor) {
  if (cursorValid_ && cursor.startLine == shownCursor_.startLine &&
      cursor.endLine == shownCursor_.endLine && cursor.row == shownCursor_.row &&
      cursor.column == shownCursor_.column)
    return false;
  shownCursor_ = cursor;
  cursorValid_ = true;
  SetCursorVisibility(cursor.Hidden() ? 0 : cursor.Block() ? 2 : 1);
  return true;
}

void TerminalBackend::MoveToCursor() {
  const int row = shownCursor_.row < 1            ? 0
                  : shownCursor_.row > info_.rows ? info_.rows - 1
                                                  : shownCursor_.row - 1;
  const int column = shownCursor_.column < 1          ? 0
                     : shownCursor_.column > kColumns ? kColumns - 1
                                                      : shownCursor_.column - 1;
  wmove(stdscr, row, column);
}

bool LeavesTheSizeMessage(const std::vector<InputEvent>& events) {
  constexpr uint8_t kEsc = 0x1B, kCtrlC = 0x03;
  for (const InputEvent& event : events)
    if (event.kind == InputEvent::Kind::Key &&
        (event.character == kEsc || event.character == kCtrlC))
      return true;
  return false;
}

// Shown instead of the program while the terminal is too small to hold
// its screen, word-wrapped to whatever width there is.
void TerminalBackend::ShowSizeNeeded() {
  const std::string text =
      "Quorvantel needs a terminal of at least " + std::to_string(kColumns) + " x " +
      std::to_string(info_.rows) + "; this one is " + std::to_string(terminalColumns_) + " x " +
      std::to_string(terminalRows_) + ". Please enlarge it, or press Esc to leave.";
  erase();
  SetCursorVisibility(0);
  const int width = terminalColumns_ > 0 ? terminalColumns_ : 1;
  int row = 0;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size() && row < terminalRows_) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      mvwaddnstr(stdscr, row++, 0, line.c_str(), width);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty() && row < terminalRows_) mvwaddnstr(stdscr, row, 0, line.c_str(), width);
  refresh();
  sizeMessageShown_ = true;
  shadowValid_ = false;
  cursorValid_ = false;
}

void TerminalBackend::Present(const uint8_t* cells, const HardwareCursor& cursor) {
  if (shutDown_) return;
  lastCells_ = cells;
  lastCursor_ = cursor;
  if (TakeResizeRequest()) FollowResize();
  if (TooSmall()) {
    if (!sizeMessageShown_) ShowSizeNeeded();
    return;
  }
  if (sizeMessageShown_) {
    sizeMessageShown_ = false;
    erase();
  }
  const bool drew = DrawChangedCells(cells);
  const bool cursorChanged = TakeCursorChange(cursor);
  if (!drew && !cursorChanged) return;  // the usual case while a program waits
  MoveToCursor();                       // after drawing, which moves ncurses' cursor
  refresh();
}

// SIGWINCH: learn the new size and draw everything again.
void TerminalBackend::FollowResize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resize_term(size.ws_row, size.ws_col);
  getmaxyx(stdscr, terminalRows_, terminalColumns_);
  clearok(curscr, TRUE);
  erase();
  shadowValid_ = false;
  cursorValid_ = false;
  sizeMessageShown_ = false;
}

void TerminalBackend::LoseTerminal() {
  terminalLost_ = true;
  RequestTermination();
}

namespace {

// Ctrl-Z typed (raw mode delivers it as a byte, not as the signal): the
// program stops as any terminal program would.  No field of the program
// takes a typed control character (they are editing keys there), so it is
// never text; a pasted one never arrives as a key.
bool IsCtrlZ(const InputEvent& event) {
  constexpr uint8_t kCtrlZ = 0x1A;
  return event.kind == InputEvent::Kind::Key && event.character == kCtrlZ && !event.pasted;
}

}  // namespace

void TerminalBackend::ReadInput(uint64_t nowMs, std::vector<InputEvent>& events) {
  uint8_t bytes[kReadChunk];
  const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.Feed(bytes, static_cast<std::size_t>(n), nowMs, events);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    LoseTerminal();  // end of input, EIO after a hang-up, EBADF
  }
}

void TerminalBackend::PumpInput(int timeoutMs) {
  const uint64_t deadline =
      RealMonotonicMs() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (TerminationRequested()) return;
    if (!shutDown_ && TakeResizeRequest()) {
      FollowResize();
      if (lastCells_) Present(lastCells_, lastCursor_);
    }
    uint64_t now = RealMonotonicMs();
    int wait = now < deadline ? static_cast<int>(deadline - now) : 0;
    const int expiry = decoder_.MsUntilExpiry(now);
    if (expiry >= 0 && expiry < wait) wait = expiry;
    if (terminalLost_) {
      poll(nullptr, 0, wait);  // nothing to read any more; never spin
      return;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;  // a signal: resize or termination
      LoseTerminal();
      return;
    }
    now = RealMonotonicMs();
    std::vector<InputEvent> events;
    if (ready > 0) {
      if (input.revents & POLLIN)
        ReadInput(now, events);
      else
        LoseTerminal();  // POLLHUP, POLLERR or POLLNVAL without data
    }
    decoder_.Expire(now, events);
    // Keys typed while the screen cannot be shown would act unseen; only
    // Esc and Ctrl-C there are taken, as the wish to leave.
    if (!TooSmall())
      for (const InputEvent& event : events) {
        if (IsCtrlZ(event))
          SuspendAsJobControl();
        else
          PushInput(event);
      }
    else if (LeavesTheSizeMessage(events))
      RequestTermination();
    if (!events.empty() || terminalLost_ || now >= deadline) return;
  }
}

void TerminalBackend::RingBell() {
  if (shutDown_ || terminalLost_) return;
  beep();
}

void TerminalBackend::Shutdown() {
  if (shutDown_ || !screen_) return;
  shutDown_ = true;
  handOver.ready = false;
  SetTerminalHandOver(nullptr);
  if (!terminalLost_) {
    WriteToTerminal(kMouseReportsOff);
    WriteToTerminal(kPasteMarkersOff);
    // Without an alternate screen (vt100, the Linux console) the program's
    // screen would stay behind under the shell's prompt.
    if (!hasAlternateScreen_) {
      attrset(A_NORMAL);
      bkgdset(' ');
      clear();
      refresh();
    }
  }
  curs_set(1);
  endwin();  // leaves the alternate screen and restores the terminal modes
  delscreen(screen_);
  screen_ = nullptr;
}

}  // namespace

std::unique_ptr<DisplayBackend> MakeTerminalBackend(std::string* whyNot) {
  auto backend = std::make_unique<TerminalBackend>();
  std::string reason;
  if (!backend->Start(&reason)) {
    if (whyNot) *whyNot = reason;
    return nullptr;
  }
  return backend;
}

}  // namespace qv::platform
