#include "services/settings_block.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/fs.h"
#include "platform/process.h"

namespace qv {
namespace {

constexpr int kWindow = 256;

uint8_t block[kSettingsBlockLength] = {0x94,
                                       'Z',
                                       'V',
                                       'P',
                                       'S',
                                       'K',
                                       'L',
                                       '_',
                                       0,
                                       0,
                                       kDeliveredSaverDelay & 0xFF,
                                       kDeliveredSaverDelay >> 8};

std::string ConfigDirectory() {
  std::string base = platform::GetEnvironment("XDG_CONFIG_HOME");
  if (base.empty() || base[0] != '/') {
    const std::string home = platform::GetEnvironment("HOME");
    if (home.empty()) return "";
    base = home + "/.config";
  }
  return base + "/quorvantel";
}

// Position of the marker (the NUL-terminated text at the start of block) in
// the store, searched from the end in overlapping windows; -1 if absent.
long FindMarker(std::fstream& file, const uint8_t* marker, long markerLength) {
  file.seekg(0, std::ios::end);
  const long length = static_cast<long>(file.tellg());
  long position = std::max(0L, length - kWindow);
  std::vector<char> window(kWindow);
  for (;;) {
    file.clear();
    file.seekg(position);
    file.read(window.data(), kWindow);
    const long got = static_cast<long>(file.gcount());
    // A store whose length cannot be believed (nothing to read where bytes
    // should be) holds no marker; stepping back through it would not end.
    if (got <= 0) return -1;
    for (long i = 0; i + markerLength <= got; ++i)
      if (std::memcmp(window.data() + i, marker, static_cast<std::size_t>(markerLength)) == 0)
        return position + i;
    // Every window, the one at the start of the store included, is searched:
    // a marker in the first bytes of a long store must be found too.
    if (position == 0) return -1;
    position = std::max(0L, position - (kWindow - 2 - markerLength));
  }
}

}  // namespace

uint8_t* SettingsBlock() { return block; }
uint8_t SettingsDisplayFlag() { return block[9]; }
int SettingsSaverDelay() { return block[10] | (block[11] << 8); }

void StoreSettings(uint8_t displayFlag, int saverDelay) {
  block[9] = displayFlag;
  block[10] = static_cast<uint8_t>(saverDelay & 0xFF);
  block[11] = static_cast<uint8_t>((saverDelay >> 8) & 0xFF);
}

std::string SettingsFilePath() {
  const std::string directory = ConfigDirectory();
  return directory.empty() ? "" : directory + "/settings.blk";
}

void LoadSettingsBlock() {
  const std::string path = SettingsFilePath();
  // A folder opens as a file on Linux and reports an absurd length.
  if (path.empty() || platform::KindOf(path) != platform::PathKind::File) return;
  std::fstream file(path, std::ios::in | std::ios::binary);
  if (!file) return;
  const long markerLength =
      static_cast<long>(std::strlen(reinterpret_cast<const char*>(block)) + 1);
  const long at = FindMarker(file, block, markerLength);
  if (at < 0) return;
  uint8_t stored[kSettingsBlockLength];
  file.clear();
  file.seekg(at);
  if (file.read(reinterpret_cast<char*>(stored), kSettingsBlockLength))
    std::memcpy(block, stored, kSettingsBlockLength);
}

std::string SaveBlockToProgram(const uint8_t* source, int length) {
  const long markerLength = static_cast<long>(std::strlen(reinterpret_cast<const char*>(source)));
  if (markerLength < 2 || length < markerLength + 1) return "";
  const std::string path = SettingsFilePath();
  if (path.empty()) return "";
  const std::string block(reinterpret_cast<const char*>(source), static_cast<std::size_t>(length));
  const std::string failure = "cannot save the settings in " + path + ": ";
  // The store's bytes, with the block written over the last place holding
  // the marker; a store that does not hold it (new, or damaged) becomes the
  // block alone.
  std::string bytes;
  switch (platform::KindOf(path)) {
    case platform::PathKind::Directory: return failure + platform::SystemErrorText(EISDIR);
    case platform::PathKind::Missing:
      if (!platform::MakeDirectories(path.substr(0, path.rfind('/'))))
        return failure + "its folder cannot be made";
      break;
    case platform::PathKind::File: {
      std::ifstream in(path, std::ios::binary);
      if (!in) return failure + "it cannot be read";
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      break;
    }
  }
  const std::size_t at = bytes.rfind(block.substr(0, static_cast<std::size_t>(markerLength + 1)));
  if (at == std::string::npos || at + block.size() > bytes.size())
    bytes = block;
  else
    bytes.replace(at, block.size(), block);
  const int error = platform::ReplaceFileAtomically(path, bytes);
  return error == 0 ? "" : failure + platform::SystemErrorText(error);
}

int UsableSaverDelay(int stored) {
  return stored == 0 || (stored >= kShortestSaverDelay && stored <= kLongestSaverDelay)
             ? stored
             : kDeliveredSaverDelay;
}

}  // namespace qv
