// The terminal display backend.  Everything it sends comes from the
// terminal's description, read through ncursesw's terminfo layer: the
// alternate screen and the modes it takes and gives back, and the frames,
// written by FrameWriter, one write per frame.  It keeps no screen of
// ncurses' (the frames are its own).  Input is read straight from standard
// input and decoded by KeyDecoder, so that what each terminal sends is
// decoded (and tested) in one place.
#include "platform/terminal_backend.h"

#include <cctype>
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

#include "platform/cp437.h"
#include "platform/frame_writer.h"
#include "platform/input.h"
#include "platform/key_decoder.h"
#include "platform/line_drawing.h"
#include "platform/process.h"
#include "platform/terminfo.h"

namespace qv::platform {
namespace {

// PC colour numbers (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6)
// differ from the ANSI order (red 1, green 2, yellow 3, blue 4, cyan 6).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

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

void WriteToTerminal(const char* text, std::size_t left) {
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; nothing more to do
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}
void WriteToTerminal(const char* text) { WriteToTerminal(text, std::strlen(text)); }
void WriteToTerminal(const std::string& text) { WriteToTerminal(text.data(), text.size()); }

// The user's character type decides how glyphs are written: as UTF-8, or,
// under any other locale (the C locale included), from the terminal's own
// line-drawing set, ASCII and the locale's characters.  Writing UTF-8 bytes
// to a terminal that does not expect them garbles every line.  A locale
// the environment names as UTF-8 is taken as it is named; only another
// one is loaded, for its characters.
bool CharacterTypeIsUtf8() {
  const char* named = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) {
      named = value;
      break;
    }
  if (named) {
    std::string codeset = std::strchr(named, '.') ? std::strchr(named, '.') + 1 : "";
    codeset = codeset.substr(0, codeset.find('@'));
    for (char& c : codeset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (codeset == "utf-8" || codeset == "utf8") return true;
  }
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// A glyph as a byte of a terminal that is not UTF-8: ASCII as it is, the
// locale's own character where it has one, "?" for the rest.
char NarrowGlyph(uint8_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<char>(character);
  const int narrow = wctob(static_cast<wint_t>(kCp437ToUnicode[character]));
  return narrow != EOF && narrow >= 0xA0 ? static_cast<char>(narrow) : '?';
}

// Where acsc pairs letter with the terminal's byte (the letter's place),
// npos when it does not.
std::size_t FindLineDrawingLetter(const std::string& pairs, char letter) {
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
    if (pairs[i] == letter) return i;
  return std::string::npos;
}

// What a line-drawing letter stands for on a terminal that has no such
// character in its set (acsc): the ASCII that terminals have always used.
char LineDrawingFallback(char letter) {
  switch (letter) {
    case '+': return '>';
    case ',': return '<';
    case '-': return '^';
    case '.': return 'v';
    case '0':
    case 'g':
    case 'h':
    case 'i': return '#';
    case 'a': return ':';
    case 'f': return '\'';
    case 'o':
    case 'p':
    case 'q':
    case 'r': return '-';
    case 's': return '_';
    case 'x': return '|';
    case '~': return 'o';
    default: return '+';
  }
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

// The sequences of one PC attribute under a colour scheme, from the
// terminal's description.
// The description's sequences for attributes, each looked up once.
struct Palette {
  std::string reset, blink, bold, reverse, dim, underline;
  std::string foreground[16], background[8];
};

Palette PaletteOf(ColourScheme scheme) {
  Palette p;
  p.reset = Capability("sgr0");
  p.blink = Capability("blink");
  p.bold = Capability("bold");
  p.reverse = Capability("rev");
  p.dim = Capability("dim");
  p.underline = Capability("smul");
  if (scheme == ColourScheme::Monochrome) return p;
  // setaf takes ANSI colour numbers; the older setf takes the PC's own.
  const std::string setaf = Capability("setaf"), setab = Capability("setab");
  const std::string setf = Capability("setf"), setb = Capability("setb");
  const int foregrounds = scheme == ColourScheme::Sixteen ? 16 : 8;
  for (int pc = 0; pc < foregrounds; ++pc)
    p.foreground[pc] = !setaf.empty() ? TerminfoWithParameters(setaf, kPcToAnsi[pc & 7] + (pc & 8))
                                      : TerminfoWithParameters(setf, pc);
  for (int pc = 0; pc < 8; ++pc)
    p.background[pc] = !setab.empty() ? TerminfoWithParameters(setab, kPcToAnsi[pc])
                                      : TerminfoWithParameters(setb, pc);
  return p;
}

// Every attribute's sequences under a colour scheme, each distinct text
// put in the list once.
void AddAttributes(ColourScheme scheme, const Palette& p, TerminalVocabulary& v) {
  const auto add = [&v](const std::string& text) {
    for (std::size_t i = 0; i < v.sequences.size(); ++i)
      if (v.sequences[i] == text) return static_cast<uint16_t>(i);
    v.sequences.push_back(text);
    return static_cast<uint16_t>(v.sequences.size() - 1);
  };
  uint16_t foregrounds[16], backgrounds[8];
  for (int i = 0; i < 16; ++i) foregrounds[i] = add(p.foreground[i]);
  for (int i = 0; i < 8; ++i) backgrounds[i] = add(p.background[i]);
  // Modes by blink (bit 0), bold (bit 1), reverse (bit 2), dim (bit 3) and
  // underline (bit 4), as the attributes ask for them.
  uint16_t modes[32];
  for (int m = 0; m < 32; ++m)
    modes[m] =
        add(p.reset + ((m & 1) ? p.blink : "") + ((m & 2) ? p.bold : "") +
            ((m & 4) ? p.reverse : "") + ((m & 8) ? p.dim : "") + ((m & 16) ? p.underline : ""));
  for (int a = 0; a < 256; ++a) {
    const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    int m = (a & 0x80) ? 1 : 0;
    AttributeSequences& s = v.attributes[a];
    switch (scheme) {
      case ColourScheme::Sixteen:
        s.foreground = foregrounds[fg];
        s.background = backgrounds[bg];
        break;
      case ColourScheme::EightBold:
        if (fg & 8) m |= 2;
        s.foreground = foregrounds[fg & 7];
        s.background = backgrounds[bg];
        break;
      case ColourScheme::Monochrome:
        // The monochrome map has already reduced colours to these forms:
        // 70h reverse, 0Fh bright, 01h underlined, 08h dim.
        if (bg != 0) m |= 4;
        if (fg & 8) m |= fg == 8 ? 8 : 2;
        if (fg == 1 && bg == 0) m |= 16;
        s.foreground = s.background = add("");
        break;
    }
    s.modes = modes[m];
  }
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
  TerminalVocabulary Vocabulary() const;
  bool TooSmall() const { return terminalRows_ < info_.rows || terminalColumns_ < kColumns; }
  void ShowSizeNeeded();
  void FollowResize();
  void ReadTerminalSize();
  void ReadInput(uint64_t nowMs, std::vector<InputEvent>& events);
  void LoseTerminal();
  void PrepareHandOver();

  bool started_ = false;
  bool hasAlternateScreen_ = false;
  bool utf8_ = true;
  TextModeInfo info_;
  ColourScheme scheme_ = ColourScheme::Monochrome;
  int terminalRows_ = 0;
  int terminalColumns_ = 0;
  // Scrolls when its bottom-right cell is written (auto margins without
  // the wrap glitch of xterm and the VT100).
  bool scrollsAtLastCell_ = false;
  std::unique_ptr<FrameWriter> writer_;
  std::string frame_;  // the bytes of one frame, kept to reuse its storage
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
  if (!placesCursor) {
    ReleaseTerminalDescription();
    *whyNot = "terminal type '" + std::string(term) +
              "' cannot place the cursor; a full-screen terminal is needed";
    return false;
  }
  utf8_ = CharacterTypeIsUtf8();
  tcgetattr(STDIN_FILENO, &handOver.shellModes);
  // Raw keys: no line editing, echo or signals from the keyboard, no flow
  // control, eight bits (UTF-8 arrives whole), a read returns each byte;
  // output as it is written.
  termios modes = handOver.shellModes;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | BRKINT | PARMRK | ICRNL | INLCR | IGNCR |
                                          ISTRIP | INPCK);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) != 0) {
    ReleaseTerminalDescription();
    *whyNot = "the terminal cannot be started (terminal type '" + std::string(term) + "')";
    return false;
  }
  started_ = true;
  ChooseColours();
  ReadTerminalSize();
  info_.rows = static_cast<uint8_t>(terminalRows_ < kMinRows   ? kMinRows
                                    : terminalRows_ > kMaxRows ? kMaxRows
                                                               : terminalRows_);
  info_.columns = kColumns;
  info_.mode = scheme_ == ColourScheme::Monochrome ? 7 : 3;
  info_.attribute = 0x07;
  scrollsAtLastCell_ = TerminfoFlag("am") && !TerminfoFlag("xenl");
  writer_ = std::make_unique<FrameWriter>(Vocabulary());
  // The alternate screen, the line-drawing set made usable, the cursor
  // keys in their normal mode (the decoder reads either), eight-bit input
  // where the terminal asks to be told; the first frame clears the screen.
  WriteToTerminal(Capability("smcup") + Capability("enacs") + Capability("rmkx") +
                  Capability("smm"));
  WriteToTerminal(kMouseReportsOn);
  WriteToTerminal(kPasteMarkersOn);
  PrepareHandOver();
  return true;
}

// The size the kernel knows for the terminal; else the environment's
// LINES and COLUMNS, else the description's.
void TerminalBackend::ReadTerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminalRows_ = size.ws_row;
    terminalColumns_ = size.ws_col;
    return;
  }
  const auto number = [](const char* variable, const char* capability) {
    const char* value = std::getenv(variable);
    const int given = value ? std::atoi(value) : 0;
    return given > 0 ? given : TerminfoNumber(capability);
  };
  terminalRows_ = number("LINES", "lines");
  terminalColumns_ = number("COLUMNS", "cols");
}

void TerminalBackend::PrepareHandOver() {
  tcgetattr(STDIN_FILENO, &handOver.programModes);
  handOver.leave[0] = handOver.enter[0] = 0;
  AppendBounded(handOver.leave, sizeof handOver.leave, kMouseReportsOff);
  AppendBounded(handOver.leave, sizeof handOver.leave, kPasteMarkersOff);
  AppendBounded(handOver.leave, sizeof handOver.leave, Capability("sgr0"));
  AppendBounded(handOver.leave, sizeof handOver.leave, Capability("cnorm"));
  AppendBounded(handOver.leave, sizeof handOver.leave, Capability("rmcup"));
  AppendBounded(handOver.leave, sizeof handOver.leave, Capability("rmm"));
  AppendBounded(handOver.enter, sizeof handOver.enter, Capability("smcup"));
  AppendBounded(handOver.enter, sizeof handOver.enter, Capability("enacs"));
  AppendBounded(handOver.enter, sizeof handOver.enter, Capability("smm"));
  AppendBounded(handOver.enter, sizeof handOver.enter, kMouseReportsOn);
  AppendBounded(handOver.enter, sizeof handOver.enter, kPasteMarkersOn);
  handOver.ready = true;
  SetTerminalHandOver(HandOverTerminal);
  InstallTerminalSignalHandlers();
}

// Colours straight from the description's sequences: the number of
// colour pairs ncurses could hold does not matter.
void TerminalBackend::ChooseColours() {
  const int colours = TerminfoNumber("colors");
  const bool sequences = !Capability("setaf").empty() || !Capability("setf").empty();
  if (colours < 8 || !sequences)
    scheme_ = ColourScheme::Monochrome;
  else
    scheme_ = colours >= 16 ? ColourScheme::Sixteen : ColourScheme::EightBold;
}

TerminalVocabulary TerminalBackend::Vocabulary() const {
  TerminalVocabulary v;
  v.clearScreen = Capability("clear");
  v.resetAttributes = Capability("sgr0");
  const std::string cup = Capability("cup");
  const bool ansi = TerminfoWithParameters(cup, 0, 0) == "\x1b[1;1H" &&
                    TerminfoWithParameters(cup, 24, 79) == "\x1b[25;80H" &&
                    TerminfoWithParameters(cup, 9, 9) == "\x1b[10;10H";
  if (!ansi)
    v.address = [cup](int row, int column) { return TerminfoWithParameters(cup, row, column); };
  AddAttributes(scheme_, PaletteOf(scheme_), v);
  const std::string lineDrawingSet = Capability("acsc");
  const bool hasLineDrawing = !Capability("smacs").empty();
  for (int c = 0; c < 256; ++c) {
    const uint8_t character = static_cast<uint8_t>(c);
    if (utf8_) {
      AppendUtf8(v.glyphs[c], c == 0 ? U' ' : kCp437ToUnicode[character]);
      continue;
    }
    const char letter = LineDrawingLetter(character);
    if (letter == 0) {
      v.glyphs[c] = std::string(1, NarrowGlyph(character));
      continue;
    }
    // acsc pairs each letter of the set with the terminal's own byte for it.
    const std::size_t at = FindLineDrawingLetter(lineDrawingSet, letter);
    v.glyphs[c] = std::string(
        1, at != std::string::npos ? lineDrawingSet[at + 1] : LineDrawingFallback(letter));
    v.fromLineDrawingSet[c] = at != std::string::npos && hasLineDrawing;
  }
  v.lineDrawingOn = Capability("smacs");
  v.lineDrawingOff = Capability("rmacs");
  v.blankInvisibleCells = scheme_ == ColourScheme::Monochrome;
  v.movesKeepAttributes = TerminfoFlag("msgr");
  v.cursorHidden = Capability("civis");
  v.cursorNormal = Capability("cnorm");
  v.cursorBlock = Capability("cvvis");
  const std::string region = Capability("csr");
  if (!region.empty())
    v.scrollRegion = [region](int top, int bottom) {
      return TerminfoWithParameters(region, top, bottom);
    };
  v.scrollUp = Capability("ind");
  v.scrollDown = Capability("ri");
  return v;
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
  std::string out = Capability("sgr0") + Capability("clear") + Capability("civis");
  const int width = terminalColumns_ > 0 ? terminalColumns_ : 1;
  int row = 0;
  std::string line;
  std::size_t pos = 0;
  const auto put = [&](int at) {
    out += TerminfoWithParameters(Capability("cup"), at, 0);
    out += line.substr(0, static_cast<std::size_t>(width));
  };
  while (pos < text.size() && row < terminalRows_) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      put(row++);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty() && row < terminalRows_) put(row);
  WriteToTerminal(out);
  sizeMessageShown_ = true;
  writer_->Invalidate();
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
  sizeMessageShown_ = false;
  writer_->SetLastCellWritable(
      !(scrollsAtLastCell_ && terminalRows_ == info_.rows && terminalColumns_ == kColumns));
  frame_.clear();
  writer_->Write(cells, info_.rows, cursor, frame_);
  if (!frame_.empty()) WriteToTerminal(frame_);  // empty: the usual case while a program waits
}

// SIGWINCH: learn the new size and draw everything again.
void TerminalBackend::FollowResize() {
  ReadTerminalSize();
  writer_->Invalidate();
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
  const bool unlimited = timeoutMs < 0;
  const uint64_t deadline =
      RealMonotonicMs() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (TerminationRequested()) return;
    if (!shutDown_ && TakeResizeRequest()) {
      FollowResize();
      if (lastCells_) Present(lastCells_, lastCursor_);
    }
    uint64_t now = RealMonotonicMs();
    int wait = unlimited ? -1 : now < deadline ? static_cast<int>(deadline - now) : 0;
    const int expiry = decoder_.MsUntilExpiry(now);
    if (expiry >= 0 && (wait < 0 || expiry < wait)) wait = expiry;
    if (terminalLost_) {
      poll(nullptr, 0, wait < 0 ? 0 : wait);  // nothing to read any more; never spin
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
    if (!events.empty() || terminalLost_ || (!unlimited && now >= deadline)) return;
  }
}

void TerminalBackend::RingBell() {
  if (shutDown_ || terminalLost_) return;
  const std::string bell = Capability("bel");
  WriteToTerminal(bell.empty() ? std::string("\a") : bell);
}

void TerminalBackend::Shutdown() {
  if (shutDown_ || !started_) return;
  shutDown_ = true;
  handOver.ready = false;
  SetTerminalHandOver(nullptr);
  if (!terminalLost_) {
    std::string out = kMouseReportsOff;
    out += kPasteMarkersOff;
    out += Capability("rmacs") + Capability("sgr0") + Capability("cnorm");
    // Without an alternate screen (vt100, the Linux console) the program's
    // screen would stay behind under the shell's prompt.
    if (!hasAlternateScreen_) out += Capability("clear");
    out += TerminfoWithParameters(Capability("cup"), terminalRows_ > 0 ? terminalRows_ - 1 : 0, 0);
    out += Capability("rmcup") + Capability("rmm");
    WriteToTerminal(out);
  }
  tcsetattr(STDIN_FILENO, TCSADRAIN, &handOver.shellModes);
  ReleaseTerminalDescription();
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
