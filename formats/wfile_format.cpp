/*
 * Reads and writes the binary records of window files: the file header, window records and their
 * text items. Reading goes through ReadExactly, which joins short reads and tells a clean end from
 * a cut record; ReadInside turns such an end into a truncation where more data is due. Writers
 * append to a string and must put out the fields in the order in which the readers take them.
 * Optional parts and text items are each preceded by a flag byte, and a 0 flag closes the list.
 */
#include "formats/wfile_format.h"

#include <algorithm>
#include <cstring>

namespace qv {

// Gives what is left when `count` asks for more, and 0 at the end. The subtraction relies on
// position_ never passing the size, which Seek keeps to as well.
long MemorySource::Read(uint8_t* into, std::size_t count) {
  std::size_t available = bytes_.size() - position_;
  std::size_t taken = std::min(count, available);
  // With nothing to copy the pointers may be null, which memcpy does not allow even for a count of
  // 0.
  if (taken > 0) std::memcpy(into, bytes_.data() + position_, taken);
  position_ += taken;
  return static_cast<long>(taken);
}

bool MemorySource::Seek(int64_t position) {
  // The position just past the last byte is allowed, and the next Read there gives 0. A refused
  // seek leaves the position as it was.
  if (position < 0 || static_cast<uint64_t>(position) > bytes_.size()) return false;
  position_ = static_cast<std::size_t>(position);
  return true;
}

// End means that not one byte was there; if 10 of 60 bytes arrive before the source runs dry, the
// result is Truncated. A count of 0 gives Ok without a read.
ReadStatus ReadExactly(ByteSource& source, uint8_t* into, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    long got = source.Read(into + done, count - done);
    if (got < 0) return ReadStatus::ReadError;
    if (got == 0) return done == 0 ? ReadStatus::End : ReadStatus::Truncated;
    done += static_cast<std::size_t>(got);
  }
  return ReadStatus::Ok;
}

namespace {

// Inside a record, running out of data is a truncation even at a boundary.
ReadStatus ReadInside(ByteSource& source, uint8_t* into, std::size_t count) {
  ReadStatus status = ReadExactly(source, into, count);
  return status == ReadStatus::End ? ReadStatus::Truncated : status;
}

// Low byte first, with the sign restored by the cast: FE FF is 65534 as an unsigned number and
// becomes -2.
int16_t Int16At(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | (bytes[1] << 8)); }

void PutInt16(std::string& out, int16_t value) {
  // Unsigned before the shift, so that the sign does not spread into the high byte: -2 is written
  // as FE FF.
  auto bits = static_cast<uint16_t>(value);
  out += static_cast<char>(bits & 0xFF);
  out += static_cast<char>(bits >> 8);
}

void PutByte(std::string& out, uint8_t value) { out += static_cast<char>(value); }

}  // namespace

int EffectiveLines(uint8_t stored) { return stored == 1 ? 25 : stored; }

// `bytes` must hold the whole fixed part. The record's text items are left alone; ReadTextItems
// fills them.
void DecodeWindowFixedPart(const uint8_t* bytes, WindowRecord& record) {
  record.number = bytes[0];
  record.x = Int16At(bytes + 1);
  record.y = Int16At(bytes + 3);
  record.width = bytes[5];
  record.height = bytes[6];
  record.attribute = bytes[7];
  record.frameAttribute = bytes[8];
  record.shadowAttribute = bytes[9];
  std::copy(bytes + 10, bytes + 18, record.frame.begin());
  record.titlePosition = bytes[18];
  // The length byte can say up to 255, more than the title field holds; the limit keeps the copy
  // inside the field.
  int length = std::min<int>(bytes[19], kWindowTitleMax);
  record.title.assign(reinterpret_cast<const char*>(bytes + 20), length);
}

void EncodeWindowFixedPart(const WindowRecord& record, std::string& out) {
  PutByte(out, record.number);
  PutInt16(out, record.x);
  PutInt16(out, record.y);
  PutByte(out, record.width);
  PutByte(out, record.height);
  PutByte(out, record.attribute);
  PutByte(out, record.frameAttribute);
  PutByte(out, record.shadowAttribute);
  for (uint8_t c : record.frame) PutByte(out, c);
  PutByte(out, record.titlePosition);
  // A longer title is cut and a shorter one filled up with blanks, so the part keeps its fixed
  // size. The length byte counts only the real characters: "Help" is stored with length 4, and the
  // blanks are not read back.
  std::size_t length = std::min<std::size_t>(record.title.size(), kWindowTitleMax);
  PutByte(out, static_cast<uint8_t>(length));
  std::string title = record.title.substr(0, length);
  title.resize(kWindowTitleMax, ' ');
  out += title;
}

// Any flag other than 0 announces an item. When the data runs out, the items read whole stay in
// the list and the cut one is not added.
ReadStatus ReadTextItems(ByteSource& source, std::vector<TextItem>& items) {
  items.clear();
  for (;;) {
    uint8_t flag = 0;
    ReadStatus status = ReadInside(source, &flag, 1);
    if (status != ReadStatus::Ok) return status;
    if (flag == 0) return ReadStatus::Ok;
    uint8_t fields[4];
    status = ReadInside(source, fields, sizeof fields);
    if (status != ReadStatus::Ok) return status;
    TextItem item;
    item.attribute = fields[0];
    item.column = fields[1];
    item.row = fields[2];
    item.text.resize(fields[3]);
    if (fields[3] > 0) {
      status = ReadInside(source, reinterpret_cast<uint8_t*>(item.text.data()), fields[3]);
      if (status != ReadStatus::Ok) return status;
    }
    items.push_back(std::move(item));
  }
}

ReadStatus ReadWindowRecord(ByteSource& source, WindowRecord& record) {
  uint8_t fixed[kWindowFixedBytes];
  // ReadExactly and not ReadInside: End tells the caller that no further record begins here, while
  // a record cut anywhere gives Truncated.
  ReadStatus status = ReadExactly(source, fixed, sizeof fixed);
  if (status != ReadStatus::Ok) return status;
  DecodeWindowFixedPart(fixed, record);
  return ReadTextItems(source, record.items);
}

void WriteWindowRecord(const WindowRecord& record, std::string& out) {
  EncodeWindowFixedPart(record, out);
  for (const TextItem& item : record.items) {
    // The length is stored in one byte, so text beyond 255 characters is dropped. An item with the
    // text "Name" takes 5 + 4 = 9 bytes.
    std::size_t length = std::min<std::size_t>(item.text.size(), 255);
    PutByte(out, 1);
    PutByte(out, item.attribute);
    PutByte(out, item.column);
    PutByte(out, item.row);
    PutByte(out, static_cast<uint8_t>(length));
    out.append(item.text, 0, length);
  }
  PutByte(out, 0);
}

ReadStatus ReadWindowFileHeader(ByteSource& source, WindowFileHeader& header) {
  // Cleared first, so that a section missing from the file does not keep values from an earlier
  // read.
  header = WindowFileHeader{};
  uint8_t fixed[3];
  ReadStatus status = ReadExactly(source, fixed, sizeof fixed);
  if (status != ReadStatus::Ok) return status == ReadStatus::End ? ReadStatus::Truncated : status;
  header.lines = fixed[0];
  header.fillCharacter = fixed[1];
  header.fillAttribute = fixed[2];
  // A well-formed header always ends with its 0 flag, so running out of data
  // before it is a truncation.
  for (int sections = 0;; ++sections) {
    uint8_t flag = 0;
    status = ReadInside(source, &flag, 1);
    if (status != ReadStatus::Ok) return status;
    if (flag == 0) return ReadStatus::Ok;
    if (sections == 0) {
      status = ReadWindowRecord(source, header.mainWindow);
      // ReadWindowRecord may report End, but the flag has promised a window, so here it is a
      // truncation.
      if (status != ReadStatus::Ok)
        return status == ReadStatus::End ? ReadStatus::Truncated : status;
      header.hasMainWindow = true;
    } else if (sections == 1) {
      uint8_t items[kStatusItemBytes];
      status = ReadInside(source, items, sizeof items);
      if (status != ReadStatus::Ok) return status;
      // The order in the file is date, time, keyboard, data location, three bytes each: the
      // keyboard item takes bytes 6 to 8. Menu files put the data location first.
      StatusItem* slots[4] = {&header.status.date, &header.status.time, &header.status.keyboard,
                              &header.status.dataLocation};
      for (int i = 0; i < 4; ++i) *slots[i] = {items[i * 3], items[i * 3 + 1], items[i * 3 + 2]};
      header.hasStatusItems = true;
    }
  }
}

void WriteWindowFileHeader(const WindowFileHeader& header, std::string& out) {
  PutByte(out, header.lines);
  PutByte(out, header.fillCharacter);
  PutByte(out, header.fillAttribute);
  // The status items are the second section, so a file with status items
  // and no main window cannot be written; the main window comes first.
  if (header.hasMainWindow) {
    PutByte(out, 1);
    WriteWindowRecord(header.mainWindow, out);
    if (header.hasStatusItems) {
      PutByte(out, 1);
      // Must match the order of the slots in ReadWindowFileHeader.
      for (const StatusItem* item : {&header.status.date, &header.status.time,
                                     &header.status.keyboard, &header.status.dataLocation}) {
        PutByte(out, item->column);
        PutByte(out, item->row);
        PutByte(out, item->option);
      }
    }
  }
  // Closes the list of sections; a header without any is these 4 bytes alone.
  PutByte(out, 0);
}

}  // namespace qv
