/*
 * Compiles the text form of window files into their bytes. ParseWindowFileSource splits the text
 * into lines and reads one directive at a time. For a window block it hands the shared SourceLines
 * cursor to ParseDrawnWindow, which consumes the drawing up to "end" and turns it into a record,
 * its text items and the expected screen cells. BuildWindowFile then passes the collected header
 * and records to the writers of wfile_format.h. Parsers return false at the first problem and
 * leave a message. The inner helpers write it without a line number, and a caller that knows the
 * line adds it through AtLine.
 */
#include "formats/wfile_source.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/cp437.h"

namespace qv {

namespace {

// Used for at=centre; explicit positions are not checked against this size.
constexpr int kDesignColumns = 80;  // the screen the resources are drawn for
constexpr int kDesignRows = 25;

// UTF-8 to CP437, refusing characters the code page lacks.
bool ToCp437(const std::string& utf8, std::string& out) {
  out.clear();
  // The loop has no step of its own: DecodeUtf8 moves pos past the character it decodes.
  for (std::size_t pos = 0; pos < utf8.size();) {
    int c = UnicodeToCp437(DecodeUtf8(utf8, pos));
    if (c < 0) return false;
    out += static_cast<char>(c);
  }
  return true;
}

// Takes decimal digits with an optional leading minus; blanks and a plus sign are refused. On
// failure value keeps what it held, so callers can preset a default.
bool ParseNumber(const std::string& text, int& value) {
  // Six characters at most keep the number between -99999 and 999999, so std::stoi below can
  // neither overflow nor throw.
  if (text.empty() || text.size() > 6) return false;
  std::size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size()) return false;
  for (std::size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  value = std::stoi(text);
  return true;
}

// A missing key yields the fallback, but a key that is present must parse. A bare word such as
// "attr" is stored with an empty value and therefore fails instead of falling back.
bool ReadAttribute(const Settings& settings, const char* key, uint8_t fallback, uint8_t& value,
                   std::string& error) {
  auto found = settings.find(key);
  if (found == settings.end()) {
    value = fallback;
    return true;
  }
  if (ParseHexByte(found->second, value)) return true;
  error = std::string(key) + "= needs a colour of two hex digits";
  return false;
}

// The character that fills most of an edge (a title may cover some of it).
char MostFrequent(const std::string& edge) {
  std::map<char, int> counts;
  for (char c : edge) ++counts[c];
  // Starting with the first character and replacing it only on a strictly higher count lets the
  // character that comes first in the edge win a tie.
  char best = edge.empty() ? ' ' : edge[0];
  for (char c : edge)
    if (counts[c] > counts[best]) best = c;
  return best;
}

// Finds a title set into a frame line (corners included) and its position in
// the group base (0 top, 3 bottom).  Returns false on a title that is not
// at the left, the centre or the right.
bool FindTitle(const std::string& line, char edge, int base, std::string& title, int& position,
               std::string& error) {
  const int length = static_cast<int>(line.size());
  // The title runs from the first to the last cell that differs from the edge character, so blanks
  // set around the words belong to it, and edge characters between words stay in it.
  int first = -1, last = -1;
  for (int i = 1; i < length - 1; ++i) {
    if (line[i] != edge) {
      if (first < 0) first = i;
      last = i;
    }
  }
  // An edge without a title is no error: title stays empty and position keeps the caller's
  // default.
  if (first < 0) return true;
  title = line.substr(first, last - first + 1);
  const int t = static_cast<int>(title.size());
  // Columns count from 1 with the corner as column 1. In a line of 20 cells a title of 4 is
  // centred at column (20 - 4 + 1) / 2 = 8, left at column 2 and right at column 16, where it
  // fills 16 to 19 before the corner at 20.
  const int p = first + 1;
  if (t > kWindowTitleMax) {
    error = "a title holds at most 40 characters";
    return false;
  }
  // The centre is tested first because a long title can meet two conditions. With 20 cells and a
  // title of 17, centre and left are both column 2, and the title counts as centred.
  if (p == (length - t + 1) / 2) {
    position = base + 1;
  } else if (p == 2) {
    position = base;
  } else if (p == length - t) {
    position = base + 2;
  } else {
    error = "a title must start just after the corner, be centred, or end just before the corner";
    return false;
  }
  return true;
}

// The raw block of one window, frame ring included. The drawing alone sets the width, counting
// blanks typed at the end of a row.
struct Layers {
  std::vector<std::string> drawing;  // CP437, padded to width
  std::vector<std::string> paint;    // legend letters, padded to width
  int width = 0;
};

// Starts right after the directive line and leaves the cursor behind "end". Rows are stored
// untrimmed because their leading blanks place the text; only the tests for "end" and "paint" look
// at the trimmed line.
bool ReadLayers(SourceLines& source, Layers& layers, std::string& error) {
  bool painting = false;
  // No block line has been read yet, so this is the directive's line, which a missing "end" is
  // reported against.
  int firstLine = source.LineNumber();
  while (source.next < source.lines.size()) {
    const std::string& raw = source.lines[source.next++];
    std::string trimmed = Trim(raw);
    if (trimmed == "end") {
      // Paint rows are brought to the drawing's width too, so anything painted further right is
      // cut off. The number of paint rows may still differ from the number of drawing rows.
      for (auto* rows : {&layers.drawing, &layers.paint})
        for (std::string& row : *rows) row.resize(layers.width, ' ');
      return true;
    }
    if (trimmed == "paint" && !painting) {
      painting = true;
      continue;
    }
    std::string row;
    if (!ToCp437(raw, row)) {
      error = AtLine(source.LineNumber(), "a character that code page 437 does not have");
      return false;
    }
    (painting ? layers.paint : layers.drawing).push_back(row);
    if (!painting) layers.width = std::max(layers.width, static_cast<int>(row.size()));
  }
  error = AtLine(firstLine, "window without its \"end\" line");
  return false;
}

// The frame of a framed drawing: eight characters and the title.
bool ReadFrame(const Layers& layers, WindowRecord& record, std::string& error) {
  // The caller has already ensured at least one cell inside the frame, so there are three rows and
  // three columns or more. The accesses to d[1] and the substr calls rely on that.
  const auto& d = layers.drawing;
  const int w = layers.width;
  const int h = static_cast<int>(d.size());
  // A title hides part of the edge, so the edge character is found by majority: it must occur more
  // often than any single character of the title, or as often and earlier.
  char top = MostFrequent(d[0].substr(1, w - 2));
  char bottom = MostFrequent(d[h - 1].substr(1, w - 2));
  char left = d[1][0];
  char right = d[1][w - 1];
  // The sides carry no title, so each inner row must repeat the side characters of the first inner
  // row. The record has room for one character per side.
  for (int r = 1; r < h - 1; ++r) {
    if (d[r][0] != left || d[r][w - 1] != right) {
      error = "the frame's left and right edges must run straight down row " +
              std::to_string(r + 1) + " of the drawing";
      return false;
    }
  }
  // Clockwise from the top edge and ending with the top-left corner, the order of the record's
  // frame bytes.
  record.frame = {static_cast<uint8_t>(top),    static_cast<uint8_t>(d[0][w - 1]),
                  static_cast<uint8_t>(right),  static_cast<uint8_t>(d[h - 1][w - 1]),
                  static_cast<uint8_t>(bottom), static_cast<uint8_t>(d[h - 1][0]),
                  static_cast<uint8_t>(left),   static_cast<uint8_t>(d[0][0])};
  // A record whose top edge is 0 has no frame, so this drawing would lose its frame when the file
  // is read.
  if (top == 0) {
    error = "a frame's top edge cannot be character 0";
    return false;
  }
  std::string topTitle, bottomTitle;
  // Positions 0 to 2 are left, centre and right on the top edge, 3 to 5 the same on the bottom.
  // The defaults are the two centres.
  int topPosition = 1, bottomPosition = 4;
  if (!FindTitle(d[0], top, 0, topTitle, topPosition, error)) return false;
  if (!FindTitle(d[h - 1], bottom, 3, bottomTitle, bottomPosition, error)) return false;
  if (!topTitle.empty() && !bottomTitle.empty()) {
    error = "a window has one title, on its top or its bottom edge";
    return false;
  }
  record.title = topTitle.empty() ? bottomTitle : topTitle;
  record.titlePosition =
      static_cast<uint8_t>(topTitle.empty() && !bottomTitle.empty() ? bottomPosition : topPosition);
  if (record.title.empty()) record.titlePosition = 1;
  return true;
}

// The box-drawing characters of code page 437 (single and double lines).
bool IsLineDrawing(uint8_t c) { return c >= 0xB3 && c <= 0xDA; }

}  // namespace

std::string Trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string AtLine(int line, const std::string& message) {
  return "line " + std::to_string(line) + ": " + message;
}

// Accepts both LF and CR LF line ends. Empty text gives no lines.
SourceLines SplitSourceLines(std::string_view text) {
  SourceLines source;
  std::size_t start = 0;
  // The test includes start == size, so text ending in a line break yields one extra empty line,
  // which is dropped after the loop. "a\n" gives one line, while "a\n\n" gives "a" and an empty
  // line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    source.lines.push_back(line);
    start = end + 1;
  }
  if (!source.lines.empty() && source.lines.back().empty()) source.lines.pop_back();
  return source;
}

// Clears its outputs first, so callers can reuse them. A bare word after the name goes into words,
// which keeps its order, and also into settings, where flags such as "framed" are looked up.
bool ParseDirective(const std::string& line, std::string& name, std::vector<std::string>& words,
                    Settings& settings, std::string& error) {
  name.clear();
  words.clear();
  settings.clear();
  std::size_t pos = 0;
  bool first = true;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    // "#" starts a comment only where a word would start; inside a word, as in a#b, it is an
    // ordinary character.
    if (pos >= line.size() || line[pos] == '#') break;
    std::string key, value;
    bool hasValue = false;
    // Characters go to the key until the first "=" and to the value from then on, so a further "="
    // becomes part of the value.
    std::string* target = &key;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') {
      char c = line[pos];
      if (c == '"') {
        // Quoted text is appended whole, so blanks and "=" inside it neither end the word nor
        // split it. Quotes may open in the middle of a word, as in a="two words".
        std::size_t close = line.find('"', pos + 1);
        if (close == std::string::npos) {
          error = "a quoted text without its closing quote";
          return false;
        }
        *target += line.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        continue;
      }
      if (c == '=' && !hasValue) {
        hasValue = true;
        target = &value;
      } else {
        *target += c;
      }
      ++pos;
    }
    if (first) {
      name = key;
      first = false;
    } else if (hasValue) {
      settings[key] = value;
    } else {
      words.push_back(key);
      // emplace leaves an existing entry alone, so in "lines=25 lines" the value 25 survives. Of
      // two key=value words with the same key, the later one wins.
      settings.emplace(key, "");
    }
  }
  return true;
}

// Requires exactly two digits in either case, so 7 must be written 07. 1E gives 1 * 16 + 14 = 30.
// value is written only on success.
bool ParseHexByte(const std::string& text, uint8_t& value) {
  if (text.size() != 2) return false;
  unsigned result = 0;
  for (char c : text) {
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                         : -1;
    if (digit < 0) return false;
    result = result * 16 + digit;
  }
  value = static_cast<uint8_t>(result);
  return true;
}

// Splits at the first comma, so "3,4,5" fails on its second part "4,5". first may already be
// changed when the call fails.
bool ParseNumberPair(const std::string& text, int& first, int& second) {
  std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  return ParseNumber(text.substr(0, comma), first) && ParseNumber(text.substr(comma + 1), second);
}

// Adds to the legend or replaces letters in it, so several legend lines build on each other. "."
// is refused because it marks an unpainted cell in paint rows.
bool ParseLegend(const Settings& settings, Legend& legend, std::string& error) {
  for (const auto& [letter, colour] : settings) {
    uint8_t value = 0;
    if (letter.size() != 1 || letter == "." || !ParseHexByte(colour, value)) {
      error = "a legend entry is one letter, \"=\" and a colour of two hex digits";
      return false;
    }
    legend[letter[0]] = value;
  }
  return true;
}

std::string EncodeCodedText(const std::string& characters) {
  std::string out;
  for (std::size_t i = 0; i < characters.size();) {
    // The count is stored in one byte, so a run stops at 255. 300 equal characters become repeats
    // of 255 and 45.
    std::size_t run = 1;
    while (i + run < characters.size() && characters[i + run] == characters[i] && run < 255) ++run;
    // FFh as a character goes through a repeat, whose three bytes after the
    // escape never trip the "too few bytes left" stop of coded text.
    if (run >= 5 || static_cast<uint8_t>(characters[i]) == 0xFF) {
      // A repeat takes four bytes: FFh, 01h, the count and the character. That is why runs shorter
      // than 5 are written plainly. ParseDrawnWindow counts cells by this same layout, so both
      // must change together.
      out += '\xFF';
      out += '\x01';
      out += static_cast<char>(run);
      out += characters[i];
    } else {
      out.append(run, characters[i]);
    }
    i += run;
  }
  return out;
}

// "Ab cd  ef" in one colour gives "Ab cd" at column 1 and "ef" at column 8: one blank is bridged,
// two end the item. All three inputs need one entry per cell.
std::vector<TextItem> SplitRowIntoItems(const std::string& characters,
                                        const std::vector<uint8_t>& attributes,
                                        const std::vector<bool>& painted, uint8_t row) {
  const std::size_t n = characters.size();
  // A painted blank counts as content, so a coloured bar without text still becomes an item.
  auto significant = [&](std::size_t c) { return characters[c] != ' ' || painted[c]; };
  std::vector<TextItem> items;
  for (std::size_t i = 0; i < n;) {
    if (!significant(i)) {
      ++i;
      continue;
    }
    const uint8_t attribute = attributes[i];
    std::size_t end = i + 1;
    for (;;) {
      // The item grows while content keeps its colour. The colour of a bridged blank is not
      // compared; the blank simply takes the item's attribute.
      if (end < n && significant(end) && attributes[end] == attribute) {
        ++end;
      } else if (end + 1 < n && !significant(end) && significant(end + 1) &&
                 attributes[end + 1] == attribute) {
        end += 2;  // a single blank between words stays inside the item
      } else {
        break;
      }
    }
    TextItem item;
    item.attribute = attribute;
    item.column = static_cast<uint8_t>(i + 1);
    item.row = row;
    item.text = EncodeCodedText(characters.substr(i, end - i));
    items.push_back(item);
    i = end;
  }
  return items;
}

// Works in steps that build on each other: colours, layers, size, frame, position, cells, then
// text items. Every failure returns an error that already carries its line.
bool ParseDrawnWindow(SourceLines& source, const Settings& settings, const Legend& legend,
                      DrawnWindow& window, std::string& error) {
  const int line = source.LineNumber();
  window = DrawnWindow{};
  window.sourceLine = line;
  window.framed = settings.count("framed") > 0;
  WindowRecord& record = window.record;
  std::string message;
  if (!ReadAttribute(settings, "attr", 0x07, record.attribute, message) ||
      !ReadAttribute(settings, "frame", record.attribute, record.frameAttribute, message) ||
      !ReadAttribute(settings, "shadow", 0x00, record.shadowAttribute, message)) {
    error = AtLine(line, message);
    return false;
  }
  uint8_t textAttribute = 0, lineAttribute = 0;
  if (!ReadAttribute(settings, "text", record.attribute, textAttribute, message) ||
      !ReadAttribute(settings, "lines", textAttribute, lineAttribute, message)) {
    error = AtLine(line, message);
    return false;
  }
  Layers layers;
  if (!ReadLayers(source, layers, error)) return false;
  const int drawnHeight = static_cast<int>(layers.drawing.size());
  const int inset = window.framed ? 1 : 0;

  // The record's size leaves out the frame: a framed drawing of 20 by 5 gives a window of 18 by 3.
  int width = layers.width - 2 * inset;
  int height = drawnHeight - 2 * inset;
  if (auto size = settings.find("size"); size != settings.end()) {
    // ParseNumberPair overwrites width and height, and the comparisons after it test the new
    // values against the drawing. Keep this order.
    if (window.framed || !ParseNumberPair(size->second, width, height) || width < layers.width ||
        height < drawnHeight) {
      error = AtLine(line, "size=W,H is for windows without a frame and must hold the drawing");
      return false;
    }
  }
  // This must stay ahead of ReadFrame, which indexes the second row and the last column. It also
  // rejects an empty drawing without size=, and keeps width and height within the record's single
  // bytes.
  if (width < 1 || height < 1 || width > 80 || height > 50) {
    error = AtLine(line, "a window is 1 to 80 columns wide and 1 to 50 rows high inside its frame");
    return false;
  }
  if (window.framed) {
    for (const std::string& row : layers.drawing) {
      // Rows were padded with blanks to the widest one, so a row that is too short shows up here
      // as one whose last non-blank cell lies left of the right edge.
      std::size_t last = row.find_last_not_of(' ');
      if (last == std::string::npos || static_cast<int>(last) != layers.width - 1) {
        error = AtLine(line, "every row of a framed drawing ends with its right edge");
        return false;
      }
    }
    if (!ReadFrame(layers, record, error)) {
      // ReadFrame reports without a line number, so the directive's line is added here.
      error = AtLine(line, error);
      return false;
    }
  } else {
    record.frame = {};
    record.titlePosition = 1;
  }

  auto at = settings.find("at");
  const int outerWidth = width + 2 * inset;
  const int outerHeight = height + 2 * inset;
  if (at == settings.end()) {
    error = AtLine(line, "a window needs at=X,Y or at=centre");
    return false;
  }
  if (at->second == "centre") {
    // The outer size is what gets centred. A drawing of 20 by 5 starts at column (80 - 20) / 2 + 1
    // = 31 and row (25 - 5) / 2 + 1 = 11.
    window.screenX = (kDesignColumns - outerWidth) / 2 + 1;
    window.screenY = (kDesignRows - outerHeight) / 2 + 1;
  } else if (!ParseNumberPair(at->second, window.screenX, window.screenY)) {
    error = AtLine(line, "at= needs a column and a row, as at=1,1");
    return false;
  }
  // The record positions the window's inside, so a framed drawing at 1,1 is stored as x = 2, y =
  // 2.
  record.x = static_cast<int16_t>(window.screenX + inset);
  record.y = static_cast<int16_t>(window.screenY + inset);
  record.width = static_cast<uint8_t>(width);
  record.height = static_cast<uint8_t>(height);

  // The cells as they will show: the drawing (padded to the window) and the
  // colours the text items give them.
  window.cells.assign(outerHeight, std::string(outerWidth, ' '));
  // With size= the drawing fills the top-left part and the remaining cells stay blank.
  for (int r = 0; r < drawnHeight; ++r)
    window.cells[r].replace(0, layers.drawing[r].size(), layers.drawing[r]);
  window.attributes.assign(outerHeight, std::vector<uint8_t>(outerWidth, record.attribute));
  if (window.framed) {
    for (int r = 0; r < outerHeight; ++r)
      for (int c = 0; c < outerWidth; ++c)
        if (r == 0 || c == 0 || r == outerHeight - 1 || c == outerWidth - 1)
          window.attributes[r][c] = record.frameAttribute;
  }
  // Each inner row is coloured in rising priority: the text colour, then the lines colour for
  // box-drawing characters, then the paint letters. Paint over the frame ring is never looked at.
  for (int r = 0; r < height; ++r) {
    const std::string& full = window.cells[r + inset];
    std::string characters = full.substr(inset, width);
    std::vector<uint8_t> colours(width, textAttribute);
    for (int c = 0; c < width; ++c)
      if (IsLineDrawing(static_cast<uint8_t>(characters[c]))) colours[c] = lineAttribute;
    std::vector<bool> painted(width, false);
    // The paint layer may have fewer rows than the window; a missing row paints nothing.
    const std::string* paintRow =
        r + inset < static_cast<int>(layers.paint.size()) ? &layers.paint[r + inset] : nullptr;
    for (int c = 0; paintRow && c < width; ++c) {
      char letter = c + inset < static_cast<int>(paintRow->size()) ? (*paintRow)[c + inset] : ' ';
      if (letter == ' ' || letter == '.') continue;
      auto colour = legend.find(letter);
      if (colour == legend.end()) {
        error = AtLine(line, std::string("paint letter '") + letter + "' is not in the legend");
        return false;
      }
      // A letter marks its cell as painted even if its colour equals the text colour, which makes
      // a blank there part of an item.
      colours[c] = colour->second;
      painted[c] = true;
    }
    for (TextItem& item :
         SplitRowIntoItems(characters, colours, painted, static_cast<uint8_t>(r + 1)))
      record.items.push_back(item);
  }
  // The shown colours follow the items, blanks inside an item included.
  for (const TextItem& item : record.items) {
    int covered = 0;  // cells the item's coded text writes
    for (std::size_t i = 0; i < item.text.size();) {
      if (static_cast<uint8_t>(item.text[i]) == 0xFF) {
        // A repeat covers as many cells as its third byte says and takes four bytes of text; any
        // other byte covers one cell.
        covered += static_cast<uint8_t>(item.text[i + 2]);
        i += 4;
      } else {
        ++covered;
        ++i;
      }
    }
    for (int c = 0; c < covered; ++c)
      window.attributes[item.row - 1 + inset][item.column - 1 + c + inset] = item.attribute;
  }
  return true;
}

// Directives take effect in file order, so a legend must stand above the windows that use its
// letters. Blank and "#" lines are skipped only between blocks; inside a block they are rows of
// the drawing.
bool ParseWindowFileSource(std::string_view text, WindowFileSource& result, std::string& error) {
  result = WindowFileSource{};
  SourceLines source = SplitSourceLines(text);
  Legend legend;
  // Window numbers used so far; the main window takes no part in this check.
  std::set<int> numbers;
  while (source.next < source.lines.size()) {
    const std::string line = Trim(source.lines[source.next++]);
    const int lineNumber = source.LineNumber();
    if (line.empty() || line[0] == '#') continue;
    std::string name, message;
    std::vector<std::string> words;
    Settings settings;
    if (!ParseDirective(line, name, words, settings, message)) {
      error = AtLine(lineNumber, message);
      return false;
    }
    if (name == "screen") {
      // Preset for a screen line without lines=. Without any screen line the header keeps the
      // defaults of its struct.
      int lines = 25;
      auto found = settings.find("lines");
      if (found != settings.end() &&
          (!ParseNumber(found->second, lines) || lines < 1 || lines > 50)) {
        error = AtLine(lineNumber, "lines= is 1 to 50");
        return false;
      }
      result.header.lines = static_cast<uint8_t>(lines);
      if (!ReadAttribute(settings, "fill", ' ', result.header.fillCharacter, message) ||
          !ReadAttribute(settings, "attr", 0x07, result.header.fillAttribute, message)) {
        error = AtLine(lineNumber, message);
        return false;
      }
    } else if (name == "status") {
      result.header.hasStatusItems = true;
      const std::pair<const char*, StatusItem*> items[] = {
          {"date", &result.header.status.date},
          {"time", &result.header.status.time},
          {"keyboard", &result.header.status.keyboard},
          {"location", &result.header.status.dataLocation}};
      for (auto [key, item] : items) {
        auto found = settings.find(key);
        // An item left out keeps column 0, which means it is not shown.
        if (found == settings.end()) continue;
        int column = 0, row = 0, option = 0;
        std::string value = found->second;
        // Finds the second comma: "3,24,0" splits into the pair "3,24" and the option "0". With
        // fewer than two commas the search finds nothing and the item is refused.
        std::size_t second = value.find(',', value.find(',') + 1);
        bool good = second != std::string::npos &&
                    ParseNumberPair(value.substr(0, second), column, row) &&
                    ParseNumber(value.substr(second + 1), option);
        if (!good || column < 0 || column > 255 || row < 0 || row > 255 || option < 0 ||
            option > 255) {
          error = AtLine(lineNumber, std::string(key) + "= needs column,row,option");
          return false;
        }
        *item = {static_cast<uint8_t>(column), static_cast<uint8_t>(row),
                 static_cast<uint8_t>(option)};
      }
    } else if (name == "legend") {
      if (!ParseLegend(settings, legend, message)) {
        error = AtLine(lineNumber, message);
        return false;
      }
    } else if (name == "main" || name == "window") {
      DrawnWindow window;
      int number = 0;
      // The number must be the first bare word, so "window framed 3" fails. The insert comes last
      // in the condition, so only numbers in range are recorded.
      if (name == "window" && (words.empty() || !ParseNumber(words[0], number) || number < 1 ||
                               number > 255 || !numbers.insert(number).second)) {
        error = AtLine(lineNumber, "a window needs a number 1 to 255 not used before");
        return false;
      }
      if (name == "main" && result.hasMain) {
        error = AtLine(lineNumber, "a file has one main window");
        return false;
      }
      if (!ParseDrawnWindow(source, settings, legend, window, error)) return false;
      // ParseDrawnWindow leaves the number unset, so it is filled in here; the main window gets 0.
      window.record.number = static_cast<uint8_t>(number);
      if (name == "main") {
        result.hasMain = true;
        result.main = window;
      } else {
        result.windows.push_back(window);
      }
    } else {
      error = AtLine(lineNumber, "unknown directive \"" + name + "\"");
      return false;
    }
  }
  // Sections are told apart by their order alone: the first non-zero flag means the main window,
  // so status items without one could not be expressed.
  if (result.header.hasStatusItems && !result.hasMain) {
    error = "status items need a main window: they follow it in the file";
    return false;
  }
  result.header.hasMainWindow = result.hasMain;
  if (result.hasMain) result.header.mainWindow = result.main.record;
  return true;
}

// Expects a source that parsed successfully. The main window is copied into the header again, so
// the bytes follow hasMain and main even if a caller changed them after parsing.
std::string BuildWindowFile(const WindowFileSource& source) {
  std::string out;
  WindowFileHeader header = source.header;
  header.hasMainWindow = source.hasMain;
  if (source.hasMain) header.mainWindow = source.main.record;
  WriteWindowFileHeader(header, out);
  for (const DrawnWindow& window : source.windows) WriteWindowRecord(window.record, out);
  return out;
}

}  // namespace qv
