// The video layer: screen geometry, attribute maps, the cell primitives that
// copy, fill and write character/attribute cells into any buffer laid out
// like video memory, and the cursor shapes.
//
// A cell is two bytes: CP437 character, then attribute (bits 0-3 foreground,
// 4-6 background, 7 blink).  The byte offset of cell (x, y), both 1-based, is
// ((y - 1) * columns + (x - 1)) * 2.
//
// Single-cell write rule, obeyed by every primitive that writes cells: an
// attribute byte of 0 writes the character only, a character byte of 0 writes
// the attribute only, anything else writes both.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Direction of the run primitives: successive cells of a row (continuing
// onto the next row past the last column, the buffer being linear) or
// successive rows of one column.
enum class RunDirection : uint8_t { Vertical = 0, Horizontal = 1 };

struct VideoState {
  uint8_t rows = 25;
  uint8_t columns = 80;
  uint8_t startAttribute = 0x07;
  uint8_t startMode = 3;      // 0 BW40, 1 C40, 2 BW80, 3 C80, 7 MONO
  uint8_t* screen = nullptr;  // video memory
  const uint8_t* attributeMap = nullptr;
  bool snowCheck = false;  // "CS" switch
  bool lcd = false;        // "LCD" switch
};

// Filled once by VideoInit; read everywhere.
const VideoState& Video();
// Start-up (once): geometry, maps, switches, cursor shapes, exit actions.
void VideoInit();

const uint8_t* IdentityMap();
const uint8_t* MonochromeMap();
// The attribute as the display will show it (through Video().attributeMap).
uint8_t MapAttribute(uint8_t attribute);

void CopyRect(int x, int y, int width, int rows, int sourceSkip, uint8_t* target,
              const uint8_t* source);
void CopyLine(int x, int y, int count, RunDirection direction, uint8_t* target,
              const uint8_t* source);
void FillCells(int count, uint8_t character, uint8_t attribute, uint8_t* target);
// Coded text: FFh 02h A sets the attribute, FFh 01h N C repeats C N times,
// FFh B writes B, FFh with fewer than three bytes after it stops.  limit is
// the target's size in bytes; writing stops before the offset reaches it.
void WriteCoded(int x, int y, uint8_t attribute, RunDirection direction, int rowLength, int limit,
                uint8_t* target, const char* text);
// Plain text as coded text: every FFh byte doubled, so that it is written
// as itself instead of starting an escape.
std::string AsPlainCodedText(const std::string& text);
void SetAttrRun(int x, int y, uint8_t attribute, RunDirection direction, int rowLength, int limit,
                uint8_t* target, int count);

// Cells of the screen written past the window manager: text written
// straight to the screen, the plain console, the screen saver.  The window
// manager redraws only the cells a change touches, except where such cells
// lie: there it takes its whole area back, as a full redraw does.  Each row
// keeps the span of columns written on it; positions are 1-based, runs go
// on across rows as in video memory, and what lies off the screen is
// ignored.
void MarkScreenWritten(int x, int y, int count);
void MarkWholeScreenWritten();
bool AnyScreenWritten();
// Whether a mark on rows top..bottom reaches into columns left..right.
bool ScreenWrittenWithin(int left, int top, int right, int bottom);
// Drops the marks of rows top..bottom that lie wholly in columns
// left..right (that part of the screen has been drawn afresh).
void ForgetScreenWritten(int left, int top, int right, int bottom);

// The setup file's SNOW setting switches snow avoidance on or off after
// start-up, as the "CS" switch does at start-up.
void SetSnowCheck(bool on);
// Snow avoidance cannot happen on a terminal; the count of cells that would
// have waited for a retrace is kept so that the switch can be seen working.
long SnowWaitCount();

struct CursorState {
  uint8_t startLine = 6;
  uint8_t endLine = 7;
  uint8_t row = 1;
  uint8_t column = 1;
};

// SetShape takes state's start and end lines, Move puts the cursor at
// state's (column, row), Read fills state with the current shape and
// position (1-based).
enum class CursorOperation : uint8_t { SetShape = 1, Move = 2, Read = 3 };

void CursorOp(CursorOperation op, CursorState& state);
void ToggleInsertCursor(CursorState& state);
bool InsertMode();
// Gives the cursor, where it stands, the shape of the insert mode (block
// while inserting, normal while overwriting).
void ShowInsertModeCursor();
const CursorState& HiddenCursor();
const CursorState& NormalCursor();
const CursorState& BlockCursor();

void GetTextInfo(uint8_t& mode, uint8_t& columns, uint8_t& rows, uint8_t& attribute);

}  // namespace qv
