// Reading and writing the journal's header and frames.
#include "engine/internal/journal_format.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/internal/bytes.h"

namespace qv {
namespace {

// Builds journal frames in memory and parses them back from any source of bytes. Each frame's CRC
// is seeded with the CRC of the frame before it, and the first with the header's, so a frame
// counts only behind the exact frames it was written after. FrameWriter appends frames through
// Open and Close; FrameScanner yields them in order while the chain holds. TakeFrame gathers a
// group in PendingGroup, and a commit frame moves it into ParsedJournal. Parsing stops at the
// first frame that fails, and committedEnd with committedEndCrc tell where the last commit ended.
constexpr uint8_t kMagic[8] = {'Z', 'V', 'J', 'R', 'N', 'L', 0x1A, 0x01};
constexpr uint8_t kFrameName = 1;
constexpr uint8_t kFrameWrite = 2;
constexpr uint8_t kFrameCommit = 3;
constexpr uint8_t kFrameFile = 4;
constexpr uint8_t kFrameGeneration = 5;
constexpr uint8_t kFrameSpillBase = 6;
constexpr uint8_t kFrameBefore = 7;
constexpr uint8_t kFrameSpilledStatus = 8;
// The leading 4 bytes are the file number and two zero bytes; the name follows the base and takes
// the rest of the payload.
constexpr uint32_t kFileFrameFixed = 4 + kJournalFileBaseSize;
constexpr uint32_t kOffsetFrameFixed = 12;  // file number, zeros, offset
constexpr int kFrameOverhead = 12;          // kind, zeros, length, CRC
// A reader is asked for this much at a time (more for a longer frame).
constexpr std::size_t kReadChunk = 256 * 1024;

// Eight tables, so that the CRC takes eight bytes a step instead of one:
// table[k][n] is the CRC of byte n followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  // Each table extends the one before by a zero byte, with the same step as the byte loop of
  // Crc32. Table k - 1 must be filled for n before table k, which the inner loop's order ensures.
  for (uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < 8; ++k)
      tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
  return tables;
}

void PutUint32(uint8_t* at, uint32_t value) { PutInt32(at, static_cast<int32_t>(value)); }
uint32_t GetUint32(const uint8_t* at) { return static_cast<uint32_t>(GetInt32(at)); }
// Low byte first: the bytes 0x34 0x12 give 0x1234.
uint16_t GetUint16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
void PutUint16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

int64_t GetInt64(const uint8_t* at) {
  // Both halves are held in 64 bits, so that the shift by 32 is defined and a set top bit in the
  // low half does not spread into the high one.
  uint64_t low = GetUint32(at), high = GetUint32(at + 4);
  return static_cast<int64_t>(low | high << 32);
}

void PutInt64(uint8_t* at, int64_t signedValue) {
  uint64_t value = static_cast<uint64_t>(signedValue);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

struct Frame {
  uint8_t kind = 0;
  // Points into the scanner's window, so it holds only until the next call of Next, which may
  // refill or move the window. What must last longer has to be copied, as WriteOf does.
  const uint8_t* payload = nullptr;
  uint32_t length = 0;
  int64_t end = 0;   // offset just after the frame
  uint32_t crc = 0;  // the chain's value after it
};

// Walks the chain of valid frames through a reader, holding only a window
// of the journal (a frame at least) at a time.
class FrameScanner {
 public:
  explicit FrameScanner(const JournalReader& read) : read_(read) {}

  // Has to succeed before Next is called, because it sets the CRC that seeds the first frame. A
  // false return covers both a header that is not valid and a failed read; Failed tells them
  // apart.
  bool ReadHeader(ParsedJournal& parsed) {
    if (!Fill(0, kJournalHeaderSize)) return false;
    const uint8_t* header = At(0);
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return false;
    const uint32_t crc = GetUint32(header + kJournalHeaderSize - 4);
    if (Crc32(header, kJournalHeaderSize - 4) != crc) return false;
    const uint16_t length = GetUint16(header + 8);
    if (length > kMaxJournalDirectory) return false;
    parsed.directory.assign(reinterpret_cast<const char*>(header + 10), length);
    crc_ = crc;
    return true;
  }

  uint32_t Crc() const { return crc_; }
  bool Failed() const { return failed_; }

  // The next frame of the chain; false at its end.
  bool Next(Frame& frame) {
    // The fixed 12 bytes come first, since the length inside them says how much more to ask for.
    if (!Fill(at_, kFrameOverhead)) return false;
    const uint32_t length = GetUint32(At(at_) + 4);
    // The limit is tested before the length is used, so a garbage length ends the chain instead of
    // sizing the window.
    if (length > kMaxFramePayload || !Fill(at_, kFrameOverhead + length)) return false;
    // The address is taken again because the second Fill may have moved the window.
    const uint8_t* bytes = At(at_);
    // Covers kind, zeros, length and payload, that is 8 + length bytes. For a commit frame with
    // its 4-byte payload these are bytes 0 to 11, the CRC stands at 12 to 15, and the frame ends
    // 16 bytes after its start.
    const uint32_t crc = Crc32(bytes, 8 + length, crc_);
    if (crc != GetUint32(bytes + 8 + length)) return false;
    frame = {bytes[0], bytes + 8, length, at_ + kFrameOverhead + length, crc};
    at_ = frame.end;
    // Position and CRC advance only for a valid frame, so after a false return they still describe
    // the end of the chain.
    crc_ = crc;
    return true;
  }

 private:
  const uint8_t* At(int64_t offset) const {
    return window_.data() + static_cast<std::size_t>(offset - windowStart_);
  }

  // Makes [offset, offset + count) readable through At; false when the
  // journal ends before.
  bool Fill(int64_t offset, std::size_t count) {
    // Served from the window when the whole range lies inside it. Otherwise the window restarts at
    // offset, so a frame cut off by the old window's end is read again from its first byte.
    if (offset >= windowStart_ &&
        offset + static_cast<int64_t>(count) <= windowStart_ + static_cast<int64_t>(windowLength_))
      return true;
    const std::size_t want = std::max(count, kReadChunk);
    window_.resize(want);
    const long got = read_(offset, window_.data(), want);
    // Only a negative count is a read failure. A short count is the journal's end: 5 bytes read
    // where 12 were needed return false and leave failed_ unset.
    if (got < 0) failed_ = true;
    windowStart_ = offset;
    windowLength_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    return windowLength_ >= count;
  }

  // Held by reference, so the reader must outlive the scanner.
  const JournalReader& read_;
  std::vector<uint8_t> window_;
  int64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
  int64_t at_ = kJournalHeaderSize;
  uint32_t crc_ = 0;
  bool failed_ = false;
};

// Copies the bytes out of the window, so the result may be kept. The payload must hold at least
// kOffsetFrameFixed bytes, or the range would run backwards; TakeFrame checks this before a frame
// gets here.
JournalWrite WriteOf(const Frame& frame) {
  return {GetUint16(frame.payload), GetInt64(frame.payload + 4),
          std::vector<uint8_t>(frame.payload + kOffsetFrameFixed, frame.payload + frame.length)};
}

// The state of a parse: the frames of the group being read, until its
// commit frame (or the journal's end) says what they were.
struct PendingGroup {
  std::vector<JournalWrite> writes;
  std::map<uint16_t, std::string> names;
  std::map<uint16_t, std::vector<uint8_t>> bases;
  bool any = false;  // a frame of a group since the last commit
};

// Takes one frame into the parse; false when it cannot stand where it is
// (the journal then ends before it).
bool TakeFrame(const Frame& frame, bool first, bool keepRestores, ParsedJournal& parsed,
               PendingGroup& pending) {
  const uint8_t* payload = frame.payload;
  const uint32_t length = frame.length;
  switch (frame.kind) {
    case kFrameGeneration:
      // Accepted only directly behind the header. It moves committedEnd past itself without
      // counting as a group or as part of an unfinished one.
      if (!first || length != 8) return false;
      parsed.committedEnd = frame.end;
      parsed.committedEndCrc = frame.crc;
      return true;
    case kFrameName:
      if (length < 2) return false;
      // A later frame for the same file number replaces the name.
      pending.names[GetUint16(payload)] =
          std::string(reinterpret_cast<const char*>(payload + 2), length - 2);
      break;
    case kFrameFile: {
      if (length < kFileFrameFixed) return false;
      const uint16_t number = GetUint16(payload);
      pending.bases[number].assign(payload + 4, payload + kFileFrameFixed);
      pending.names[number] = std::string(reinterpret_cast<const char*>(payload + kFileFrameFixed),
                                          length - kFileFrameFixed);
      break;
    }
    case kFrameWrite:
      // Once a spill base has been seen, plain writes end the journal; a spill base in turn is
      // refused behind pending writes. So a group holds one kind or the other.
      if (length < kOffsetFrameFixed || parsed.spilled) return false;
      pending.writes.push_back(WriteOf(frame));
      break;
    case kFrameCommit:
      // The commit carries the number of write frames in its group: after three of them it must
      // say 3. A spilled group has none and commits with 0, since before frames are not counted.
      if (length != 4 || GetUint32(payload) != pending.writes.size()) return false;
      // A spilled group's commit: its bytes are all in the files, synced.
      if (parsed.spilled) {
        // With the group finished, everything kept for undoing it is dropped. Clearing the flag
        // also makes ParseJournal leave the names and bases gathered here alone.
        parsed.spilled = false;
        parsed.baseLengths.clear();
        parsed.spilledStatus.clear();
        parsed.beforeFrames = 0;
        parsed.restoreWrites.clear();
      }
      // Appended in journal order, so where two groups write the same bytes the later one stands
      // behind the earlier.
      for (auto& write : pending.writes) parsed.committedWrites.push_back(std::move(write));
      for (auto& [number, name] : pending.names) parsed.fileNames[number] = name;
      for (auto& [number, base] : pending.bases) parsed.fileBases[number] = base;
      pending = PendingGroup{};
      ++parsed.committedGroups;
      parsed.committedEnd = frame.end;
      parsed.committedEndCrc = frame.crc;
      return true;
    case kFrameSpillBase:
      // A spilled group is alone in its generation.
      if (length != kOffsetFrameFixed || parsed.committedGroups > 0 || !pending.writes.empty())
        return false;
      parsed.spilled = true;
      // The offset field carries a file length in this kind of frame, as FrameWriter::SpillBase
      // wrote it. A group may have one such frame for each file it touches.
      parsed.baseLengths[GetUint16(payload)] = GetInt64(payload + 4);
      break;
    case kFrameBefore:
      // A file's spill base must come before its before frames and its spilled status.
      if (length < kOffsetFrameFixed || parsed.baseLengths.count(GetUint16(payload)) == 0)
        return false;
      ++parsed.beforeFrames;
      // Without keepRestores the frames are only counted, which spares the memory for their bytes;
      // ForEachBeforeFrame hands them out one at a time instead.
      if (keepRestores) parsed.restoreWrites.push_back(WriteOf(frame));
      break;
    case kFrameSpilledStatus:
      if (length != 4 + kJournalFileBaseSize || parsed.baseLengths.count(GetUint16(payload)) == 0)
        return false;
      parsed.spilledStatus[GetUint16(payload)].emplace_back(payload + 4, payload + length);
      break;
    default: return false;
  }
  // Reached only by frames that belong to a group; generation and commit frames have returned
  // above.
  pending.any = true;
  return true;
}

}  // namespace

// Inverting the seed undoes the final inversion of an earlier call, so the CRC of one piece,
// passed as the seed for the next, gives the CRC of both joined. The frame chain rests on this.
uint32_t Crc32(const uint8_t* bytes, std::size_t length, uint32_t seed) {
  static const CrcTables tables = MakeCrcTables();
  uint32_t c = ~seed;
  for (; length >= 8; bytes += 8, length -= 8) {
    // The running CRC is 32 bits wide, so it mixes into the first four bytes only. The first byte
    // has seven more behind it in this step and therefore uses tables[7], the last uses tables[0].
    const uint32_t low = c ^ GetUint32(bytes);
    const uint32_t high = GetUint32(bytes + 4);
    c = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
        tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^
        tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
  }
  // Takes the 0 to 7 bytes left over: 20 bytes are two steps of eight and four of one.
  for (; length > 0; ++bytes, --length) c = tables[0][(c ^ *bytes) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::vector<uint8_t> MakeJournalHeader(const std::string& directory) {
  std::vector<uint8_t> header(kJournalHeaderSize, 0);
  std::memcpy(header.data(), kMagic, sizeof kMagic);
  // A longer directory is cut to the limit that ReadHeader accepts.
  std::size_t length = std::min<std::size_t>(directory.size(), kMaxJournalDirectory);
  PutUint16(&header[8], static_cast<uint16_t>(length));
  std::memcpy(&header[10], directory.data(), length);
  // Computed last, as it covers all that was filled in before it, the unused zero bytes included.
  // It is also the seed of the first frame.
  PutUint32(&header[kJournalHeaderSize - 4], Crc32(header.data(), kJournalHeaderSize - 4));
  return header;
}

// The CRC given must be the one at the point where these bytes will stand in the journal, such as
// headerCrc or committedEndCrc of a parse; with another the scanner rejects the first frame.
void FrameWriter::Restart(uint32_t previousCrc) {
  bytes_.clear();
  previousCrc_ = previousCrc;
  writesInGroup_ = 0;
}

// Reserves the whole frame, CRC included, and returns where the payload goes. The pointer is good
// only until the next Open, which may move the buffer, and Close must follow once the payload is
// filled.
uint8_t* FrameWriter::Open(uint8_t kind, std::size_t length) {
  frameStart_ = bytes_.size();
  bytes_.resize(frameStart_ + kFrameOverhead + length);
  uint8_t* frame = &bytes_[frameStart_];
  std::memset(frame, 0, 8);
  frame[0] = kind;
  PutUint32(frame + 4, static_cast<uint32_t>(length));
  return frame + 8;
}

// Seals the frame opened last. The CRC covers all but its own 4 bytes, the same range that
// FrameScanner::Next checks, and becomes the seed of the next frame.
void FrameWriter::Close() {
  const std::size_t covered = bytes_.size() - frameStart_ - 4;
  previousCrc_ = Crc32(&bytes_[frameStart_], covered, previousCrc_);
  PutUint32(&bytes_[frameStart_ + covered], previousCrc_);
}

void FrameWriter::FileAndOffset(uint8_t kind, uint16_t file, int64_t offset, const uint8_t* bytes,
                                std::size_t length) {
  uint8_t* payload = Open(kind, kOffsetFrameFixed + length);
  PutUint16(payload, file);
  PutUint16(payload + 2, 0);
  PutInt64(payload + 4, offset);
  // SpillBase passes a null pointer with length 0, which must not reach memcpy.
  if (length > 0) std::memcpy(payload + kOffsetFrameFixed, bytes, length);
  Close();
}

void FrameWriter::FileName(uint16_t file, const std::string& path) {
  uint8_t* payload = Open(kFrameName, 2 + path.size());
  PutUint16(payload, file);
  std::memcpy(payload + 2, path.data(), path.size());
  Close();
}

void FrameWriter::File(uint16_t file, const uint8_t* base, const std::string& name) {
  uint8_t* payload = Open(kFrameFile, kFileFrameFixed + name.size());
  PutUint16(payload, file);
  PutUint16(payload + 2, 0);
  std::memcpy(payload + 4, base, kJournalFileBaseSize);
  std::memcpy(payload + kFileFrameFixed, name.data(), name.size());
  Close();
}

void FrameWriter::Write(uint16_t file, int64_t offset, const uint8_t* bytes, std::size_t length) {
  FileAndOffset(kFrameWrite, file, offset, bytes, length);
  // Commit stores this count and the parser compares it, so only frames of the write kind may
  // raise it.
  ++writesInGroup_;
}

void FrameWriter::Commit() {
  PutUint32(Open(kFrameCommit, 4), writesInGroup_);
  Close();
  writesInGroup_ = 0;
}

// Must be the first frame after the header; TakeFrame ends the journal at one that stands later.
void FrameWriter::Generation(uint64_t number) {
  PutInt64(Open(kFrameGeneration, 8), static_cast<int64_t>(number));
  Close();
}

void FrameWriter::SpillBase(uint16_t file, int64_t length) {
  FileAndOffset(kFrameSpillBase, file, length, nullptr, 0);
}

// The file's SpillBase must have been written earlier in the group, or the parser stops at this
// frame. It does not raise the count that Commit stores.
void FrameWriter::Before(uint16_t file, int64_t offset, const uint8_t* bytes, std::size_t length) {
  FileAndOffset(kFrameBefore, file, offset, bytes, length);
}

void FrameWriter::SpilledStatus(uint16_t file, const uint8_t* status) {
  uint8_t* payload = Open(kFrameSpilledStatus, 4 + kJournalFileBaseSize);
  PutUint16(payload, file);
  PutUint16(payload + 2, 0);
  std::memcpy(payload + 4, status, kJournalFileBaseSize);
  Close();
}

ParsedJournal ParseJournal(const JournalReader& read, bool keepRestores) {
  ParsedJournal parsed;
  FrameScanner scanner(read);
  if (!scanner.ReadHeader(parsed)) {
    parsed.readFailed = scanner.Failed();
    return parsed;
  }
  parsed.headerValid = true;
  parsed.headerCrc = scanner.Crc();
  // A journal without a commit or generation frame ends, as far as it is valid, right behind its
  // header.
  parsed.committedEnd = kJournalHeaderSize;
  parsed.committedEndCrc = scanner.Crc();
  PendingGroup pending;
  Frame frame;
  for (bool first = true; scanner.Next(frame); first = false)
    if (!TakeFrame(frame, first, keepRestores, parsed, pending)) break;
  // Still set when no commit closed the spilled group. Undoing it needs the names and bases of its
  // files, which are so far only in the pending group.
  if (parsed.spilled) {
    parsed.fileNames = std::move(pending.names);
    parsed.fileBases = std::move(pending.bases);
  }
  parsed.unfinishedGroup = pending.any;
  parsed.readFailed = scanner.Failed();
  return parsed;
}

ParsedJournal ParseJournal(const std::vector<uint8_t>& bytes) {
  return ParseJournal(
      [&bytes](int64_t offset, uint8_t* buffer, std::size_t count) -> long {
        // Returning 0 past the end reads as the journal's end, not as a failure.
        if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return 0;
        const std::size_t length = std::min(count, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes.data() + offset, length);
        return static_cast<long>(length);
      },
      true);
}

// Walks the chain with the same checks as ParseJournal but holds one before frame at a time. A
// frame is visited as it is met, before it is known whether a commit follows. False means a bad
// header, a failed read or a visit that asked to stop.
bool ForEachBeforeFrame(const JournalReader& read,
                        const std::function<bool(const JournalWrite&)>& visit) {
  ParsedJournal parsed;
  FrameScanner scanner(read);
  if (!scanner.ReadHeader(parsed)) return false;
  PendingGroup pending;
  Frame frame;
  for (bool first = true; scanner.Next(frame); first = false) {
    if (!TakeFrame(frame, first, false, parsed, pending)) break;
    if (frame.kind == kFrameBefore && !visit(WriteOf(frame))) return false;
  }
  return !scanner.Failed();
}

}  // namespace qv
