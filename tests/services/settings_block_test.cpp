/*
 * Checks how the screen saver delay and the reminder lead time are kept in a small binary store
 * and read back. The fixture points XDG_CONFIG_HOME at a folder of its own, so saving and loading
 * work on a file made for the test. The Store calls change only the blocks in memory, the Save
 * calls write them to the file, and LoadSettingsBlock brings the file's values back. The tests
 * therefore overwrite the value in memory between saving and loading, so that the expected one can
 * only come from the file.
 */
#include "services/settings_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    directory_ = fs::temp_directory_path() / ("qv-settings-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    setenv("XDG_CONFIG_HOME", directory_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(directory_); }
  fs::path directory_;
};

TEST_F(SettingsStore, DeliveredBlockHoldsTheMarkerAndDelay) {
  EXPECT_EQ(SettingsBlock()[0], 0x94);
  // The comparison as a C string also needs a zero at byte 8, right after the marker.
  EXPECT_STREQ(reinterpret_cast<const char*>(SettingsBlock()) + 1, "ZVPSKL_");
  EXPECT_EQ(SettingsSaverDelay(), 150);
  EXPECT_EQ(SettingsDisplayFlag(), 0);
}

TEST_F(SettingsStore, ASavedDelayIsInForceAtTheNextStart) {
  StoreSettings(0, 5);
  SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength);
  EXPECT_EQ(fs::file_size(SettingsFilePath()), 12u);
  // The user's alone, in a folder of the user's alone.
  EXPECT_EQ(fs::status(SettingsFilePath()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(fs::path(SettingsFilePath()).parent_path()).permissions(),
            fs::perms::owner_all);
  StoreSettings(0, 150);
  LoadSettingsBlock();
  EXPECT_EQ(SettingsSaverDelay(), 5);

  // 600 is 2 * 256 + 88, so it needs both bytes of the delay, where the 5 above fits in the low
  // one.
  StoreSettings(0, 600);
  SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength);
  StoreSettings(0, 150);
  LoadSettingsBlock();
  EXPECT_EQ(SettingsSaverDelay(), 600);
  EXPECT_EQ(fs::file_size(SettingsFilePath()), 12u) << "rewritten in place";
}

TEST_F(SettingsStore, MarkerIsFoundAnywhereInALongStore) {
  fs::create_directories(directory_ / "quorvantel");
  // At offset 254 the block covers bytes 254 to 265 and so lies across byte 256; a search in
  // separate pieces of 256 bytes would miss it.
  for (std::size_t offset : {0u, 100u, 254u, 300u, 1000u}) {
    std::string contents(1300, 'x');
    // The last two bytes are the delay, low byte first: 42 + 1 * 256 = 298.
    const uint8_t stored[] = {0x94, 'Z', 'V', 'P', 'S', 'K', 'L', '_', 0, 0, 42, 1};
    // Replacing 12 bytes by 12 keeps the length at 1300. The explicit count is needed because the
    // block contains zeros.
    contents.replace(offset, 12, reinterpret_cast<const char*>(stored), 12);
    std::ofstream(SettingsFilePath(), std::ios::binary) << contents;
    StoreSettings(0, 150);
    LoadSettingsBlock();
    EXPECT_EQ(SettingsSaverDelay(), 256 + 42) << "marker at " << offset;
  }
}

TEST_F(SettingsStore, AStoreThatCannotBeWrittenIsNamedWithTheReason) {
  // A configuration "directory" under a plain file can never be made, even
  // by root.
  std::ofstream(directory_ / "plain") << "x";
  setenv("XDG_CONFIG_HOME", (directory_ / "plain").c_str(), 1);
  // A failed save must leave the value in memory alone, which the last check of this part looks
  // at.
  StoreSettings(0, 77);
  const std::string failure = SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength);
  EXPECT_FALSE(fs::exists(SettingsFilePath()));
  EXPECT_NE(failure.find(SettingsFilePath()), std::string::npos) << failure;
  EXPECT_EQ(SettingsSaverDelay(), 77) << "the change holds for this run";

  // A folder in the store's place.
  setenv("XDG_CONFIG_HOME", directory_.c_str(), 1);
  fs::create_directories(SettingsFilePath());
  EXPECT_NE(SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength).find("Is a directory"),
            std::string::npos);
}

// The store is replaced whole: the bytes around the block are kept, no
// temporary file is left, and a damaged store (no marker) becomes a good one
// instead of staying damaged.
TEST_F(SettingsStore, SavingReplacesTheStoreWhole) {
  fs::create_directories(directory_ / "quorvantel");
  const uint8_t stored[] = {0x94, 'Z', 'V', 'P', 'S', 'K', 'L', '_', 0, 0, 42, 0};
  // The length is given because the block contains zeros, at which a plain C string would end.
  std::string contents = "head" + std::string(reinterpret_cast<const char*>(stored), 12) + "tail";
  std::ofstream(SettingsFilePath(), std::ios::binary) << contents;
  StoreSettings(0, 300);
  EXPECT_EQ(SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength), "");
  std::ifstream in(SettingsFilePath(), std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after.substr(0, 4), "head");
  EXPECT_EQ(after.substr(16), "tail");
  // The block starts at byte 4 and its delay at byte 10 of the block, hence 14 and 15: 300 is
  // stored as 44 and 1.
  EXPECT_EQ(static_cast<uint8_t>(after[14]) | (static_cast<uint8_t>(after[15]) << 8), 300);
  // One entry in the folder means the store itself and no leftover beside it.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(directory_ / "quorvantel"), fs::directory_iterator{}),
      1);

  std::ofstream(SettingsFilePath(), std::ios::binary | std::ios::trunc)
      << "random bytes, no marker";
  EXPECT_EQ(SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength), "");
  StoreSettings(0, 150);
  LoadSettingsBlock();
  EXPECT_EQ(SettingsSaverDelay(), 300);
  // Without a marker there is nothing around a block to keep, so the old text is gone and the 12
  // bytes stand alone.
  EXPECT_EQ(fs::file_size(SettingsFilePath()), 12u);
}

std::string StoreBytes() {
  std::ifstream in(SettingsFilePath(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The reminders' lead time is a block of its own after the settings block,
// which keeps its 12 bytes at the start: whichever is saved first, neither
// save loses the other, and an older program finds its block where it was.
TEST_F(SettingsStore, TheLeadTimeIsKeptBesideTheDelayInTheSameStore) {
  EXPECT_EQ(SettingsReminderLead(), kDeliveredReminderLead);
  StoreSettings(0, 300);
  StoreReminderLead(25);
  ASSERT_EQ(SaveReminderBlock(), "") << "a new store: both blocks";
  const std::string both = StoreBytes();
  ASSERT_EQ(both.size(), 24u);
  // The count of 9 takes in the zero after the marker, which a comparison as C strings would leave
  // out.
  EXPECT_EQ(std::string(both, 0, 9), std::string("\x94ZVPSKL_\0", 9));
  EXPECT_EQ(std::string(both, 12, 9), std::string("\x94QVRMND_\0", 9));
  // The second block starts at byte 12 and holds its value from its byte 9 on, so at 21 and 22. In
  // the settings block the value starts one byte later, at 10.
  EXPECT_EQ(static_cast<uint8_t>(both[21]) | (static_cast<uint8_t>(both[22]) << 8), 25);

  StoreSettings(0, 45);
  ASSERT_EQ(SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength), "");
  StoreReminderLead(1440);
  ASSERT_EQ(SaveReminderBlock(), "");
  EXPECT_EQ(StoreBytes().size(), 24u) << "each rewritten in place";
  StoreSettings(0, 150);
  StoreReminderLead(kDeliveredReminderLead);
  LoadSettingsBlock();
  EXPECT_EQ(SettingsSaverDelay(), 45);
  EXPECT_EQ(SettingsReminderLead(), 1440);

  // A store of the settings block alone (an older program's) gets the lead
  // after it.
  fs::remove(SettingsFilePath());
  StoreSettings(0, 77);
  ASSERT_EQ(SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength), "");
  StoreReminderLead(5);
  ASSERT_EQ(SaveReminderBlock(), "");
  StoreSettings(0, 150);
  StoreReminderLead(kDeliveredReminderLead);
  LoadSettingsBlock();
  EXPECT_EQ(SettingsSaverDelay(), 77);
  EXPECT_EQ(SettingsReminderLead(), 5);
}

// 0 and 1440 are the ends of the accepted range; 1441, -1 and 65535, the largest value two bytes
// can hold, fall back to 10.
TEST(SettingsDelay, StoredLeadsOutsideADayGiveTheDelivered) {
  const std::pair<int, int> cases[] = {{0, 0}, {1440, 1440}, {1441, 10}, {65535, 10}, {-1, 10}};
  for (const auto& [stored, used] : cases) EXPECT_EQ(UsableReminderLead(stored), used) << stored;
}

// 0 is accepted although 1 to 4 are not: the accepted delays are 0 and the range from 5 to 600,
// and the others become 150.
TEST(SettingsDelay, StoredDelaysOutsideTheAcceptedOnesGiveTheDelivered) {
  const std::pair<int, int> cases[] = {{0, 0},     {1, 150},   {4, 150},     {5, 5},
                                       {600, 600}, {601, 150}, {65535, 150}, {150, 150}};
  for (const auto& [stored, used] : cases) EXPECT_EQ(UsableSaverDelay(stored), used) << stored;
}

TEST_F(SettingsStore, ABlockWithoutMarkerIsNotWritten) {
  // The first byte matches the marker and the rest are zeros, so one right byte must not be enough
  // for the block to be written.
  const uint8_t noMarker[kSettingsBlockLength] = {0x94, 0};
  SaveBlockToProgram(noMarker, kSettingsBlockLength);
  EXPECT_FALSE(fs::exists(SettingsFilePath()));
}

}  // namespace
}  // namespace qv
