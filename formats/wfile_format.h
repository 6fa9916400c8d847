// The byte layout of window files (".ZVW" screens, ".ZVH" help texts) and of
// the window records that menu files embed.  This module only turns bytes
// into records and back; making windows from them is window_file.h.  The
// resource compiler writes files through the same code that reads them.
//
// Window file (integers little-endian, "byte" = 8 bits unsigned):
//
//   header   offset 0  byte  screen lines needed (1 is read as 25)
//            offset 1  byte  background fill character
//            offset 2  byte  background fill attribute
//   sections each introduced by a flag byte; the first 0 flag ends them:
//            1st non-zero flag: one window record, the main window
//            2nd non-zero flag: 12 bytes, four status items of 3 bytes
//                               (column, row, option): date, time,
//                               keyboard status, data location
//            further non-zero flags: nothing follows them
//   window records to the end of the file.
//
// Window record, a 60-byte fixed part:
//    0 byte  number 1..255        10 8 bytes frame characters (top edge,
//    1 i16   x (canvas column)          top-right, right edge, bottom-right,
//    3 i16   y (canvas row)             bottom edge, bottom-left, left edge,
//    5 byte  width                      top-left; top edge 0 = no frame)
//    6 byte  height               18 byte  title position 0..11
//    7 byte  attribute            19 byte  title length L (0..40)
//    8 byte  frame attribute      20 40 bytes title, the first L count
//    9 byte  shadow attribute (0 = none)
// then text items, each: flag byte (non-zero = an item follows), attribute,
// column and row within the window (1-based), length N, N bytes of coded
// text; a 0 flag byte ends the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr int kWindowFixedBytes = 60;
inline constexpr int kWindowTitleMax = 40;
inline constexpr int kStatusItemBytes = 12;

// Something records are read from: a file kept open, or bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to count bytes; fewer only at the end of the data.  -1 when the
  // read itself fails.
  virtual long Read(uint8_t* into, std::size_t count) = 0;
  virtual int64_t Position() = 0;
  virtual bool Seek(int64_t position) = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  long Read(uint8_t* into, std::size_t count) override;
  int64_t Position() override { return static_cast<int64_t>(position_); }
  bool Seek(int64_t position) override;

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

enum class ReadStatus {
  Ok,
  End,        // the data ended cleanly before the first byte of the record
  Truncated,  // the data ended inside the record
  ReadError,  // the source failed
};

struct TextItem {
  uint8_t attribute = 0;
  uint8_t column = 1;
  uint8_t row = 1;
  std::string text;  // coded text, at most 255 bytes
};

struct WindowRecord {
  uint8_t number = 0;
  int16_t x = 1;
  int16_t y = 1;
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t attribute = 0;
  uint8_t frameAttribute = 0;
  uint8_t shadowAttribute = 0;
  std::array<uint8_t, 8> frame{};
  uint8_t titlePosition = 0;
  std::string title;  // at most 40 characters
  std::vector<TextItem> items;
};

struct StatusItem {
  uint8_t column = 0;  // 0 = not shown
  uint8_t row = 0;
  uint8_t option = 0;
};

// The four status items of a window file, in file order.
struct StatusItems {
  StatusItem date;
  StatusItem time;
  StatusItem keyboard;
  StatusItem dataLocation;
};

struct WindowFileHeader {
  uint8_t lines = 25;  // as stored; see EffectiveLines
  uint8_t fillCharacter = ' ';
  uint8_t fillAttribute = 0x0F;
  bool hasMainWindow = false;
  WindowRecord mainWindow;
  bool hasStatusItems = false;
  StatusItems status;
};

// The stored line count as a screen size: 1 stands for 25.
int EffectiveLines(uint8_t stored);

// The 60-byte fixed part alone (menus carry it in front of their own
// fields).  A title length above 40 is cut to the 40 bytes the record holds.
void DecodeWindowFixedPart(const uint8_t* bytes, WindowRecord& record);
void EncodeWindowFixedPart(const WindowRecord& record, std::string& out);

// One window record with its text items.
ReadStatus ReadWindowRecord(ByteSource& source, WindowRecord& record);
// Reads the text items that follow a fixed part, up to the 0 flag.
ReadStatus ReadTextItems(ByteSource& source, std::vector<TextItem>& items);
void WriteWindowRecord(const WindowRecord& record, std::string& out);

// Header and sections; the source stands on the first window record after.
ReadStatus ReadWindowFileHeader(ByteSource& source, WindowFileHeader& header);
void WriteWindowFileHeader(const WindowFileHeader& header, std::string& out);

// Reads exactly count bytes: Ok, End when none were there, Truncated when
// some were, ReadError when the source failed.
ReadStatus ReadExactly(ByteSource& source, uint8_t* into, std::size_t count);

}  // namespace qv
