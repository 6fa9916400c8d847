// The readable source of window files: windows drawn as they will look.
//
// A source file is a list of lines.  Outside a window block, blank lines and
// lines starting with "#" are ignored and these directives are read:
//
//   screen lines=25 fill=20 attr=17      header: lines needed, fill character
//                                        and fill attribute (hex)
//   status date=3,24,0 time=70,24,0 keyboard=50,24,0 location=14,24,0
//                                        the four status items (column, row,
//                                        option); an item left out is 0,0,0
//   legend L=1E T=1F                     colour letters for paint layers
//
// A window block starts with "window <number>" (or "main" for the file's
// main window), followed by settings, and ends with a line "end":
//
//   window 3 at=1,1 attr=1F text=1E frame=1B shadow=08 framed
//   <the window drawn line by line, as it looks on the screen>
//   paint
//   <optional: the same shape again, with legend letters over the cells
//    whose colour differs from text=; blank or "." keeps text=>
//   end
//
// at=X,Y is the screen cell of the drawing's top-left character (the frame
// corner of a framed window); at=centre centres the drawing on 80 x 25.
// attr is the window's own colour, text the colour of what is drawn inside
// (attr when left out), lines the colour of box-drawing characters drawn
// inside (text when left out), frame the colour of frame and title, shadow
// the shadow colour (00 = none, the default).
//
// With "framed" the drawing's outer ring is the window's frame: its corners
// and edges give the eight frame characters, and a text set into the top
// (or bottom) edge at its left, centre or right is the window's title.
// Without it the drawing is the window's content; size=W,H gives the window
// a size larger than the drawing.
//
// Everything drawn inside becomes the window's text items: the characters of
// each row, split wherever two blanks or a change of colour separate them,
// so that the blank areas of a screen (where fields go) are left untouched.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/wfile_format.h"

namespace qv {

// One window as drawn, with what its record must show.
struct DrawnWindow {
  WindowRecord record;
  int sourceLine = 0;
  bool framed = false;
  int screenX = 1;  // where the drawing's top-left cell stands on the screen
  int screenY = 1;
  // The drawing as CP437 rows padded to the drawing's width, and the colour
  // each cell must have once the window is shown.
  std::vector<std::string> cells;
  std::vector<std::vector<uint8_t>> attributes;
};

struct WindowFileSource {
  WindowFileHeader header;  // header.mainWindow is main.record
  bool hasMain = false;
  DrawnWindow main;
  std::vector<DrawnWindow> windows;
};

// The line-level reader the window and menu sources share.
struct SourceLines {
  std::vector<std::string> lines;                            // UTF-8, without line ends
  std::size_t next = 0;                                      // index of the next line to read
  int LineNumber() const { return static_cast<int>(next); }  // of the last line read
};
SourceLines SplitSourceLines(std::string_view text);
// Blanks and tabs off both ends.
std::string Trim(const std::string& text);
// "line N: message", the form every source error takes.
std::string AtLine(int line, const std::string& message);

// key=value settings of a directive line; bare words map to "".
using Settings = std::map<std::string, std::string>;
// Splits "name a=1 b="two words" flag" into the first word and the settings.
bool ParseDirective(const std::string& line, std::string& name, std::vector<std::string>& words,
                    Settings& settings, std::string& error);
bool ParseHexByte(const std::string& text, uint8_t& value);
bool ParseNumberPair(const std::string& text, int& first, int& second);

using Legend = std::map<char, uint8_t>;
bool ParseLegend(const Settings& settings, Legend& legend, std::string& error);

// Reads a drawn window whose directive line has just been read, up to and
// including its "end" line.  The record's number is left to the caller.
bool ParseDrawnWindow(SourceLines& source, const Settings& settings, const Legend& legend,
                      DrawnWindow& window, std::string& error);

// The whole window file source.  On failure error holds "line N: ...".
bool ParseWindowFileSource(std::string_view text, WindowFileSource& result, std::string& error);
// The file's bytes.
std::string BuildWindowFile(const WindowFileSource& source);

// Text items for one row of cells, as the compiler splits them (exposed for
// the tests): the row's characters and colours, the colour of unpainted
// blanks, and which cells were painted.
std::vector<TextItem> SplitRowIntoItems(const std::string& characters,
                                        const std::vector<uint8_t>& attributes,
                                        const std::vector<bool>& painted, uint8_t row);

// Coded text for plain characters: FFh doubled, long runs of one character
// written as a repeat.
std::string EncodeCodedText(const std::string& characters);

}  // namespace qv
