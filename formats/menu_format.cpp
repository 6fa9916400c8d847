/*
 * Converts the bytes of a menu file to records and records back to bytes. A caller reads the
 * preamble once, then for each menu its header and as many items as itemCount says, passing on the
 * preamble's version because the item layout depends on it. A read function returns at the first
 * status it cannot go on from. The write functions append the same fields in the same order, so a
 * change of layout has to be made on both sides.
 */
#include "formats/menu_format.h"

#include <algorithm>

namespace qv {

namespace {

// End of data inside a record means a cut file, so it becomes Truncated. ReadMenuHeader does not
// go through here: an End can reach its caller, who can take it as the end of the menus.
ReadStatus Inside(ReadStatus status) {
  return status == ReadStatus::End ? ReadStatus::Truncated : status;
}

ReadStatus ReadByte(ByteSource& source, uint8_t& value) {
  return Inside(ReadExactly(source, &value, 1));
}

ReadStatus ReadText(ByteSource& source, std::string& text) {
  uint8_t length = 0;
  ReadStatus status = ReadByte(source, length);
  if (status != ReadStatus::Ok) return status;
  text.assign(length, '\0');
  // An empty text is its length byte alone.
  if (length == 0) return ReadStatus::Ok;
  return Inside(ReadExactly(source, reinterpret_cast<uint8_t*>(text.data()), length));
}

void PutByte(std::string& out, uint8_t value) { out += static_cast<char>(value); }

void PutText(std::string& out, const std::string& text) {
  // The length has to fit in one byte: a text of 300 characters is written as 255 and its first
  // 255 characters.
  std::size_t length = std::min<std::size_t>(text.size(), 255);
  PutByte(out, static_cast<uint8_t>(length));
  out.append(text, 0, length);
}

// A bar record: a flag byte and, when it is not 0, a window record.
ReadStatus ReadBar(ByteSource& source, bool& present, WindowRecord& bar) {
  uint8_t flag = 0;
  ReadStatus status = ReadByte(source, flag);
  if (status != ReadStatus::Ok) return status;
  present = flag != 0;
  if (!present) return ReadStatus::Ok;
  return Inside(ReadWindowRecord(source, bar));
}

void PutBar(std::string& out, bool present, const WindowRecord& bar) {
  // Reading turns any flag but 0 into true, so a flag of 7 is written back as 1.
  PutByte(out, present ? 1 : 0);
  if (present) WriteWindowRecord(bar, out);
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

ReadStatus ReadMenuPreamble(ByteSource& source, MenuFilePreamble& preamble) {
  preamble = MenuFilePreamble{};
  uint8_t version[kMenuVersionBytes] = {};
  // Without a header the six bytes read next are already screen and status fields, so the position
  // is kept to go back to them. A file too short for six bytes takes the same way and fails at the
  // screen fields.
  int64_t start = source.Position();
  ReadStatus status = ReadExactly(source, version, sizeof version);
  if (status == ReadStatus::ReadError) return status;
  bool hasHeader =
      status == ReadStatus::Ok && version[1] == 'V' && version[2] == 'E' && version[3] == 'R';
  if (hasHeader) {
    // The two digits give the version: a "VER01" file still has the
    // version 1 items without a second level.  Digits that are not digits
    // are taken as a later version.
    preamble.version = IsDigit(version[4]) && IsDigit(version[5])
                           ? (version[4] - '0') * 10 + (version[5] - '0')
                           : 2;
  } else if (!source.Seek(start)) {
    return ReadStatus::ReadError;
  }
  uint8_t screen[3 + kStatusItemBytes];
  status = Inside(ReadExactly(source, screen, sizeof screen));
  if (status != ReadStatus::Ok) return status;
  preamble.lines = screen[0];
  preamble.fillCharacter = screen[1];
  preamble.fillAttribute = screen[2];
  for (int i = 0; i < 4; ++i)
    preamble.status[i] = {screen[3 + i * 3], screen[4 + i * 3], screen[5 + i * 3]};
  status = ReadBar(source, preamble.hasTopBar, preamble.topBar);
  if (status != ReadStatus::Ok) return status;
  return ReadBar(source, preamble.hasBottomBar, preamble.bottomBar);
}

void WriteMenuPreamble(const MenuFilePreamble& preamble, std::string& out) {
  // A version below 2 gets no header, as the reader takes a file without VER to be version 1. For
  // version 12 the digits come out as 1 and 2.
  if (preamble.version >= 2) {
    PutByte(out, 5);
    out += "VER";
    PutByte(out, static_cast<uint8_t>('0' + preamble.version / 10 % 10));
    PutByte(out, static_cast<uint8_t>('0' + preamble.version % 10));
  }
  PutByte(out, preamble.lines);
  PutByte(out, preamble.fillCharacter);
  PutByte(out, preamble.fillAttribute);
  for (const StatusItem& item : preamble.status) {
    PutByte(out, item.column);
    PutByte(out, item.row);
    PutByte(out, item.option);
  }
  PutBar(out, preamble.hasTopBar, preamble.topBar);
  PutBar(out, preamble.hasBottomBar, preamble.bottomBar);
}

ReadStatus ReadMenuHeader(ByteSource& source, MenuRecord& menu) {
  menu = MenuRecord{};
  uint8_t header[kMenuHeaderBytes];
  ReadStatus status = ReadExactly(source, header, sizeof header);
  if (status != ReadStatus::Ok) return status;
  DecodeWindowFixedPart(header, menu.window);
  menu.itemAttribute = header[60];
  menu.inactiveAttribute = header[61];
  menu.hotKeyAttribute = header[62];
  menu.reserved = header[63];
  menu.itemCount = header[64];
  menu.horizontal = header[65] != 0;
  menu.highlightAttribute = header[66];
  return ReadStatus::Ok;
}

ReadStatus ReadMenuItem(ByteSource& source, int version, bool skipHelp, MenuItemRecord& item) {
  item = MenuItemRecord{};
  uint8_t fields[6] = {};
  // Version 1 items lack the second-level byte; with the wrong count the rest of the item would be
  // read one byte off.
  std::size_t fieldCount = version >= 2 ? 6 : 5;
  ReadStatus status = Inside(ReadExactly(source, fields, fieldCount));
  if (status != ReadStatus::Ok) return status;
  item.column = fields[0];
  item.row = fields[1];
  item.accessLevel = fields[2];
  item.hotKeyPosition = fields[3];
  item.kind = static_cast<char>(fields[4]);
  item.secondLevel = version >= 2 ? fields[5] : 0;
  if ((status = ReadText(source, item.firstExtra)) != ReadStatus::Ok) return status;
  if ((status = ReadText(source, item.parameter)) != ReadStatus::Ok) return status;
  if ((status = ReadByte(source, item.extraByte)) != ReadStatus::Ok) return status;
  if ((status = ReadText(source, item.secondExtra)) != ReadStatus::Ok) return status;
  if ((status = ReadText(source, item.text)) != ReadStatus::Ok) return status;
  uint8_t tail[4];
  if ((status = Inside(ReadExactly(source, tail, sizeof tail))) != ReadStatus::Ok) return status;
  std::copy(tail, tail + 3, item.keyText.begin());
  item.hasHelp = tail[3] != 0;
  if (!item.hasHelp) return ReadStatus::Ok;
  // Taken before the help is read, so that it points at the start of the record; it is set with
  // and without skipHelp.
  item.helpPosition = source.Position();
  WindowRecord help;
  // Help to be skipped is still parsed, because that moves the source on to the next item.
  // item.help then stays at its defaults while hasHelp is true, and WriteMenu writes whatever
  // item.help holds, so a menu meant for writing needs its help loaded.
  status = Inside(ReadWindowRecord(source, help));
  if (status == ReadStatus::Ok && !skipHelp) item.help = std::move(help);
  return status;
}

void WriteMenu(const MenuRecord& menu, int version, std::string& out) {
  WindowRecord fixed = menu.window;
  fixed.items.clear();
  EncodeWindowFixedPart(fixed, out);
  PutByte(out, menu.itemAttribute);
  PutByte(out, menu.inactiveAttribute);
  PutByte(out, menu.hotKeyAttribute);
  PutByte(out, menu.reserved);
  PutByte(out, static_cast<uint8_t>(std::min<std::size_t>(menu.items.size(), 255)));
  PutByte(out, menu.horizontal ? 1 : 0);
  PutByte(out, menu.highlightAttribute);
  for (const MenuItemRecord& item : menu.items) {
    PutByte(out, item.column);
    PutByte(out, item.row);
    PutByte(out, item.accessLevel);
    PutByte(out, item.hotKeyPosition);
    PutByte(out, static_cast<uint8_t>(item.kind));
    if (version >= 2) PutByte(out, item.secondLevel);
    PutText(out, item.firstExtra);
    PutText(out, item.parameter);
    PutByte(out, item.extraByte);
    PutText(out, item.secondExtra);
    PutText(out, item.text);
    for (char c : item.keyText) out += c;
    PutByte(out, item.hasHelp ? 1 : 0);
    if (item.hasHelp) WriteWindowRecord(item.help, out);
  }
}

}  // namespace qv
