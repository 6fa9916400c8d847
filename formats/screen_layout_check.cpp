/*
 * Compares field areas with the drawn cells, row by row, and stops at an area's first conflict, so
 * an area adds at most one message. Areas and windows both give screen coordinates, and their
 * difference indexes the window's cells.
 */
#include "formats/screen_layout_check.h"

namespace qv {

namespace {

const DrawnWindow* FindScreen(const WindowFileSource& source, int screen) {
  for (const DrawnWindow& window : source.windows)
    if (window.record.number == screen) return &window;
  return nullptr;
}

}  // namespace

std::vector<std::string> FieldAreaConflicts(const WindowFileSource& source,
                                            const std::vector<FieldArea>& areas) {
  std::vector<std::string> conflicts;
  for (const FieldArea& area : areas) {
    const DrawnWindow* window = FindScreen(source, area.screen);
    std::string where = "screen " + std::to_string(area.screen) + " " + area.name;
    if (window == nullptr) {
      conflicts.push_back(where + ": the screen has no window");
      continue;
    }
    for (int row = area.firstRow; row < area.firstRow + area.rows; ++row) {
      // Offsets from the window's outer corner, frame included: with screenX 5, an area at column
      // 7 starts at index 2.
      int r = row - window->screenY;
      int c = area.column - window->screenX;
      // The row tests come first, because the last test reads cells[r].
      if (r < 0 || r >= static_cast<int>(window->cells.size()) || c < 0 ||
          c + area.width > static_cast<int>(window->cells[r].size())) {
        conflicts.push_back(where + ": outside the window");
        break;
      }
      std::string cells = window->cells[r].substr(c, area.width);
      if (cells.find_first_not_of(' ') != std::string::npos) {
        // The blank count before the first drawn cell gives the screen column to report.
        conflicts.push_back(
            where + ": the drawing covers column " +
            std::to_string(area.column + static_cast<int>(cells.find_first_not_of(' '))) +
            ", row " + std::to_string(row));
        break;
      }
    }
  }
  return conflicts;
}

}  // namespace qv
