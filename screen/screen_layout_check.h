// Checks a drawn screen file against the field table of screen_layout.h:
// every cell where a field or a screen mark stands must be left blank by
// the drawing, inside its screen's window.
#pragma once

#include <string>
#include <vector>

#include "screen/screen_layout.h"
#include "screen/wfile_source.h"

namespace qv {

// One field area: the cells a field takes on a screen, every row of a list
// included.
struct FieldArea {
  int screen;
  const char* name;
  int column;
  int firstRow;
  int width;
  int rows;
};

// Every field area of the seven screens: the screen's own fields, the
// contact header on screens 2 to 7, and the seven screen marks.
std::vector<FieldArea> AllFieldAreas();

// A message per area that the drawing covers or that lies outside its
// screen's window; empty when the screens fit the table.
std::vector<std::string> FieldAreaConflicts(const WindowFileSource& source);

}  // namespace qv
