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

uint8_t reminderBlock[kReminderBlockLength] = {0x94,
                                               'Q',
                                               'V',
                                               'R',
                                               'M',
                                               'N',
                                               'D',
                                               '_',
                                               0,
                                               kDeliveredReminderLead & 0xFF,
                                               kDeliveredReminderLead >> 8,
                                               0};

long MarkerLength(const uint8_t* marked) {
  return static_cast<long>(std::strlen(reinterpret_cast<const char*>(marked)) + 1);
}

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

// Copies the stored copy of `marked` (found by its marker) over it.
void LoadBlock(std::fstream& file, uint8_t* marked, int length) {
  const long at = FindMarker(file, marked, MarkerLength(marked));
  if (at < 0) return;
  std::vector<uint8_t> stored(static_cast<std::size_t>(length));
  file.clear();
  file.seekg(at);
  if (file.read(reinterpret_cast<char*>(stored.data()), length))
    std::memcpy(marked, stored.data(), static_cast<std::size_t>(length));
}

// The store's bytes ("" for a store not made yet, whose folder is then
// made); false with the reason when it cannot be read or made.
bool ReadStore(const std::string& path, std::string& bytes, std::string& reason) {
  switch (platform::KindOf(path)) {
    case platform::PathKind::Directory: reason = platform::SystemErrorText(EISDIR); return false;
    case platform::PathKind::Missing:
      if (platform::MakeDirectories(path.substr(0, path.rfind('/')))) return true;
      reason = "its folder cannot be made";
      return false;
    case platform::PathKind::File: {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        reason = "it cannot be read";
        return false;
      }
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      return true;
    }
  }
  return true;
}

// Where the whole block (marker first) stands in the store, searched from
// the end; npos when it does not.
std::size_t FindStoredBlock(const std::string& bytes, const std::string& whole) {
  const std::string marker = whole.substr(0, whole.find('\0') + 1);
  const std::size_t at = bytes.rfind(marker);
  return at == std::string::npos || at + whole.size() > bytes.size() ? std::string::npos : at;
}

std::string AsBytes(const uint8_t* source, int length) {
  return std::string(reinterpret_cast<const char*>(source), static_cast<std::size_t>(length));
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
  LoadBlock(file, block, kSettingsBlockLength);
  LoadBlock(file, reminderBlock, kReminderBlockLength);
}

std::string SaveBlockToProgram(const uint8_t* source, int length) {
  const long markerLength = static_cast<long>(std::strlen(reinterpret_cast<const char*>(source)));
  if (markerLength < 2 || length < markerLength + 1) return "";
  const std::string path = SettingsFilePath();
  if (path.empty()) return "";
  const std::string failure = "cannot save the settings in " + path + ": ";
  // The store's bytes, with the block written over the last place holding
  // the marker; a store that does not hold it (new, or damaged) becomes the
  // block alone.
  std::string bytes, reason;
  if (!ReadStore(path, bytes, reason)) return failure + reason;
  const std::string whole = AsBytes(source, length);
  const std::size_t at = FindStoredBlock(bytes, whole);
  if (at == std::string::npos)
    bytes = whole;
  else
    bytes.replace(at, whole.size(), whole);
  const int error = platform::ReplaceFileAtomically(path, bytes);
  return error == 0 ? "" : failure + platform::SystemErrorText(error);
}

uint8_t* ReminderBlock() { return reminderBlock; }
int SettingsReminderLead() { return reminderBlock[9] | (reminderBlock[10] << 8); }

void StoreReminderLead(int minutes) {
  reminderBlock[9] = static_cast<uint8_t>(minutes & 0xFF);
  reminderBlock[10] = static_cast<uint8_t>((minutes >> 8) & 0xFF);
}

int UsableReminderLead(int stored) {
  return stored >= 0 && stored <= kLongestReminderLead ? stored : kDeliveredReminderLead;
}

std::string SaveReminderBlock() {
  const std::string path = SettingsFilePath();
  if (path.empty()) return "";
  const std::string failure = "cannot save the settings in " + path + ": ";
  std::string bytes, reason;
  if (!ReadStore(path, bytes, reason)) return failure + reason;
  const std::string settings = AsBytes(block, kSettingsBlockLength);
  if (FindStoredBlock(bytes, settings) == std::string::npos) bytes = settings;
  const std::string whole = AsBytes(reminderBlock, kReminderBlockLength);
  const std::size_t at = FindStoredBlock(bytes, whole);
  if (at == std::string::npos)
    bytes += whole;
  else
    bytes.replace(at, whole.size(), whole);
  const int error = platform::ReplaceFileAtomically(path, bytes);
  return error == 0 ? "" : failure + platform::SystemErrorText(error);
}

int UsableSaverDelay(int stored) {
  return stored == 0 || (stored >= kShortestSaverDelay && stored <= kLongestSaverDelay)
             ? stored
             : kDeliveredSaverDelay;
}

}  // namespace qv
