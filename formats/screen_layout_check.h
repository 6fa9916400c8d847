// Checks a drawn screen file against a table of field areas: every cell
// where a field or a screen mark stands must be left blank by the drawing,
// inside its screen's window.  The application supplies the areas (its
// contact screens' table); the check knows nothing of what they hold.
#pragma once

#include <string>
#include <vector>

#include "formats/wfile_source.h"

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

// A message per area that the drawing covers or that lies outside its
// screen's window (the window whose number is the area's screen); empty
// when the screens fit the areas.
std::vector<std::string> FieldAreaConflicts(const WindowFileSource& source,
                                            const std::vector<FieldArea>& areas);

}  // namespace qv
