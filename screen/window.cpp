#include "screen/window.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/process.h"
#include "util/memory.h"

namespace qv {
namespace {

struct Manager {
  bool started = false;
  Window* top = nullptr;
  Window* bottom = nullptr;
  Window background;
  uint8_t* composite = nullptr;
  int compositeBytes = 0;
  uint8_t fillCharacter = ' ';
  uint8_t fillAttribute = 0x0F;
  bool restoreFromComposite = true;
  Window* note = nullptr;
  CursorState startCursor;
  // Text was written into the background window (the composite itself):
  // only a whole rebuild of the composite drops it again, so the next
  // redraw of a lower window rebuilds all of it, as it always did.
  bool strayCompositeText = false;
  // Shown windows whose buffer changed (StoreCells) with the screen not yet
  // showing it, until they are drawn again.
  std::vector<const Window*> unshown;
  // The visible windows below the top one, bottom first: what the composite
  // is made of.  The stack also holds many hidden windows (every help
  // window loaded), so this list is kept, made again after any change to
  // the stack or to a window's visibility.
  std::vector<Window*> shownBelowTop;
  bool shownBelowTopKnown = false;
};
Manager manager;

int Columns() { return Video().columns; }
int Rows() { return Video().rows; }

// An inclusive rectangle of screen cells.
struct Rect {
  int left, top, right, bottom;
};

void StackChanged() { manager.shownBelowTopKnown = false; }

const std::vector<Window*>& ShownBelowTop() {
  if (!manager.shownBelowTopKnown) {
    manager.shownBelowTop.clear();
    for (Window* v = manager.bottom; v && v != manager.top; v = v->above)
      if (v->visible) manager.shownBelowTop.push_back(v);
    manager.shownBelowTopKnown = true;
  }
  return manager.shownBelowTop;
}

bool Framed(const Window& w) { return w.frame[kTopEdge] != 0; }
bool Shadowed(const Window& w) { return w.shadowAttribute != 0; }

Rect ViewRect(const Window& w) {
  return {w.viewX, w.viewY, w.viewX + w.viewWidth - 1, w.viewY + w.viewHeight - 1};
}

// The view with its frame around it.
Rect FramedRect(const Window& w) {
  Rect r = ViewRect(w);
  if (Framed(w)) r = {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  return r;
}

// Everything a window covers: the framed rectangle and its shadow.
Rect AreaRect(const Window& w) {
  Rect r = FramedRect(w);
  if (Shadowed(w)) {
    ++r.right;
    ++r.bottom;
  }
  return r;
}

// A rectangle wholly outside comes back with left > right or top > bottom, which Empty detects:
// columns 85 to 90 on an 80-column screen become 85 to 80.
Rect ClipToScreen(Rect r) {
  return {std::max(r.left, 1), std::max(r.top, 1), std::min(r.right, Columns()),
          std::min(r.bottom, Rows())};
}

bool Empty(const Rect& r) { return r.left > r.right || r.top > r.bottom; }

bool Overlap(const Window& a, const Window& b) {
  const Rect p = AreaRect(a), q = AreaRect(b);
  return p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom;
}

Rect Intersection(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// Where a window is drawn: the screen shows mapped attributes, the composite
// keeps them as given.  Nothing outside clip (inside the screen) is touched.
struct Target {
  uint8_t* cells;
  bool mapped;
  Rect clip;
};

Rect ScreenRect() { return {1, 1, Columns(), Rows()}; }
Target ScreenTarget() { return {Video().screen, true, ScreenRect()}; }
Target CompositeTarget() { return {manager.composite, false, ScreenRect()}; }

uint8_t* CellAt(const Target& t, int x, int y) {
  if (x < t.clip.left || y < t.clip.top || x > t.clip.right || y > t.clip.bottom) return nullptr;
  return t.cells + ((y - 1) * Columns() + (x - 1)) * 2;
}

uint8_t Shown(const Target& t, uint8_t attribute) {
  return t.mapped ? MapAttribute(attribute) : attribute;
}

// One cell under the cell-write rule, clipped to the screen.
void PutCell(const Target& t, int x, int y, uint8_t character, uint8_t attribute) {
  uint8_t* cell = CellAt(t, x, y);
  if (!cell) return;
  // A zero character or attribute leaves that byte of the cell as it was.
  if (character != 0) cell[0] = character;
  if (attribute != 0) cell[1] = Shown(t, attribute);
}

void PutAttribute(const Target& t, int x, int y, uint8_t attribute) {
  if (uint8_t* cell = CellAt(t, x, y)) cell[1] = Shown(t, attribute);
}

// The drawn part of the view, copied cell for cell from the buffer.
void DrawView(const Window& w, const Target& t) {
  const Rect drawn = Intersection(ClipToScreen(ViewRect(w)), t.clip);
  if (Empty(drawn)) return;
  const int width = drawn.right - drawn.left + 1;
  const int height = drawn.bottom - drawn.top + 1;
  const uint8_t* first =
      w.buffer + ((drawn.top - w.canvasY) * w.canvasWidth + (drawn.left - w.canvasX)) * 2;
  if (t.mapped) {
    CopyRect(drawn.left, drawn.top, width, height, w.canvasWidth - width, t.cells, first);
    return;
  }
  for (int r = 0; r < height; ++r)
    std::memcpy(CellAt(t, drawn.left, drawn.top + r), first + r * w.canvasWidth * 2, width * 2);
}

// Where a title stands on a frame line of `length` cells at its position in
// the group (0 after the opening corner, 1 centred, 2 ending before the
// closing corner): its first cell (1-based) and how many cells it takes, 0
// for none.  A title never covers a corner.
struct TitlePlace {
  int start = 0;
  int length = 0;
};

TitlePlace PlaceTitle(int length, const char* title, int alignment) {
  if (length <= 2 || !title || !*title) return {};
  const int titleLength = std::min<int>(std::strlen(title), length - 2);
  int start = 2;
  if (alignment == 1) start = std::max(2, (length - titleLength + 1) / 2);
  if (alignment == 2) start = length - titleLength;
  return {start, titleLength};
}

// The four frame lines: top, bottom, left column, right column, each from
// its first corner to its last.
struct FrameLine {
  FrameSlot first, middle, last;
  bool vertical;
};
constexpr FrameLine kFrameLines[4] = {
    {kTopLeft, kTopEdge, kTopRight, false},
    {kBottomLeft, kBottomEdge, kBottomRight, false},
    {kTopLeft, kLeftEdge, kBottomLeft, true},
    {kTopRight, kRightEdge, kBottomRight, true},
};

// Draws the cells of one frame line that lie inside the target's clip.
void DrawFrameLine(const Window& w, const Target& t, int index, int x, int y, int length) {
  const FrameLine& line = kFrameLines[index];
  if (line.vertical ? (x < t.clip.left || x > t.clip.right) : (y < t.clip.top || y > t.clip.bottom))
    return;
  // Positions above 11 name no line and so show no title.
  const TitlePlace title = w.titlePosition < 12 && w.titlePosition / 3 == index
                               ? PlaceTitle(length, w.title, w.titlePosition % 3)
                               : TitlePlace{};
  const int along = line.vertical ? y : x;
  const int low = line.vertical ? t.clip.top : t.clip.left;
  const int high = line.vertical ? t.clip.bottom : t.clip.right;
  const int firstCell = std::max(1, low - along + 1);
  const int lastCell = std::min(length, high - along + 1);
  if (firstCell > lastCell) return;
  // Straight into the target: the clip has been applied along the line.
  const int step = (line.vertical ? Columns() : 1) * 2;
  uint8_t* cell = t.cells + ((line.vertical ? y + firstCell - 2 : y - 1) * Columns() +
                             (line.vertical ? x - 1 : x + firstCell - 2)) *
                                2;
  const bool colours = w.frameAttribute != 0;  // attribute 0 keeps the cells' colours
  const uint8_t attribute = Shown(t, w.frameAttribute);
  for (int k = firstCell; k <= lastCell; ++k, cell += step) {
    uint8_t c = w.frame[k == 1 ? line.first : k == length ? line.last : line.middle];
    if (k >= title.start && k < title.start + title.length)
      c = static_cast<uint8_t>(w.title[k - title.start]);
    if (c != 0) cell[0] = c;
    if (colours) cell[1] = attribute;
  }
}

void DrawFrame(const Window& w, const Target& t) {
  if (!Framed(w)) return;
  const Rect f = FramedRect(w);
  const int width = w.viewWidth + 2, height = w.viewHeight + 2;
  DrawFrameLine(w, t, 2, f.left, f.top, height);
  DrawFrameLine(w, t, 3, f.right, f.top, height);
  DrawFrameLine(w, t, 0, f.left, f.top, width);
  DrawFrameLine(w, t, 1, f.left, f.bottom, width);
}

// Bottom-right shadow: the column right of the framed rectangle from its
// second row to one below its last, and the row below it from its second
// column to one right of its last.  Only attributes change.
void DrawShadow(const Window& w, const Target& t) {
  if (!Shadowed(w)) return;
  const Rect f = FramedRect(w);
  for (int y = std::max(f.top + 1, t.clip.top); y <= std::min(f.bottom + 1, t.clip.bottom); ++y)
    PutAttribute(t, f.right + 1, y, w.shadowAttribute);
  for (int x = std::max(f.left + 1, t.clip.left); x <= std::min(f.right, t.clip.right); ++x)
    PutAttribute(t, x, f.bottom + 1, w.shadowAttribute);
}

void ApplyCursor(const Window& w) {
  // Works on a copy: a window partly off the screen keeps its own cursor position while the
  // hardware cursor is held inside.
  CursorState c = w.cursor;
  c.column = static_cast<uint8_t>(std::clamp<int>(c.column, 1, Columns()));
  c.row = static_cast<uint8_t>(std::clamp<int>(c.row, 1, Rows()));
  CursorOp(CursorOperation::SetShape, c);
  CursorOp(CursorOperation::Move, c);
}

void Draw(const Window& w, const Target& t) {
  if (!t.cells) return;
  const Rect area = AreaRect(w);
  if (area.left > t.clip.right || area.right < t.clip.left || area.top > t.clip.bottom ||
      area.bottom < t.clip.top)
    return;
  DrawView(w, t);
  // The frame and the shadow lie outside the view: a clip inside it (a
  // field written) meets neither.
  if (Inside(t.clip, ViewRect(w))) return;
  DrawFrame(w, t);
  DrawShadow(w, t);
}

bool Unshown(const Window& w) {
  return std::find(manager.unshown.begin(), manager.unshown.end(), &w) != manager.unshown.end();
}

void ForgetUnshown(const Window& w) {
  manager.unshown.erase(std::remove(manager.unshown.begin(), manager.unshown.end(), &w),
                        manager.unshown.end());
}

void MarkWritten(const Rect& r) {
  for (int y = r.top; y <= r.bottom; ++y) MarkScreenWritten(r.left, y, r.right - r.left + 1);
}
bool WrittenWithin(const Rect& r) { return ScreenWrittenWithin(r.left, r.top, r.right, r.bottom); }
void ForgetWritten(const Rect& r) { ForgetScreenWritten(r.left, r.top, r.right, r.bottom); }

void DrawOnScreen(const Window& w, bool withCursor) {
  Draw(w, ScreenTarget());
  if (withCursor) ApplyCursor(w);
  // Every cell of the view is drawn whole; the rest of a frame or a shadow
  // may keep what lies under it.
  ForgetWritten(ClipToScreen(ViewRect(w)));
  ForgetUnshown(w);
}

// redrawn: the window whose area is shown from the composite right after.
// Any other lower window with a change not yet shown now has it in the
// composite but not on the screen.
void RebuildComposite(const Window* redrawn = nullptr) {
  if (!manager.composite) return;
  const bool othersUnshown =
      std::any_of(manager.unshown.begin(), manager.unshown.end(),
                  [&](const Window* u) { return u != redrawn && u != manager.top; });
  if (othersUnshown || manager.strayCompositeText) MarkWholeScreenWritten();
  manager.unshown.erase(std::remove_if(manager.unshown.begin(), manager.unshown.end(),
                                       [](const Window* u) { return u != manager.top; }),
                        manager.unshown.end());
  FillCells(manager.compositeBytes / 2, manager.fillCharacter, manager.fillAttribute,
            manager.composite);
  for (Window* v : ShownBelowTop()) Draw(*v, CompositeTarget());
  manager.strayCompositeText = false;
}

// The same for the cells of part only: each cell of the composite depends
// on nothing but the windows over it, so the rest stays as it is.  A
// window whose view holds all of part hides everything below it there, so
// the rebuild starts from the highest such window.
void RebuildCompositePart(const Rect& part) {
  const Rect clip = Intersection(ClipToScreen(part), ScreenRect());
  if (!manager.composite || Empty(clip)) return;
  const std::vector<Window*>& shown = ShownBelowTop();
  std::size_t first = shown.size();
  while (first > 0 && !Inside(clip, ViewRect(*shown[first - 1]))) --first;
  if (first == 0) {
    for (int y = clip.top; y <= clip.bottom; ++y)
      FillCells(clip.right - clip.left + 1, manager.fillCharacter, manager.fillAttribute,
                manager.composite + ((y - 1) * Columns() + (clip.left - 1)) * 2);
  }
  const Target target{manager.composite, false, clip};
  for (std::size_t i = first > 0 ? first - 1 : 0; i < shown.size(); ++i) Draw(*shown[i], target);
}

// Copies w's whole area back from the composite to the screen.
void RestoreArea(const Window& w) {
  if (!manager.composite) return;
  const Rect a = ClipToScreen(AreaRect(w));
  for (int y = a.top; y <= a.bottom; ++y)
    CopyLine(a.left, y, a.right - a.left + 1, RunDirection::Horizontal, Video().screen,
             manager.composite);
  ForgetWritten(a);
}

// The screen saver's erase: blanks over the framed rectangle, plain colour
// under the shadow.
void BlankArea(const Window& w) {
  MarkWritten(ClipToScreen(AreaRect(w)));
  const Target screen = ScreenTarget();
  const Rect f = ClipToScreen(FramedRect(w));
  for (int y = f.top; y <= f.bottom; ++y)
    for (int x = f.left; x <= f.right; ++x) PutCell(screen, x, y, ' ', 0x0F);
  if (!Shadowed(w)) return;
  const Rect r = FramedRect(w);
  for (int y = r.top + 1; y <= r.bottom + 1; ++y) PutAttribute(screen, r.right + 1, y, 0x0F);
  for (int x = r.left + 1; x <= r.right; ++x) PutAttribute(screen, x, r.bottom + 1, 0x0F);
}

void EraseTopArea(const Window& w) {
  if (manager.restoreFromComposite)
    RestoreArea(w);
  else
    BlankArea(w);
}

bool TopShown() { return manager.top && manager.top->visible; }

// Whether a change to a window below the top can be shown cell by cell:
// the screen over its area (and the top window's, which a whole redraw
// draws again) holds nothing the window manager did not draw, and the
// composite holds only what the windows' buffers say.
bool CellByCell(const Rect& area, bool topOver) {
  if (manager.strayCompositeText || !manager.unshown.empty()) return false;
  if (!AnyScreenWritten()) return true;
  if (WrittenWithin(area)) return false;
  return !topOver || !WrittenWithin(ClipToScreen(AreaRect(*manager.top)));
}

// The composite is rebuilt over changed; the cells of it outside w's area
// are not shown from it, so the screen may differ from it there.
void RebuildCompositeFor(const Rect& changed, const Rect& area) {
  RebuildCompositePart(changed);
  const Rect rebuilt = ClipToScreen(changed);
  if (!Empty(rebuilt) && !Inside(rebuilt, area)) MarkWritten(rebuilt);
}

// A window below the top changed: the composite is rebuilt, w's area shown
// from it (with the windows above w over it) and the top window put back
// over that area.  When only the cells of changed changed, and nothing but
// the window manager drew on that part of the screen, only those cells
// are rebuilt and shown: the rest of the area shows them already.
void RedrawLower(const Window& w, bool withCursor, const Rect* changed = nullptr) {
  const Rect area = ClipToScreen(AreaRect(w));
  const bool topOver = TopShown() && Overlap(w, *manager.top);
  if (changed && CellByCell(area, topOver)) {
    RebuildCompositeFor(*changed, area);
    const Rect shown = Intersection(ClipToScreen(*changed), area);
    if (Empty(shown)) return;
    for (int y = shown.top; y <= shown.bottom; ++y)
      CopyLine(shown.left, y, shown.right - shown.left + 1, RunDirection::Horizontal,
               Video().screen, manager.composite);
    if (topOver && !Empty(Intersection(shown, ClipToScreen(AreaRect(*manager.top)))))
      DrawOnScreen(*manager.top, withCursor);
    return;
  }
  if (changed && !manager.strayCompositeText)
    RebuildCompositeFor(*changed, area);
  else
    RebuildComposite(&w);
  RestoreArea(w);
  if (topOver) DrawOnScreen(*manager.top, withCursor);
}

void Hide(Window* w) {
  w->visible = false;
  StackChanged();
  if (w == manager.top) {
    EraseTopArea(*w);
    CursorState hidden = HiddenCursor();
    CursorOp(CursorOperation::SetShape, hidden);
  } else {
    RedrawLower(*w, true);
  }
}

void CopyCompositeToScreen() {
  if (!manager.composite) return;
  CopyRect(1, 1, Columns(), Rows(), 0, Video().screen, manager.composite);
  ForgetWritten(ScreenRect());
}

// Whether the screen shows w's buffer as it is (as far as the window
// manager knows): a change that changed nothing then needs no drawing.
bool ShowsBuffer(const Window& w) {
  if (!AnyScreenWritten()) return !manager.strayCompositeText && manager.unshown.empty();
  if (&w == manager.top) return !Unshown(w) && !WrittenWithin(ClipToScreen(AreaRect(w)));
  return CellByCell(ClipToScreen(AreaRect(w)), TopShown() && Overlap(w, *manager.top));
}

// Shows a change to w's buffer without moving the hardware cursor; when
// the change lies within changed (screen cells), only that part is drawn.
void ShowBufferChange(Window* w, const Rect* changed = nullptr) {
  if (w == &manager.background) {
    manager.strayCompositeText = true;
    CopyCompositeToScreen();
    if (TopShown()) DrawOnScreen(*manager.top, false);
  } else if (w == manager.top) {
    if (changed && ShowsBuffer(*w))
      Draw(*w, {Video().screen, true, Intersection(ClipToScreen(*changed), ScreenRect())});
    else
      DrawOnScreen(*w, false);
  } else {
    RedrawLower(*w, false, changed);
  }
}

// How many cells coded text writes (as WriteCoded reads it).
int CodedTextCells(const char* text) {
  int cells = 0;
  const std::size_t length = std::strlen(text);
  if (!std::memchr(text, 0xFF, length)) return static_cast<int>(length);
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<uint8_t>(text[i]) != 0xFF) {
      ++cells;
      continue;
    }
    if (length - i - 1 < 2) break;  // the stop escape
    const uint8_t code = static_cast<uint8_t>(text[i + 1]);
    if (code == 0x02) {
      i += 2;
    } else if (code == 0x01) {
      if (length - i - 1 < 3) break;
      cells += static_cast<uint8_t>(text[i + 2]);
      i += 3;
    } else {
      ++cells;
      ++i;
    }
  }
  return cells;
}

// The screen cells that cells written from buffer cell (x, y) on can
// change: that stretch of its row, or the whole rows it runs onto.
Rect WrittenRect(const Window& w, int x, int y, int cells) {
  const int lastRow = y + (x - 1 + std::max(cells, 1) - 1) / w.canvasWidth;
  Rect r{x, y, x + cells - 1, std::min(lastRow, static_cast<int>(w.canvasHeight))};
  if (lastRow > y) r = {1, y, w.canvasWidth, r.bottom};
  return {w.canvasX + r.left - 1, w.canvasY + r.top - 1, w.canvasX + r.right - 1,
          w.canvasY + r.bottom - 1};
}

// Moves canvas, view and cursor by the same amount; the cursor is kept in screen coordinates and
// has to follow.
void Shift(Window* w, int dx, int dy) {
  w->canvasX = static_cast<int16_t>(w->canvasX + dx);
  w->viewX = static_cast<int16_t>(w->viewX + dx);
  w->cursor.column = static_cast<uint8_t>(w->cursor.column + dx);
  w->canvasY = static_cast<int16_t>(w->canvasY + dy);
  w->viewY = static_cast<int16_t>(w->viewY + dy);
  w->cursor.row = static_cast<uint8_t>(w->cursor.row + dy);
}

void Unlink(Window* w) {
  StackChanged();
  if (w->below)
    w->below->above = w->above;
  else
    manager.bottom = w->above;
  if (w->above)
    w->above->below = w->below;
  else
    manager.top = w->below;
  w->above = w->below = nullptr;
}

void LinkOnTop(Window* w) {
  StackChanged();
  w->below = manager.top;
  w->above = nullptr;
  if (manager.top)
    manager.top->above = w;
  else
    manager.bottom = w;
  manager.top = w;
}

void FreeComposite() {
  if (!manager.composite) return;
  FreeChecked(manager.composite);
  manager.composite = nullptr;
  // The background shares this memory, so its pointer is cleared too and WriteText on it returns
  // early.
  manager.background.buffer = nullptr;
}

int PlaceOnAxis(int position, int size, int limit) {
  // Only a position wholly off the screen is replaced: with size 10, -8 still shows one cell and
  // stays, -9 becomes 1.
  return (position + size - 1 < 1 || position > limit) ? 1 : position;
}

}  // namespace

void WindowsInit() {
  if (manager.started) return;
  manager.started = true;
  VideoInit();
  CursorOp(CursorOperation::Read, manager.startCursor);
  manager.compositeBytes = Columns() * kCompositeRows * 2;
  manager.composite = static_cast<uint8_t*>(AllocOrDie(manager.compositeBytes));
  FillCells(manager.compositeBytes / 2, manager.fillCharacter, manager.fillAttribute,
            manager.composite);
  Window& b = manager.background;
  b.canvasWidth = b.viewWidth = static_cast<uint8_t>(Columns());
  b.canvasHeight = b.viewHeight = kCompositeRows;
  b.attribute = 0x0F;
  b.bufferBytes = static_cast<uint16_t>(manager.compositeBytes);
  // The background window and the composite are one buffer: text written to it lies under the
  // windows, and the next RebuildComposite replaces it with the fill pattern.
  b.buffer = manager.composite;
  b.visible = true;
  platform::RegisterExitAction(FreeComposite);
}

Window* TopWindow() { return manager.top; }
Window* BottomWindow() { return manager.bottom; }
Window* BackgroundWindow() {
  WindowsInit();
  return &manager.background;
}
const uint8_t* CompositeBuffer() {
  WindowsInit();
  return manager.composite;
}

// Takes effect at the next RebuildComposite; nothing is redrawn here.
void SetFillPattern(uint8_t character, uint8_t attribute) {
  manager.fillCharacter = character;
  manager.fillAttribute = attribute;
}
uint8_t FillCharacter() { return manager.fillCharacter; }
uint8_t FillAttribute() { return manager.fillAttribute; }
void SetRestoreFromComposite(bool on) { manager.restoreFromComposite = on; }
bool RestoreFromComposite() { return manager.restoreFromComposite; }
// Returned by reference so that ShowNote can store its window; CloseWindow resets it.
Window*& NoteWindow() { return manager.note; }

int OpenWindow(uint8_t number, int x, int y, int width, int height, uint8_t attribute,
               uint8_t frameAttribute, uint8_t shadowAttribute, const uint8_t* frame,
               int titlePosition, const char* title) {
  WindowsInit();
  if (width < 1 || height < 1 || width > Columns() || height > Rows()) return 0;
  x = PlaceOnAxis(x, width, Columns());
  y = PlaceOnAxis(y, height, Rows());
  void* record = TryAllocate(sizeof(Window));
  if (!record) return 0;
  const int bytes = width * height * 2;
  auto* buffer = static_cast<uint8_t*>(TryAllocate(bytes));
  if (!buffer) {
    FreeChecked(record);
    return 0;
  }
  if (TopShown()) {
    // The screen shows the top window as it was last drawn; a change to
    // it not yet shown goes into the composite, not onto the screen.
    if (Unshown(*manager.top)) MarkWritten(ClipToScreen(AreaRect(*manager.top)));
    ForgetUnshown(*manager.top);
    Draw(*manager.top, CompositeTarget());
  }
  Window* w = new (record) Window;
  w->number = number;
  w->canvasX = w->viewX = static_cast<int16_t>(x);
  w->canvasY = w->viewY = static_cast<int16_t>(y);
  w->canvasWidth = w->viewWidth = static_cast<uint8_t>(width);
  w->canvasHeight = w->viewHeight = static_cast<uint8_t>(height);
  w->attribute = attribute;
  w->frameAttribute = frameAttribute;
  w->shadowAttribute = shadowAttribute;
  // A frame text shorter than eight characters leaves the rest 0.
  for (int i = 0; frame && i < 8 && frame[i]; ++i) w->frame[i] = frame[i];
  w->titlePosition = static_cast<uint8_t>(std::clamp(titlePosition, 0, 255));
  if (title) std::strncpy(w->title, title, kTitleLimit);
  w->bufferBytes = static_cast<uint16_t>(bytes);
  w->buffer = buffer;
  FillCells(width * height, ' ', attribute, buffer);
  w->cursor = HiddenCursor();
  w->cursor.column = static_cast<uint8_t>(x);
  w->cursor.row = static_cast<uint8_t>(y);
  LinkOnTop(w);
  return 1;
}

void CloseWindow(Window*& handle) {
  // The handle may be the manager's own note reference, which is cleared
  // below: work on a copy.
  Window* w = handle;
  if (!w || w == &manager.background) return;
  if (w->visible) Hide(w);
  const bool wasTop = w == manager.top;
  Unlink(w);
  if (wasTop) RebuildComposite();
  if (manager.note == w) manager.note = nullptr;
  ForgetUnshown(*w);
  FreeChecked(w->buffer);
  w->~Window();
  FreeChecked(w);
  handle = nullptr;
  if (manager.top) {
    CursorState c = manager.top->cursor;
    CursorOp(CursorOperation::Move, c);
  }
}

void RedrawWindow(Window* w) {
  StackChanged();  // its visibility may just have been set
  if (!w || !w->visible) return;
  if (w == &manager.background) {
    ShowBufferChange(w);
  } else if (w == manager.top) {
    DrawOnScreen(*w, true);
  } else {
    RedrawLower(*w, true);
  }
}

void ShowWindow(Visibility flag, Window* w) {
  const bool show = flag == Visibility::Shown;
  if (!w || w == &manager.background || w->visible == show) return;
  if (show) {
    w->visible = true;
    RedrawWindow(w);
  } else {
    Hide(w);
  }
}

void RefreshScreen() {
  WindowsInit();
  StackChanged();
  RebuildComposite();
  CopyCompositeToScreen();
  if (TopShown()) DrawOnScreen(*manager.top, true);
}

void RaiseWindow(Window* w) {
  if (!w || w == manager.top || w == &manager.background) return;
  Window* formerTop = manager.top;
  Unlink(w);
  LinkOnTop(w);
  // Raising a visible window changes what covers what, so everything is redrawn. A hidden one
  // shows nothing, but the former top is now a lower window and RedrawWindow puts it into the
  // composite.
  if (w->visible)
    RefreshScreen();
  else
    RedrawWindow(formerTop);
}

namespace {

// Shows a write of cells buffer cells from cell index start on, of which
// those from first to last (counted from start) changed; none when first >
// last.  Only the cells that changed are drawn (fields are mostly written
// again as they were).
void ShowWrite(Window* w, int start, int cells, int first, int last) {
  if (!w->visible) return;
  // A window made visible by setting the flag alone joins the list now.
  const std::vector<Window*>& shown = ShownBelowTop();
  if (w != manager.top && w != &manager.background &&
      std::find(shown.begin(), shown.end(), w) == shown.end())
    StackChanged();
  if (first > last) {
    if (ShowsBuffer(*w)) return;
    first = 0;
    last = cells - 1;
  }
  const int from = start + first;
  const Rect changed =
      WrittenRect(*w, from % w->canvasWidth + 1, from / w->canvasWidth + 1, last - first + 1);
  ShowBufferChange(w, &changed);
}

bool WritableAt(const Window* w, int x, int y) {
  return x >= 1 && y >= 1 && x <= w->canvasWidth && y <= w->canvasHeight && w->buffer;
}

}  // namespace

void WriteText(const char* text, uint8_t attribute, int x, int y, Window* w) {
  if (!text) return;
  if (!w) {
    WriteCoded(x, y, MapAttribute(attribute), RunDirection::Horizontal, Columns(),
               Columns() * Rows() * 2, Video().screen, text);
    MarkScreenWritten(x, y, CodedTextCells(text));
    return;
  }
  if (!WritableAt(w, x, y)) return;
  const int start = (y - 1) * w->canvasWidth + (x - 1);
  const int cells = std::min(CodedTextCells(text), w->bufferBytes / 2 - start);
  // What the cells held, to find the ones that changed.
  uint8_t before[512];
  const std::size_t bytes = static_cast<std::size_t>(std::max(cells, 0)) * 2;
  const bool compared = w->visible && w != &manager.background && bytes <= sizeof before;
  const uint8_t* written = w->buffer + start * 2;
  if (compared) std::memcpy(before, written, bytes);
  WriteCoded(x, y, attribute, RunDirection::Horizontal, w->canvasWidth, w->bufferBytes, w->buffer,
             text);
  int first = 0, last = cells - 1;
  if (compared && std::memcmp(before, written, bytes) == 0) {
    first = cells;
  } else if (compared) {
    while (before[first * 2] == written[first * 2] &&
           before[first * 2 + 1] == written[first * 2 + 1])
      ++first;
    while (before[last * 2] == written[last * 2] && before[last * 2 + 1] == written[last * 2 + 1])
      --last;
  }
  ShowWrite(w, start, cells, first, last);
}

void WritePlainText(const char* text, int length, uint8_t attribute, int x, int y, Window* w) {
  if (!text || length <= 0) return;
  if (!w) {
    const long offset = (static_cast<long>(y - 1) * Columns() + (x - 1)) * 2;
    const long limit = static_cast<long>(Columns()) * Rows() * 2;
    if (offset < 0 || offset >= limit) return;
    const int cells = static_cast<int>(std::min<long>(length, (limit - offset) / 2));
    const uint8_t shown = MapAttribute(attribute);
    uint8_t* cell = Video().screen + offset;
    for (int i = 0; i < cells; ++i, cell += 2) {
      if (text[i] != 0) cell[0] = static_cast<uint8_t>(text[i]);
      if (shown != 0) cell[1] = shown;
    }
    MarkScreenWritten(x, y, cells);
    return;
  }
  if (!WritableAt(w, x, y)) return;
  const int start = (y - 1) * w->canvasWidth + (x - 1);
  const int cells = std::min(length, w->bufferBytes / 2 - start);
  // Written and compared in one pass: only the cells that change are shown.
  uint8_t* cell = w->buffer + start * 2;
  int first = cells, last = -1;
  int i = 0;
  if (attribute != 0) {
    // The usual case, whole cells: runs of unchanged ones are passed over
    // four at a time.
    for (; i + 4 <= cells && text[i] && text[i + 1] && text[i + 2] && text[i + 3]; i += 4) {
      const uint8_t expected[8] = {static_cast<uint8_t>(text[i]),     attribute,
                                   static_cast<uint8_t>(text[i + 1]), attribute,
                                   static_cast<uint8_t>(text[i + 2]), attribute,
                                   static_cast<uint8_t>(text[i + 3]), attribute};
      if (std::memcmp(expected, cell + i * 2, 8) != 0) break;
    }
  }
  for (cell += i * 2; i < cells; ++i, cell += 2) {
    const uint8_t character = text[i] != 0 ? static_cast<uint8_t>(text[i]) : cell[0];
    const uint8_t cellAttribute = attribute != 0 ? attribute : cell[1];
    if (cell[0] == character && cell[1] == cellAttribute) continue;
    cell[0] = character;
    cell[1] = cellAttribute;
    first = std::min(first, i);
    last = i;
  }
  if (w == &manager.background) {
    ShowWrite(w, start, cells, 0, cells - 1);
    return;
  }
  ShowWrite(w, start, cells, first, last);
}

int ReadCells(int x, int y, int count, char* characters, char* attributes, Window* w) {
  if (characters) characters[0] = 0;
  if (attributes) attributes[0] = 0;
  if (!w || !characters || !attributes || !w->buffer) return 0;
  if (x < 1 || y < 1 || x > w->canvasWidth || y > w->canvasHeight) return 0;
  // Stops at the row's end: x = 15 in a 20-cell canvas yields at most 6 cells. Both outputs need
  // room for the count plus a zero.
  count = std::clamp(count, 0, w->canvasWidth - x + 1);
  const uint8_t* cell = w->buffer + ((y - 1) * w->canvasWidth + (x - 1)) * 2;
  for (int i = 0; i < count; ++i) {
    characters[i] = static_cast<char>(cell[i * 2]);
    attributes[i] = static_cast<char>(cell[i * 2 + 1]);
  }
  characters[count] = 0;
  attributes[count] = 0;
  return count;
}

void WriteCells(int x, int y, int count, const char* characters, const char* attributes,
                Window* w) {
  if (StoreCells(x, y, count, characters, attributes, w)) RedrawWindow(w);
}

bool StoreCells(int x, int y, int count, const char* characters, const char* attributes,
                Window* w) {
  if (!w || !characters || !attributes || !w->buffer) return false;
  if (x < 1 || y < 1 || x > w->canvasWidth || y > w->canvasHeight) return false;
  count = std::min({count, w->canvasWidth - x + 1, static_cast<int>(std::strlen(characters)),
                    static_cast<int>(std::strlen(attributes))});
  if (count <= 0) return false;
  uint8_t* cell = w->buffer + ((y - 1) * w->canvasWidth + (x - 1)) * 2;
  for (int i = 0; i < count; ++i) {
    cell[i * 2] = static_cast<uint8_t>(characters[i]);
    cell[i * 2 + 1] = static_cast<uint8_t>(attributes[i]);
  }
  if (w->visible && w != &manager.background && !Unshown(*w)) manager.unshown.push_back(w);
  return true;
}

void MoveWindow(int x, int y, Window* w) {
  if (!w || w == &manager.background) return;
  const bool wasVisible = w->visible;
  // Hidden before the coordinates change, since Hide erases the area they give. A target wholly
  // off the screen is refused and the window comes back where it was.
  if (wasVisible) Hide(w);
  if (x <= Columns() && x + w->viewWidth - 1 >= 1 && y <= Rows() && y + w->viewHeight - 1 >= 1)
    Shift(w, x - w->viewX, y - w->viewY);
  if (wasVisible) ShowWindow(Visibility::Shown, w);
}

void StepWindow(WindowStep direction, Window* w) {
  if (!w || !w->visible || w == &manager.background) return;
  int dx = 0, dy = 0;
  switch (direction) {
    case WindowStep::Up:
      if (w->viewY + w->viewHeight - 3 < 0) return;
      dy = -1;
      break;
    case WindowStep::Down:
      if (w->viewY >= Rows()) return;
      dy = 1;
      break;
    case WindowStep::Left:
      if (w->viewX + w->viewWidth - 3 < 0) return;
      dx = -1;
      break;
    case WindowStep::Right:
      if (w->viewX >= Columns()) return;
      dx = 1;
      break;
    default: return;
  }
  if (w != manager.top) {
    Hide(w);
    Shift(w, dx, dy);
    ShowWindow(Visibility::Shown, w);
    return;
  }
  // The top window: what it uncovers comes back from the composite, and
  // redrawing it at the new place covers the rest.
  EraseTopArea(*w);
  Shift(w, dx, dy);
  DrawOnScreen(*w, true);
}

void ResizeView(int left, int top, int right, int bottom, Window* w) {
  if (!w || w == &manager.background) return;
  // The amounts are growth per side, negative to shrink: columns 10 to 19 with left 2 and right -3
  // become 8 to 16. A view that would be empty or leave the canvas is refused and nothing changes.
  const int x = w->viewX - left, y = w->viewY - top;
  const int width = w->viewWidth + left + right, height = w->viewHeight + top + bottom;
  if (width < 1 || height < 1 || x < w->canvasX || y < w->canvasY ||
      x + width > w->canvasX + w->canvasWidth || y + height > w->canvasY + w->canvasHeight)
    return;
  const bool wasVisible = w->visible;
  if (wasVisible) Hide(w);
  w->viewX = static_cast<int16_t>(x);
  w->viewY = static_cast<int16_t>(y);
  w->viewWidth = static_cast<uint8_t>(width);
  w->viewHeight = static_cast<uint8_t>(height);
  w->cursor.column = static_cast<uint8_t>(x);
  w->cursor.row = static_cast<uint8_t>(y);
  if (wasVisible) ShowWindow(Visibility::Shown, w);
}

void RecolourWindow(uint8_t attribute, Window* w) {
  if (!w || !w->buffer) return;
  // Attributes are the odd bytes. Only cells still in the window's own colour change; text written
  // in another attribute keeps it.
  for (int i = 1; i < w->bufferBytes; i += 2)
    if (w->buffer[i] == w->attribute) w->buffer[i] = attribute;
  w->attribute = attribute;
  RedrawWindow(w);
}

void CloseAllWindows() {
  while (manager.bottom) {
    // A local pointer, because CloseWindow nulls its handle; each close moves manager.bottom up
    // until the list is empty.
    Window* w = manager.bottom;
    CloseWindow(w);
  }
  CursorOp(CursorOperation::Move, manager.startCursor);
}

}  // namespace qv
