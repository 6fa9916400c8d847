// The window manager against a model: random operations are applied both to
// the real windows and to plain records, and after every step the screen
// must equal a fresh repaint of the fill pattern and every visible window
// bottom to top, and the composite the same repaint without the top window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "console/video.h"
#include "screen/window.h"

namespace qv {
namespace {

// Drives the window library and a plain copy of its rules side by side. RunModel sets up a display
// and gives each run its own WindowModel, which draws an operation from a seeded generator,
// applies it to a real window and to the matching record in stack_, and then compares the two.
// stack_ runs bottom to top and each record points to its real window, so the order is checked
// too. Painter turns the records into the expected cells. The model must keep the library's limits
// for opening, moving and resizing, or the two drift apart.
struct ModelWindow {
  Window* real = nullptr;
  int canvasX = 1, canvasY = 1, canvasWidth = 1, canvasHeight = 1;
  int viewX = 1, viewY = 1, viewWidth = 1, viewHeight = 1;
  uint8_t attribute = 0x07, frameAttribute = 0x07, shadowAttribute = 0;
  std::string frame;  // empty: no frame
  int titlePosition = 1;
  std::string title;
  bool visible = false;
  std::vector<uint8_t> cells;  // the canvas, two bytes a cell
};

// A repaint from nothing, cell by cell, in composite layout (50 rows).
class Painter {
 public:
  Painter(int columns, int rows, uint8_t fill, uint8_t fillAttribute)
      : columns_(columns), rows_(rows), cells_(columns * kCompositeRows * 2) {
    for (std::size_t i = 0; i < cells_.size(); i += 2) {
      cells_[i] = fill;
      cells_[i + 1] = fillAttribute;
    }
  }

  void Paint(const ModelWindow& w) {
    for (int r = 0; r < w.viewHeight; ++r)
      for (int c = 0; c < w.viewWidth; ++c) {
        const int x = w.viewX + c, y = w.viewY + r;
        // The view can be a part of the canvas, so the cell is found by its distance from the
        // canvas corner: two columns and one row in, on a canvas 10 wide, is (1 * 10 + 2) * 2 =
        // 24. Resize keeps the view inside the canvas, and so this index in range.
        const int index = ((y - w.canvasY) * w.canvasWidth + (x - w.canvasX)) * 2;
        Raw(x, y, w.cells[index], w.cells[index + 1]);
      }
    int left = w.viewX, top = w.viewY, right = w.viewX + w.viewWidth - 1,
        bottom = w.viewY + w.viewHeight - 1;
    if (!w.frame.empty()) {
      --left, --top, ++right, ++bottom;
      PaintFrame(w, left, top, right, bottom);
    }
    // The shadow recolours what is already painted and keeps the characters, so the lower windows
    // have to be painted first. The column loop also takes the corner at right + 1, bottom + 1,
    // which is why the row loop stops at right.
    if (w.shadowAttribute) {
      for (int y = top + 1; y <= bottom + 1; ++y) Attribute(right + 1, y, w.shadowAttribute);
      for (int x = left + 1; x <= right; ++x) Attribute(x, bottom + 1, w.shadowAttribute);
    }
  }

  const std::vector<uint8_t>& cells() const { return cells_; }

 private:
  bool OnScreen(int x, int y) const { return x >= 1 && y >= 1 && x <= columns_ && y <= rows_; }
  int Index(int x, int y) const { return ((y - 1) * columns_ + (x - 1)) * 2; }
  void Raw(int x, int y, uint8_t c, uint8_t a) {
    if (!OnScreen(x, y)) return;
    cells_[Index(x, y)] = c;
    cells_[Index(x, y) + 1] = a;
  }
  void Attribute(int x, int y, uint8_t a) {
    if (OnScreen(x, y)) cells_[Index(x, y) + 1] = a;
  }

  void PaintFrame(const ModelWindow& w, int left, int top, int right, int bottom) {
    const auto f = [&](int slot) { return static_cast<uint8_t>(w.frame[slot]); };
    for (int x = left; x <= right; ++x) {
      const bool first = x == left, last = x == right;
      Raw(x, top, first ? f(kTopLeft) : last ? f(kTopRight) : f(kTopEdge), w.frameAttribute);
      Raw(x, bottom,
          first  ? f(kBottomLeft)
          : last ? f(kBottomRight)
                 : f(kBottomEdge),
          w.frameAttribute);
    }
    for (int y = top + 1; y < bottom; ++y) {
      Raw(left, y, f(kLeftEdge), w.frameAttribute);
      Raw(right, y, f(kRightEdge), w.frameAttribute);
    }
    // Positions 0 to 11 are four lines (top, bottom, left, right) of three alignments each.
    // Position 4 gives 4 / 3 = 1, the bottom line, and 4 % 3 = 1, centred.
    const int group = w.titlePosition / 3, alignment = w.titlePosition % 3;
    const int length = group < 2 ? right - left + 1 : bottom - top + 1;
    const int titleLength = std::min<int>(w.title.size(), length - 2);
    if (group > 3 || length <= 2 || titleLength <= 0) return;
    // start counts from 1 at the corner. Two characters on a line of 12 start at 2, at (12 - 2 +
    // 1) / 2 = 5 or at 12 - 2 = 10.
    int start = alignment == 0   ? 2
                : alignment == 1 ? (length - titleLength + 1) / 2
                                 : length - titleLength;
    // A centred title that fills the line would land on the corner: 10 characters on 12 cells give
    // (12 - 10 + 1) / 2 = 1, raised to 2.
    start = std::max(start, 2);
    for (int k = 0; k < titleLength; ++k) {
      const int along = start + k - 1;  // 0-based cell of the line
      const uint8_t c = static_cast<uint8_t>(w.title[k]);
      if (group == 0) Raw(left + along, top, c, w.frameAttribute);
      if (group == 1) Raw(left + along, bottom, c, w.frameAttribute);
      if (group == 2) Raw(left, top + along, c, w.frameAttribute);
      if (group == 3) Raw(right, top + along, c, w.frameAttribute);
    }
  }

  int columns_, rows_;
  std::vector<uint8_t> cells_;
};

class WindowModel {
 public:
  explicit WindowModel(unsigned seed) : random_(seed) {}

  // The operation is logged before the check, so the failing step is the last line of the printed
  // log. The run stops there, since later steps would start from a state that no longer matches.
  void Run(int steps) {
    for (int step = 0; step < steps; ++step) {
      const std::string done = RandomOperation();
      log_ << step << ": " << done << "\n";
      Check();
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "after the operations\n" << log_.str();
        return;
      }
    }
  }

  void CloseAll() {
    CloseAllWindows();
    stack_.clear();
    Check();
    EXPECT_EQ(TopWindow(), nullptr);
    EXPECT_EQ(BottomWindow(), nullptr);
  }

 private:
  // Both ends are included. All random choices go through here, so adding or reordering calls
  // changes what a given seed replays.
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }
  // Zero is left out because it has a meaning of its own: no shadow for a window, and keep the
  // cell's colour for a write.
  uint8_t Colour() { return static_cast<uint8_t>(Pick(1, 255)); }
  std::string Text(int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(Pick('!', '~'));
    return s;
  }
  // Needs a non-empty stack, or the range would be 0 to -1. The reference goes stale once stack_
  // is changed.
  ModelWindow& Any() { return stack_[Pick(0, static_cast<int>(stack_.size()) - 1)]; }

  std::string RandomOperation() {
    std::ostringstream what;
    // An empty stack leaves only opening. Otherwise 0 opens a window, and so does 1 while there
    // are fewer than six; from then on 1 shows one, which slows the growth without capping it.
    const int choice = stack_.empty() ? 0 : Pick(0, 11);
    if (choice == 0 || (choice == 1 && stack_.size() < 6)) {
      Open(what);
      return what.str();
    }
    ModelWindow& w = Any();
    const int index = static_cast<int>(&w - stack_.data());
    what << "window " << index << " ";
    switch (choice) {
      case 1:
      case 2:
        what << "show";
        ShowWindow(Visibility::Shown, w.real);
        w.visible = true;
        break;
      case 3:
        what << "hide";
        ShowWindow(Visibility::Hidden, w.real);
        w.visible = false;
        break;
      case 4: {
        what << "raise";
        RaiseWindow(w.real);
        // The record is copied first: erase moves the later records down, and w would then refer
        // to another window or to none. Raising changes the order only, not the visible flag.
        ModelWindow moved = w;
        stack_.erase(stack_.begin() + index);
        stack_.push_back(moved);
        break;
      }
      case 5: {
        const int x = Pick(-30, 90), y = Pick(-10, 30);
        what << "move to " << x << "," << y;
        MoveWindow(x, y, w.real);
        // A move is taken only if part of the view lands on the screen. With a width of 10, column
        // -8 still covers column 1 (-8 + 10 - 1 = 1) and is taken, while -9 is ignored.
        if (x <= 80 && x + w.viewWidth - 1 >= 1 && y <= Rows() && y + w.viewHeight - 1 >= 1)
          Shift(w, x - w.viewX, y - w.viewY);
        break;
      }
      case 6: {
        const int direction = Pick(0, 3);
        what << "step " << direction;
        for (int i = Pick(1, 6); i > 0; --i) {
          StepWindow(static_cast<WindowStep>(direction), w.real);
          Step(w, direction);
        }
        break;
      }
      case 7: {
        const int l = Pick(-3, 2), t = Pick(-3, 2), r = Pick(-3, 2), b = Pick(-3, 2);
        what << "resize " << l << " " << t << " " << r << " " << b;
        ResizeView(l, t, r, b, w.real);
        Resize(w, l, t, r, b);
        break;
      }
      case 8: {
        const uint8_t colour = Colour();
        what << "recolour " << int(colour);
        RecolourWindow(colour, w.real);
        // Compares with the old window colour, so w.attribute must change after the loop. A cell
        // written explicitly in that same colour is recoloured too, as nothing tells it apart.
        for (std::size_t i = 1; i < w.cells.size(); i += 2)
          if (w.cells[i] == w.attribute) w.cells[i] = colour;
        w.attribute = colour;
        break;
      }
      case 9:
      case 10: {
        const int x = Pick(0, w.canvasWidth + 1), y = Pick(0, w.canvasHeight + 1);
        const uint8_t colour = Chance(40) ? 0 : Colour();
        const std::string text = Text(Pick(1, 100));
        what << "write " << text.size() << " at " << x << "," << y << " in " << int(colour);
        WriteText(text.c_str(), colour, x, y, w.real);
        Write(w, text, colour, x, y);
        break;
      }
      default:
        what << "close";
        CloseWindow(w.real);
        EXPECT_EQ(w.real, nullptr);
        stack_.erase(stack_.begin() + index);
        break;
    }
    return what.str();
  }

  void Open(std::ostringstream& what) {
    int width = Pick(1, 80), height = Pick(1, 12);
    if (Chance(8)) width = Chance(50) ? 0 : 81;
    if (Chance(5)) height = Chance(50) ? 0 : Rows() + 1;
    int x = Pick(-20, 85), y = Pick(-5, Rows() + 2);
    ModelWindow w;
    w.attribute = Colour();
    w.frameAttribute = Colour();
    w.shadowAttribute = Chance(50) ? Colour() : 0;
    if (Chance(70)) w.frame = Chance(50) ? kSingleFrame.view() : kDoubleFrame.view();
    w.titlePosition = Pick(0, 11);
    const std::string title = Chance(30) ? "" : Text(Pick(1, 50));
    what << "open " << width << "x" << height << " at " << x << "," << y << " frame "
         << !w.frame.empty() << " shadow " << int(w.shadowAttribute) << " title " << title.size()
         << "@" << w.titlePosition;
    const std::vector<uint8_t> screenBefore = Screen(), compositeBefore = Composite();
    const int opened =
        OpenWindow(0, x, y, width, height, w.attribute, w.frameAttribute, w.shadowAttribute,
                   w.frame.c_str(), w.titlePosition, title.c_str());
    if (width < 1 || width > 80 || height < 1 || height > Rows()) {
      EXPECT_EQ(opened, 0);
      EXPECT_EQ(Screen(), screenBefore);
      EXPECT_EQ(Composite(), compositeBefore);
      return;
    }
    // A failure here leaves only Open, with no record added; Run sees it through HasFailure after
    // the step.
    ASSERT_EQ(opened, 1);
    // Each axis is corrected by itself, and only when the view would be wholly off the screen. Ten
    // columns at -20 end at -11 and move to 1; at -8 they end at 1 and stay.
    if (x + width - 1 < 1 || x > 80) x = 1;
    if (y + height - 1 < 1 || y > Rows()) y = 1;
    w.real = TopWindow();
    w.canvasX = w.viewX = x;
    w.canvasY = w.viewY = y;
    w.canvasWidth = w.viewWidth = width;
    w.canvasHeight = w.viewHeight = height;
    w.title = title.substr(0, kTitleLimit);
    w.cells.assign(width * height * 2, ' ');
    for (std::size_t i = 1; i < w.cells.size(); i += 2) w.cells[i] = w.attribute;
    stack_.push_back(w);
  }

  static void Shift(ModelWindow& w, int dx, int dy) {
    w.canvasX += dx, w.viewX += dx, w.canvasY += dy, w.viewY += dy;
  }

  // A step must leave at least one row or column of the view on the screen. A view 4 high at row
  // -2 ends at row 1, and -2 + 4 - 3 = -1 refuses another step up. Hidden windows do not step.
  void Step(ModelWindow& w, int direction) {
    if (!w.visible) return;
    if (direction == 0 && w.viewY + w.viewHeight - 3 >= 0) Shift(w, 0, -1);
    if (direction == 1 && w.viewY < Rows()) Shift(w, 0, 1);
    if (direction == 2 && w.viewX + w.viewWidth - 3 >= 0) Shift(w, -1, 0);
    if (direction == 3 && w.viewX < 80) Shift(w, 1, 0);
  }

  // Positive amounts push an edge outward: l = -1 and r = 2 turn a view at column 5, 10 wide, into
  // one at column 6, 11 wide. A result that is empty or leaves the canvas changes nothing. The
  // cells stay, so a view can grow back over them.
  static void Resize(ModelWindow& w, int l, int t, int r, int b) {
    const int x = w.viewX - l, y = w.viewY - t, width = w.viewWidth + l + r,
              height = w.viewHeight + t + b;
    if (width < 1 || height < 1 || x < w.canvasX || y < w.canvasY ||
        x + width > w.canvasX + w.canvasWidth || y + height > w.canvasY + w.canvasHeight)
      return;
    w.viewX = x, w.viewY = y, w.viewWidth = width, w.viewHeight = height;
  }

  // Text runs on into the next canvas row and is cut at the end of the canvas. On a canvas of 4 x
  // 2, column 3 of row 1 is byte 4 of 16, so six characters fit.
  static void Write(ModelWindow& w, const std::string& text, uint8_t colour, int x, int y) {
    if (x < 1 || y < 1 || x > w.canvasWidth || y > w.canvasHeight) return;
    std::size_t offset = ((y - 1) * w.canvasWidth + (x - 1)) * 2;
    for (char c : text) {
      if (offset >= w.cells.size()) return;
      w.cells[offset] = static_cast<uint8_t>(c);
      if (colour) w.cells[offset + 1] = colour;
      offset += 2;
    }
  }

  static int Rows() { return Video().rows; }

  std::vector<uint8_t> Paint(bool withTop, bool mapped) const {
    Painter painter(80, Rows(), FillCharacter(), FillAttribute());
    // The top record is left out even if it is hidden. The min keeps an empty stack at 0, where
    // subtracting 1 would wrap around.
    const std::size_t count =
        withTop ? stack_.size() : stack_.size() - std::min<std::size_t>(1, stack_.size());
    for (std::size_t i = 0; i < count; ++i)
      if (stack_[i].visible) painter.Paint(stack_[i]);
    std::vector<uint8_t> cells = painter.cells();
    if (mapped) {
      // Cut to the rows of the display, to match the length that Screen returns; the composite
      // stays at full height with its attributes unmapped.
      cells.resize(80 * Rows() * 2);
      for (std::size_t i = 1; i < cells.size(); i += 2) cells[i] = MapAttribute(cells[i]);
    }
    return cells;
  }

  static std::vector<uint8_t> Screen() {
    const uint8_t* s = platform::VideoMemory();
    return {s, s + 80 * Rows() * 2};
  }
  static std::vector<uint8_t> Composite() {
    const uint8_t* c = CompositeBuffer();
    return {c, c + 80 * kCompositeRows * 2};
  }

  static std::string FirstDifference(const std::vector<uint8_t>& got,
                                     const std::vector<uint8_t>& want) {
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
      if (got[i] != want[i]) {
        const int cell = static_cast<int>(i / 2);
        std::ostringstream s;
        s << "column " << cell % 80 + 1 << " row " << cell / 80 + 1
          << (i % 2 ? " attribute " : " character ") << int(got[i]) << " instead of "
          << int(want[i]);
        return s.str();
      }
    return "sizes differ";
  }

  void Check() {
    const std::vector<uint8_t> screen = Screen(), wantScreen = Paint(true, true);
    EXPECT_TRUE(screen == wantScreen) << "screen: " << FirstDifference(screen, wantScreen);
    const std::vector<uint8_t> composite = Composite(), wantComposite = Paint(false, false);
    EXPECT_TRUE(composite == wantComposite)
        << "composite: " << FirstDifference(composite, wantComposite);
    // The stack and the geometry of every record follow the model.
    Window* real = BottomWindow();
    for (const ModelWindow& w : stack_) {
      // Stops the walk before real is read if it is null or another window.
      ASSERT_EQ(real, w.real);
      EXPECT_EQ(real->canvasX, w.canvasX);
      EXPECT_EQ(real->canvasY, w.canvasY);
      EXPECT_EQ(real->viewX, w.viewX);
      EXPECT_EQ(real->viewY, w.viewY);
      EXPECT_EQ(real->viewWidth, w.viewWidth);
      EXPECT_EQ(real->viewHeight, w.viewHeight);
      EXPECT_EQ(real->visible, w.visible);
      real = real->above;
    }
    EXPECT_EQ(real, nullptr);
    EXPECT_EQ(TopWindow(), stack_.empty() ? nullptr : stack_.back().real);
  }

  std::mt19937 random_;
  std::vector<ModelWindow> stack_;
  std::ostringstream log_;
};

// Read anew for each run, so with the variable set every run of a test repeats the same seed.
unsigned Seed() {
  if (const char* given = std::getenv("QV_WINDOW_SEED")) return std::strtoul(given, nullptr, 10);
  return std::random_device{}();
}

void RunModel(int rows, bool colour, int runs, int steps) {
  platform::StartHeadlessDisplay(rows, colour);
  WindowsInit();
  SetFillPattern(0xB0, 0x17);  // a visible pattern, so that nothing erased hides
  RefreshScreen();
  for (int run = 0; run < runs; ++run) {
    const unsigned seed = Seed();
    std::cout << "window model seed " << seed << " (replay with QV_WINDOW_SEED=" << seed << ")\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    WindowModel model(seed);
    model.Run(steps);
    if (::testing::Test::HasFailure()) return;
    // Leaves the library without windows, which the next run needs because its model starts with
    // an empty stack.
    model.CloseAll();
  }
}

TEST(WindowModel, ScreenAndCompositeFollowTheStackOnColourScreen) { RunModel(25, true, 20, 300); }

TEST(WindowModel, ScreenShowsMappedAttributesOnMonochromeScreenOf43Rows) {
  RunModel(43, false, 10, 300);
}

}  // namespace
}  // namespace qv
