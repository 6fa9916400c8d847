// Reading and writing the journal's header and frames.
#include "engine/internal/journal_format.h"

#include <array>
#include <cstring>

#include "engine/internal/bytes.h"

namespace qv {
namespace {

constexpr uint8_t kMagic[8] = {'Z', 'V', 'J', 'R', 'N', 'L', 0x1A, 0x01};
constexpr uint8_t kFrameName = 1;
constexpr uint8_t kFrameWrite = 2;
constexpr uint8_t kFrameCommit = 3;
constexpr uint8_t kFrameFile = 4;
constexpr uint32_t kFileFrameFixed = 4 + kJournalFileBaseSize;
constexpr int kFrameOverhead = 12;  // kind, zeros, length, CRC

std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

void PutUint16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutUint32(uint8_t* at, uint32_t value) { PutInt32(at, static_cast<int32_t>(value)); }
uint32_t GetUint32(const uint8_t* at) { return static_cast<uint32_t>(GetInt32(at)); }
uint16_t GetUint16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

int64_t GetInt64(const uint8_t* at) {
  uint64_t low = GetUint32(at), high = GetUint32(at + 4);
  return static_cast<int64_t>(low | high << 32);
}

void PutInt64(std::vector<uint8_t>& out, int64_t signedValue) {
  uint64_t value = static_cast<uint64_t>(signedValue);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool ParseHeader(const std::vector<uint8_t>& bytes, ParsedJournal& parsed) {
  if (bytes.size() < static_cast<std::size_t>(kJournalHeaderSize)) return false;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  if (Crc32(bytes.data(), kJournalHeaderSize - 4) != GetUint32(&bytes[kJournalHeaderSize - 4]))
    return false;
  uint16_t length = GetUint16(&bytes[8]);
  if (length > kMaxJournalDirectory) return false;
  parsed.directory.assign(reinterpret_cast<const char*>(&bytes[10]), length);
  return true;
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, std::size_t length, uint32_t seed) {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  uint32_t c = ~seed;
  for (std::size_t i = 0; i < length; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::vector<uint8_t> MakeJournalHeader(const std::string& directory) {
  std::vector<uint8_t> header(kJournalHeaderSize, 0);
  std::memcpy(header.data(), kMagic, sizeof kMagic);
  std::size_t length = std::min<std::size_t>(directory.size(), kMaxJournalDirectory);
  header[8] = static_cast<uint8_t>(length);
  header[9] = static_cast<uint8_t>(length >> 8);
  std::memcpy(&header[10], directory.data(), length);
  PutUint32(&header[kJournalHeaderSize - 4], Crc32(header.data(), kJournalHeaderSize - 4));
  return header;
}

void FrameWriter::Frame(uint8_t kind, const std::vector<uint8_t>& payload) {
  std::size_t start = bytes_.size();
  bytes_.resize(start + 8);
  bytes_[start] = kind;
  PutUint32(&bytes_[start + 4], static_cast<uint32_t>(payload.size()));
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
  previousCrc_ = Crc32(&bytes_[start], bytes_.size() - start, previousCrc_);
  bytes_.resize(bytes_.size() + 4);
  PutUint32(&bytes_[bytes_.size() - 4], previousCrc_);
}

void FrameWriter::FileName(uint16_t file, const std::string& path) {
  std::vector<uint8_t> payload;
  PutUint16(payload, file);
  payload.insert(payload.end(), path.begin(), path.end());
  Frame(kFrameName, payload);
}

void FrameWriter::File(uint16_t file, const uint8_t* base, const std::string& name) {
  std::vector<uint8_t> payload;
  PutUint16(payload, file);
  PutUint16(payload, 0);
  payload.insert(payload.end(), base, base + kJournalFileBaseSize);
  payload.insert(payload.end(), name.begin(), name.end());
  Frame(kFrameFile, payload);
}

void FrameWriter::Write(uint16_t file, int64_t offset, const uint8_t* bytes, std::size_t length) {
  std::vector<uint8_t> payload;
  payload.reserve(12 + length);
  PutUint16(payload, file);
  PutUint16(payload, 0);
  PutInt64(payload, offset);
  payload.insert(payload.end(), bytes, bytes + length);
  Frame(kFrameWrite, payload);
  ++writesInGroup_;
}

void FrameWriter::Commit() {
  std::vector<uint8_t> payload(4);
  PutUint32(payload.data(), writesInGroup_);
  Frame(kFrameCommit, payload);
  writesInGroup_ = 0;
}

ParsedJournal ParseJournal(const std::vector<uint8_t>& bytes) {
  ParsedJournal parsed;
  if (!ParseHeader(bytes, parsed)) return parsed;
  parsed.headerValid = true;
  parsed.committedEnd = kJournalHeaderSize;
  parsed.committedEndCrc = GetUint32(&bytes[kJournalHeaderSize - 4]);
  uint32_t crc = parsed.committedEndCrc;
  std::vector<JournalWrite> pending;
  std::map<uint16_t, std::string> pendingNames;
  std::map<uint16_t, std::vector<uint8_t>> pendingBases;
  std::size_t at = kJournalHeaderSize;
  while (bytes.size() - at >= kFrameOverhead) {
    uint8_t kind = bytes[at];
    uint32_t length = GetUint32(&bytes[at + 4]);
    if (length > kMaxFramePayload || bytes.size() - at - kFrameOverhead < length) break;
    uint32_t frameCrc = Crc32(&bytes[at], 8 + length, crc);
    if (frameCrc != GetUint32(&bytes[at + 8 + length])) break;
    const uint8_t* payload = &bytes[at + 8];
    if (kind == kFrameName && length >= 2) {
      pendingNames[GetUint16(payload)] =
          std::string(reinterpret_cast<const char*>(payload + 2), length - 2);
    } else if (kind == kFrameFile && length >= kFileFrameFixed) {
      const uint16_t number = GetUint16(payload);
      pendingBases[number].assign(payload + 4, payload + kFileFrameFixed);
      pendingNames[number] = std::string(reinterpret_cast<const char*>(payload + kFileFrameFixed),
                                         length - kFileFrameFixed);
    } else if (kind == kFrameWrite && length >= 12) {
      pending.push_back({GetUint16(payload), GetInt64(payload + 4),
                         std::vector<uint8_t>(payload + 12, payload + length)});
    } else if (kind == kFrameCommit && length == 4 && GetUint32(payload) == pending.size()) {
      for (auto& write : pending) parsed.committedWrites.push_back(std::move(write));
      for (auto& [number, name] : pendingNames) parsed.fileNames[number] = name;
      for (auto& [number, base] : pendingBases) parsed.fileBases[number] = base;
      pending.clear();
      pendingNames.clear();
      pendingBases.clear();
      ++parsed.committedGroups;
      parsed.committedEnd = static_cast<int64_t>(at + kFrameOverhead + length);
      parsed.committedEndCrc = frameCrc;
    } else {
      break;  // a frame of no known form: the valid journal ends here
    }
    crc = frameCrc;
    at += kFrameOverhead + length;
  }
  parsed.unfinishedGroup = parsed.committedEnd < static_cast<int64_t>(bytes.size());
  return parsed;
}

}  // namespace qv
