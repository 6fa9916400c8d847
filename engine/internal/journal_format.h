// The byte layout of the transaction journal (engine/transaction.h), all
// integers little-endian.
//
// Header, kJournalHeaderSize bytes at offset 0, written once when the
// journal is made:
//   0    8  magic "ZVJRNL" 1Ah 01h
//   8    2  length D of the directory's absolute path (at most 480)
//   10   D  the path where the journal was made (for a person reading it:
//           a directory moved or copied takes its journal along)
//   508  4  CRC-32 of bytes 0..507
// Frames follow, each:
//   0    1  kind: 1 file name (older journals), 2 write, 3 commit, 4 file
//   1    3  zero
//   4    4  payload length L
//   8    L  payload
//   8+L  4  CRC-32 of bytes 0..8+L-1, started from the previous frame's CRC
//           (the header's for the first frame), so that a frame is valid
//           only after its own predecessor
// Payloads:
//   file name  uint16 file number, the path (relative to the journal
//              directory when the file lies in it)
//   file       uint16 file number, 2 zero bytes, the first 20 bytes of the
//              file's status record as the file held it before the first
//              group since the last cut wrote into it (its base), the
//              file's name in the journal's directory
//   write      uint16 file number, 2 zero bytes, int64 offset, the bytes
//   commit     uint32 number of write frames since the previous commit
// The base tells these files from others: a journal is replayed only into
// files whose status records are at the base or at what one of its groups
// wrote there (a replay cut off part way leaves some groups written), so
// that a journal copied beside other files, or beside older copies of its
// own, is refused instead of written into them.
// A group is its name and write frames and the commit frame after them;
// frames after the last commit frame belong to a group that never
// committed.  File numbers count from 0 after each cut of the journal.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv {

inline constexpr int kJournalHeaderSize = 512;
inline constexpr int kMaxJournalDirectory = 480;
inline constexpr uint32_t kMaxFramePayload = 1 << 20;
inline constexpr int kJournalFileBaseSize = 20;

uint32_t Crc32(const uint8_t* bytes, std::size_t length, uint32_t seed = 0);

std::vector<uint8_t> MakeJournalHeader(const std::string& directory);

// Appends frames to a buffer, keeping the chain of CRCs.
class FrameWriter {
 public:
  explicit FrameWriter(uint32_t previousCrc) : previousCrc_(previousCrc) {}
  void FileName(uint16_t file, const std::string& path);
  // `base`: kJournalFileBaseSize bytes.
  void File(uint16_t file, const uint8_t* base, const std::string& name);
  void Write(uint16_t file, int64_t offset, const uint8_t* bytes, std::size_t length);
  void Commit();
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  uint32_t LastCrc() const { return previousCrc_; }

 private:
  void Frame(uint8_t kind, const std::vector<uint8_t>& payload);
  std::vector<uint8_t> bytes_;
  uint32_t previousCrc_;
  uint32_t writesInGroup_ = 0;
};

struct JournalWrite {
  uint16_t file = 0;
  int64_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct ParsedJournal {
  bool headerValid = false;
  std::string directory;
  std::map<uint16_t, std::string> fileNames;
  // The base of each file named by a file frame (none for older journals).
  std::map<uint16_t, std::vector<uint8_t>> fileBases;
  std::vector<JournalWrite> committedWrites;  // in journal order
  int committedGroups = 0;
  bool unfinishedGroup = false;  // frames or bytes after the last commit
  int64_t committedEnd = 0;      // offset just after the last commit frame
  uint32_t committedEndCrc = 0;  // CRC chain value there
};

ParsedJournal ParseJournal(const std::vector<uint8_t>& bytes);

}  // namespace qv
