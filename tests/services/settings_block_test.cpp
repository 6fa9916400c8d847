#include "services/settings_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("qv-settings-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    setenv("XDG_CONFIG_HOME", directory_.c_str(), 1);
  }
  void TearDown() override {
    fs::remove_all(directory_);
  }
  fs::path directory_;
};

TEST_F(SettingsStore, DeliveredBlockHoldsTheMarkerAndDelay) {
  EXPECT_EQ(SettingsBlock()[0], 0x94);
  EXPECT_STREQ(reinterpret_cast<const char*>(SettingsBlock()) + 1, "ZVPSKL_");
  EXPECT_EQ(SettingsSaverDelay(), 150);
  EXPECT_EQ(SettingsDisplayFlag(), 0);
}

TEST_F(SettingsStore, ASavedDelayIsInForceAtTheNextStart) {
  StoreSettings(0, 5);
  SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength);
  EXPECT_EQ(fs::file_size(SettingsFilePath()), 12u);
  StoreSettings(0, 150);
  LoadSettingsBlock();
  EXPECT_EQ(SettingsSaverDelay(), 5);

  StoreSettings(0, 600);
  SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength);
  StoreSettings(0, 150);
  LoadSettingsBlock();
  EXPECT_EQ(SettingsSaverDelay(), 600);
  EXPECT_EQ(fs::file_size(SettingsFilePath()), 12u) << "rewritten in place";
}

TEST_F(SettingsStore, MarkerIsFoundAnywhereInALongStore) {
  fs::create_directories(directory_ / "quorvantel");
  for (std::size_t offset : {0u, 100u, 254u, 300u, 1000u}) {
    std::string contents(1300, 'x');
    const uint8_t stored[] = {0x94, 'Z', 'V', 'P', 'S', 'K', 'L', '_', 0, 0, 42, 1};
    contents.replace(offset, 12, reinterpret_cast<const char*>(stored), 12);
    std::ofstream(SettingsFilePath(), std::ios::binary) << contents;
    StoreSettings(0, 150);
    LoadSettingsBlock();
    EXPECT_EQ(SettingsSaverDelay(), 256 + 42) << "marker at " << offset;
  }
}

TEST_F(SettingsStore, AnUnwritableDirectoryLosesTheChangeSilently) {
  // A configuration "directory" under a plain file can never be made, even
  // by root.
  std::ofstream(directory_ / "plain") << "x";
  setenv("XDG_CONFIG_HOME", (directory_ / "plain").c_str(), 1);
  StoreSettings(0, 77);
  SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength);
  EXPECT_FALSE(fs::exists(SettingsFilePath()));
  EXPECT_EQ(SettingsSaverDelay(), 77) << "the change holds for this run";
}

TEST_F(SettingsStore, ABlockWithoutMarkerIsNotWritten) {
  const uint8_t noMarker[kSettingsBlockLength] = {0x94, 0};
  SaveBlockToProgram(noMarker, kSettingsBlockLength);
  EXPECT_FALSE(fs::exists(SettingsFilePath()));
}

}  // namespace
}  // namespace qv
