// The window manager: stacked text windows with their own cell buffers,
// frames, titles, shadows and cursors.
//
// Every window stands in one stacking order, bottom to top.  The manager
// keeps a composite buffer (screen-column row length, 50 rows) and this
// invariant after every operation:
//
//   composite = fill pattern + every visible window except topWindow,
//               painted bottom to top;
//   screen    = composite + topWindow (when visible),
//
// except for text written straight to the screen (WriteText with a null
// window), which is held nowhere and is lost at the next restore of that
// area.  The top window can therefore be drawn, erased and moved without
// repainting the others.  The composite holds colour attributes as given;
// the attribute map (monochrome screens) is applied only on the way to the
// screen.
//
// All coordinates are 1-based screen columns and rows; window-relative
// positions are given as such.  A null window makes every operation do
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cp437.h"
#include "console/video.h"

namespace qv {

inline constexpr int kTitleLimit = 40;
inline constexpr int kCompositeRows = 50;

// Frame characters, in this order: top edge, top-right corner, right edge,
// bottom-right corner, bottom edge, bottom-left corner, left edge, top-left
// corner.  A 0 top edge means no frame.
inline constexpr const auto& kSingleFrame = "─┐│┘─└│┌"_cp437;
inline constexpr const auto& kDoubleFrame = "═╗║╝═╚║╔"_cp437;

enum FrameSlot {
  kTopEdge,
  kTopRight,
  kRightEdge,
  kBottomRight,
  kBottomEdge,
  kBottomLeft,
  kLeftEdge,
  kTopLeft
};

// Title positions: 0-2 top edge, 3-5 bottom edge, 6-8 left column, 9-11
// right column (side columns read top to bottom); within each group: after
// the opening corner, centred, ending before the closing corner.
inline constexpr int kTitleTopCentred = 1;

struct Window {
  // The first fields (number .. title) are also the on-disk window header
  // of a window file.
  uint8_t number = 0;        // 1..255 from a window file, else 0
  int16_t canvasX = 1;       // screen column of the buffer's first cell
  int16_t canvasY = 1;       // screen row of the buffer's first cell
  uint8_t canvasWidth = 1;   // 1..screen columns
  uint8_t canvasHeight = 1;  // 1..screen rows
  uint8_t attribute = 0x07;  // fill attribute
  uint8_t frameAttribute = 0x07;
  uint8_t shadowAttribute = 0;  // 0 = no shadow
  uint8_t frame[8] = {};
  uint8_t titlePosition = kTitleTopCentred;
  char title[kTitleLimit + 1] = {};
  // The shown part of the canvas; always inside it.
  int16_t viewX = 1;
  int16_t viewY = 1;
  uint8_t viewWidth = 1;
  uint8_t viewHeight = 1;
  uint16_t bufferBytes = 0;  // canvasWidth * canvasHeight * 2
  // Cell (c, r) of the canvas, 1-based, is at ((r-1)*canvasWidth + c-1)*2.
  uint8_t* buffer = nullptr;
  CursorState cursor;  // screen coordinates
  bool visible = false;
  Window* above = nullptr;  // null for the top window
  Window* below = nullptr;  // null for the bottom window
};

// Start-up (once): the video start-up, the composite buffer filled with
// blank / 0Fh, the exit action that frees it.
void WindowsInit();

Window* TopWindow();
Window* BottomWindow();
// The window standing for the background: canvas and view (1, 1) of
// columns x 50, always visible, not in the stack; its buffer is the
// composite.
Window* BackgroundWindow();
const uint8_t* CompositeBuffer();

// What an empty composite is filled with (a window file header sets it).
void SetFillPattern(uint8_t character, uint8_t attribute);
uint8_t FillCharacter();
uint8_t FillAttribute();
// On (the normal case): an erased area is restored from the composite.
// Off (the screen saver): an erased area becomes blanks in 0Fh.
void SetRestoreFromComposite(bool on);
bool RestoreFromComposite();
// The one note of the message boxes; cleared when that window is closed.
Window*& NoteWindow();

// Opens a hidden window on top of the stack (take TopWindow() as its
// handle).  frame may be null (no frame), title null or empty.  Returns 0
// and changes nothing when width or height is 0 or beyond the screen, or
// when memory runs out.  An x whose window would lie wholly left of the
// screen or start right of it becomes 1; y likewise.
int OpenWindow(uint8_t number, int x, int y, int width, int height, uint8_t attribute,
               uint8_t frameAttribute, uint8_t shadowAttribute, const uint8_t* frame,
               int titlePosition, const char* title);
inline int OpenWindow(uint8_t number, int x, int y, int width, int height, uint8_t attribute,
                      uint8_t frameAttribute, uint8_t shadowAttribute, const char* frame,
                      int titlePosition, const char* title) {
  return OpenWindow(number, x, y, width, height, attribute, frameAttribute, shadowAttribute,
                    reinterpret_cast<const uint8_t*>(frame), titlePosition, title);
}
inline int OpenWindow(uint8_t number, int x, int y, int width, int height, uint8_t attribute,
                      uint8_t frameAttribute, uint8_t shadowAttribute, std::nullptr_t,
                      int titlePosition, const char* title) {
  return OpenWindow(number, x, y, width, height, attribute, frameAttribute, shadowAttribute,
                    static_cast<const uint8_t*>(nullptr), titlePosition, title);
}
// Hides, unlinks and frees w and nulls the handle; the hardware cursor goes
// to the new top window's cursor position (its shape is not changed).
void CloseWindow(Window*& w);
enum class Visibility : uint8_t { Hidden = 0, Shown = 1 };
// Shows or hides w; nothing when it already is so.
void ShowWindow(Visibility flag, Window* w);
// Brings the display up to date after w's buffer or geometry changed
// (nothing for a hidden window).
void RedrawWindow(Window* w);
// Rebuilds the composite, copies it to the screen, draws the top window.
void RefreshScreen();
void RaiseWindow(Window* w);

// Coded text written horizontally into w's buffer at window-relative
// (x, y); attribute 0 keeps the buffer's attributes.  Text past the right
// edge continues on the next buffer row, text past the buffer's end is cut.
// A visible window shows the change at once (the hardware cursor stays
// where it is).  With a null w the text goes straight to the screen at
// screen (x, y) with the attribute mapped.  Nothing happens when x or y
// lies outside the canvas.
void WriteText(const char* text, uint8_t attribute, int x, int y, Window* w);
// The same for length bytes of plain text: every byte is a character, FFh
// included (nothing is an escape); a character byte of 0 keeps the cell's
// character.
void WritePlainText(const char* text, int length, uint8_t attribute, int x, int y, Window* w);
// Copies count cells (cut to the row end) from window-relative (x, y) into
// two NUL-terminated strings, each of at least count + 1 bytes; returns the
// number copied (0 when (x, y) lies outside the canvas).
int ReadCells(int x, int y, int count, char* characters, char* attributes, Window* w);
// Stores count cells (cut to the row end and to the shorter string) from
// the two strings at (x, y) and redraws w if visible.
void WriteCells(int x, int y, int count, const char* characters, const char* attributes, Window* w);
// The same without the redraw: a caller that stores many rows redraws once
// afterwards (RedrawWindow), so that the screen is drawn once, not per row.
// False when nothing was stored.
bool StoreCells(int x, int y, int count, const char* characters, const char* attributes, Window* w);

// Puts the view's top-left cell at screen (x, y), canvas and cursor moving
// alike; ignored (the window is still redrawn) when the whole view would
// lie off the screen.
void MoveWindow(int x, int y, Window* w);
enum class WindowStep : uint8_t { Up = 0, Down = 1, Left = 2, Right = 3 };
// Moves a visible window by one cell; refused when the whole view would
// leave the screen.
void StepWindow(WindowStep direction, Window* w);
// Grows the view by the given cells on each side (negative shrinks);
// refused unless the new view lies inside the canvas with both sizes >= 1.
// The window cursor goes to the view's new top-left cell.
void ResizeView(int left, int top, int right, int bottom, Window* w);
// Every buffer cell in w's attribute gets the new one; so does w.
void RecolourWindow(uint8_t attribute, Window* w);
// Closes every window, then puts the hardware cursor back where it was at
// start-up.
void CloseAllWindows();

}  // namespace qv
