// The display: video memory as an in-process cell buffer, and the backend that
// presents it (a real terminal, or nothing at all for tests).
//
// Video memory is rows x columns cells of two bytes, CP437 character then PC
// attribute, row-major.  Everything above the platform layer draws into it
// through the video layer's primitives; the backend shows it only when the
// program is about to wait (key polls and delays), never once per cell.
#pragma once

#include <cstdint>
#include <string>

namespace qv::platform {

inline constexpr int kColumns = 80;
inline constexpr int kMaxRows = 50;
inline constexpr int kMinRows = 25;

// The hardware cursor: BIOS-style scan lines (bit 5 of startLine hides it)
// and a 1-based position.
struct HardwareCursor {
  uint8_t startLine = 6;
  uint8_t endLine = 7;
  uint8_t row = 1;
  uint8_t column = 1;
  bool Hidden() const { return (startLine & 0x20) != 0; }
  bool Block() const { return !Hidden() && startLine == 0; }
};

// Text-mode information as the BIOS would report it.
struct TextModeInfo {
  uint8_t mode = 3;  // 3 colour, 7 monochrome
  uint8_t columns = kColumns;
  uint8_t rows = kMinRows;
  uint8_t attribute = 0x07;  // the "normal" attribute at start-up
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual TextModeInfo ModeInfo() const = 0;
  // Shows the cells that changed since the last frame and places the cursor.
  virtual void Present(const uint8_t* cells, const HardwareCursor& cursor) = 0;
  // Waits at most timeoutMs (a negative one: with no limit) for terminal
  // input and queues what arrives as input events (platform/input.h).
  // Returns at once when input is queued.
  virtual void PumpInput(int timeoutMs) = 0;
  virtual void RingBell() = 0;
  // Leaves the terminal as it was found.  Safe to call twice.
  virtual void Shutdown() = 0;
};

enum class BackendKind { Terminal, Headless };

// Chooses the backend once at start-up.  Without a call the headless backend
// with 25 rows is used, which is what tests want.  Terminal start-up failure
// (no terminal) falls back to headless and returns false.
bool StartDisplay(BackendKind kind);
// Why the terminal backend could not start ("unknown terminal type 'foo'").
const std::string& DisplayStartFailure();
// Headless with a chosen size and colour, for tests of other geometries.
void StartHeadlessDisplay(int rows, bool colour);
DisplayBackend& Display();
bool DisplayIsTerminal();

// The video memory and the hardware cursor it is presented with.
uint8_t* VideoMemory();
int VideoMemoryBytes();
HardwareCursor& Cursor();

// Presents the frame if anything may have changed; called before waits.
void PresentFrame();

// Restores the terminal (idempotent) and prints the messages kept with
// KeepFinalMessage to standard error, so that what the program showed as it
// ended stays readable after the alternate screen is gone.
void ShutdownDisplay();
void KeepFinalMessage(const std::string& text);

// Renders video memory as UTF-8 text, one line per row, trailing blanks kept.
std::string RenderText();
std::string RenderRow(int row);  // 1-based

}  // namespace qv::platform
