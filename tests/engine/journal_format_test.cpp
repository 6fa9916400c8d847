// The journal's frames: the CRC chain, the generations that keep the frames
// of an earlier use of the file out, and how a spilled group reads back.
#include "engine/internal/journal_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

TEST(JournalCrc, IsTheUsualCrc32AndContinuesAcrossPieces) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  std::vector<uint8_t> bytes(37);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 29 + 7);
  const uint32_t whole = Crc32(bytes.data(), bytes.size());
  for (std::size_t split = 0; split <= bytes.size(); ++split)
    EXPECT_EQ(Crc32(bytes.data() + split, bytes.size() - split, Crc32(bytes.data(), split)), whole)
        << "split at " << split;
}

const uint8_t kBase[kJournalFileBaseSize] = {1, 2, 3};

std::vector<uint8_t> Header() { return MakeJournalHeader("/data"); }
uint32_t HeaderCrc(const std::vector<uint8_t>& header) {
  return Crc32(header.data(), kJournalHeaderSize - 4);
}

// A generation of `groups` committed groups, group n writing "n" at n.
std::vector<uint8_t> Generation(uint64_t number, int groups) {
  const std::vector<uint8_t> header = Header();
  FrameWriter frames(HeaderCrc(header));
  frames.Generation(number);
  frames.File(0, kBase, "T.DAT");
  for (int n = 1; n <= groups; ++n) {
    const uint8_t byte = static_cast<uint8_t>('0' + n);
    frames.Write(0, n, &byte, 1);
    frames.Commit();
  }
  return frames.Bytes();
}

// The journal file after a generation of three groups, then one of a
// single group written over its beginning in place.
std::vector<uint8_t> Reused(uint64_t first, uint64_t second) {
  std::vector<uint8_t> bytes = Header();
  const std::vector<uint8_t> old = Generation(first, 3);
  bytes.insert(bytes.end(), old.begin(), old.end());
  const std::vector<uint8_t> now = Generation(second, 1);
  std::memcpy(bytes.data() + kJournalHeaderSize, now.data(), now.size());
  return bytes;
}

TEST(JournalGenerations, FramesOfTheGenerationBeforeAreNeverTakenUp) {
  const ParsedJournal parsed = ParseJournal(Reused(11, 12));
  ASSERT_TRUE(parsed.headerValid);
  EXPECT_EQ(parsed.committedGroups, 1);
  ASSERT_EQ(parsed.committedWrites.size(), 1u);
  EXPECT_EQ(parsed.committedWrites[0].offset, 1);
  EXPECT_FALSE(parsed.unfinishedGroup);
  // The new group's frames are those of the old one's first group byte for
  // byte: only the generation's number stops the old second and third.
  EXPECT_EQ(ParseJournal(Reused(11, 11)).committedGroups, 3);
}

TEST(JournalGenerations, ASpilledGroupReadsBackUntilItsCommitFrame) {
  const std::vector<uint8_t> header = Header();
  FrameWriter frames(HeaderCrc(header));
  frames.Generation(5);
  frames.File(0, kBase, "T.DAT");
  frames.SpillBase(0, 4000);
  const uint8_t earlier[40] = {9};
  frames.Before(0, 40, earlier, sizeof earlier);
  frames.SpilledStatus(0, earlier);
  std::vector<uint8_t> open = header;
  open.insert(open.end(), frames.Bytes().begin(), frames.Bytes().end());
  frames.Commit();
  std::vector<uint8_t> committed = header;
  committed.insert(committed.end(), frames.Bytes().begin(), frames.Bytes().end());

  const ParsedJournal spilled = ParseJournal(open);
  EXPECT_TRUE(spilled.spilled);
  EXPECT_TRUE(spilled.unfinishedGroup);
  EXPECT_EQ(spilled.committedGroups, 0);
  EXPECT_EQ(spilled.fileNames.at(0), "T.DAT");
  EXPECT_EQ(spilled.baseLengths.at(0), 4000);
  ASSERT_EQ(spilled.restoreWrites.size(), 1u);
  EXPECT_EQ(spilled.restoreWrites[0].offset, 40);
  EXPECT_EQ(spilled.spilledStatus.at(0).size(), 1u);

  const ParsedJournal done = ParseJournal(committed);
  EXPECT_FALSE(done.spilled);
  EXPECT_FALSE(done.unfinishedGroup);
  EXPECT_EQ(done.committedGroups, 1);
  EXPECT_TRUE(done.restoreWrites.empty() && done.committedWrites.empty());
}

}  // namespace
}  // namespace qv
