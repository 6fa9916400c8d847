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
//   0    1  kind: 1 file name (older journals), 2 write, 3 commit, 4 file,
//           5 generation, 6 spill base, 7 before, 8 spilled status
//   1    3  zero
//   4    4  payload length L
//   8    L  payload
//   8+L  4  CRC-32 of bytes 0..8+L-1, started from the previous frame's CRC
//           (the header's for the first frame), so that a frame is valid
//           only after its own predecessor
// The frames end at the first one that is cut short, fails its CRC or is of
// no known form; whatever lies after it is not part of the journal.
// Payloads:
//   file name  uint16 file number, the path (relative to the journal
//              directory when the file lies in it)
//   file       uint16 file number, 2 zero bytes, the first 20 bytes of the
//              file's status record as the file held it before the first
//              group since the last cut wrote into it (its base), the
//              file's name in the journal's directory
//   write      uint16 file number, 2 zero bytes, int64 offset, the bytes
//   commit     uint32 number of write frames since the previous commit
//   generation uint64 a number drawn at random
//   spill base uint16 file number, 2 zero bytes, int64 the file's length
//              before the spilled group
//   before     uint16 file number, 2 zero bytes, int64 offset, the bytes the
//              file held there before the spilled group
//   spilled status  uint16 file number, 2 zero bytes, the first 20 bytes of
//              the status record the spilled group wrote into the file
//
// Generations.  The journal file is made long once and then reused in
// place: a commit overwrites zeros or old frames, so that its sync changes
// no length on disk.  Each cut of the journal writes a new generation frame
// first, with a new random number, so that the frames of the generation
// before, still lying further on, can never continue the new chain.
// Journals of older runs have no generation frame; they parse the same.
//
// Redo groups.  A group is its name and write frames and the commit frame
// after them; frames after the last commit frame belong to a group that
// never committed.  File numbers count from 0 after each cut of the journal.
// The base tells these files from others: a journal is replayed only into
// files whose status records are at the base or at what one of its groups
// wrote there (a replay cut off part way leaves some groups written), so
// that a journal copied beside other files, or beside older copies of its
// own, is refused instead of written into them.
//
// Spilled group.  A group too large to hold in memory writes its bytes into
// the files before it commits (engine/internal/spill.h).  Its generation
// then holds no committed group, only its file frames, the length of each
// of its files before it (spill base), the bytes each region of them held
// before it first wrote there (before), and the status records it wrote
// (spilled status, for the check that these are its files).  Its commit
// frame (no writes) comes once all its bytes are in the files and synced.
// A journal found holding one without it is undone: every before frame
// written back, every file cut back to its base.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv {

inline constexpr int kJournalHeaderSize = 512;
inline constexpr int kMaxJournalDirectory = 480;
inline constexpr uint32_t kMaxFramePayload = 1 << 20;
inline constexpr int kJournalFileBaseSize = 20;
// The generation frame that follows the header, whole.
inline constexpr int kGenerationFrameSize = 12 + 8;

uint32_t Crc32(const uint8_t* bytes, std::size_t length, uint32_t seed = 0);

std::vector<uint8_t> MakeJournalHeader(const std::string& directory);

// Appends frames to a buffer, keeping the chain of CRCs.
class FrameWriter {
 public:
  FrameWriter() = default;
  explicit FrameWriter(uint32_t previousCrc) : previousCrc_(previousCrc) {}
  // Empties the buffer (keeping its room) and continues the chain from
  // `previousCrc`.
  void Restart(uint32_t previousCrc);
  void FileName(uint16_t file, const std::string& path);
  // `base`: kJournalFileBaseSize bytes.
  void File(uint16_t file, const uint8_t* base, const std::string& name);
  void Write(uint16_t file, int64_t offset, const uint8_t* bytes, std::size_t length);
  void Commit();
  void Generation(uint64_t number);
  void SpillBase(uint16_t file, int64_t length);
  void Before(uint16_t file, int64_t offset, const uint8_t* bytes, std::size_t length);
  // `status`: kJournalFileBaseSize bytes.
  void SpilledStatus(uint16_t file, const uint8_t* status);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  uint32_t LastCrc() const { return previousCrc_; }

 private:
  // Room for a frame of `kind` with `length` payload bytes, which the
  // caller fills through the returned pointer before Close adds the CRC.
  uint8_t* Open(uint8_t kind, std::size_t length);
  void Close();
  void FileAndOffset(uint8_t kind, uint16_t file, int64_t offset, const uint8_t* bytes,
                     std::size_t length);
  std::vector<uint8_t> bytes_;
  std::size_t frameStart_ = 0;
  uint32_t previousCrc_ = 0;
  uint32_t writesInGroup_ = 0;
};

struct JournalWrite {
  uint16_t file = 0;
  int64_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct ParsedJournal {
  bool headerValid = false;
  bool readFailed = false;  // the reader failed: the journal may go on
  std::string directory;
  uint32_t headerCrc = 0;
  std::map<uint16_t, std::string> fileNames;
  // The base of each file named by a file frame (none for older journals).
  std::map<uint16_t, std::vector<uint8_t>> fileBases;
  std::vector<JournalWrite> committedWrites;  // in journal order
  int committedGroups = 0;
  // Frames after the last commit: a group that never committed.
  bool unfinishedGroup = false;
  int64_t committedEnd = 0;      // offset just after the last commit frame
  uint32_t committedEndCrc = 0;  // CRC chain value there
  // An open spilled group (then committedGroups is 0, and fileNames and
  // fileBases are its files).
  bool spilled = false;
  std::map<uint16_t, int64_t> baseLengths;
  std::map<uint16_t, std::vector<std::vector<uint8_t>>> spilledStatus;
  long beforeFrames = 0;
  std::vector<JournalWrite> restoreWrites;  // the before frames, when asked for
};

// Reads `count` bytes at `offset` into `buffer`; the count read (short at
// the end), or -1 when the read failed.
using JournalReader = std::function<long(int64_t offset, uint8_t* buffer, std::size_t count)>;

ParsedJournal ParseJournal(const std::vector<uint8_t>& bytes);
// The same from a reader, holding at most a frame or two of it at a time
// (and the committed writes, which a checkpoint keeps small); the before
// frames of a spilled group are kept only with `keepRestores`.
ParsedJournal ParseJournal(const JournalReader& read, bool keepRestores);
// Every before frame of the valid journal, in order, without keeping them.
// False when the reader failed.
bool ForEachBeforeFrame(const JournalReader& read,
                        const std::function<bool(const JournalWrite&)>& visit);

}  // namespace qv
