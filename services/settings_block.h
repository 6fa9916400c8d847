// Settings kept from one run to the next: a 12-byte block that starts with a
// marker.  The block lives in a file of its own, settings.blk under the
// user's configuration directory ($XDG_CONFIG_HOME/quorvantel, by default
// ~/.config/quorvantel), because a running program cannot rewrite its own
// executable.  Layout, little-endian:
//
//   offset 0  9 bytes  marker 94h "ZVPSKL_" and its NUL
//   offset 9  1 byte   display flag (always 0 in this application)
//   offset 10 2 bytes  screen-saver delay in seconds (150 as delivered)
#pragma once

#include <cstdint>
#include <string>

namespace qv {

inline constexpr int kSettingsBlockLength = 12;
inline constexpr int kDeliveredSaverDelay = 150;

// The in-memory block, marker first.
uint8_t* SettingsBlock();
uint8_t SettingsDisplayFlag();
int SettingsSaverDelay();
void StoreSettings(uint8_t displayFlag, int saverDelay);

std::string SettingsFilePath();
// Replaces the in-memory block by the stored one when the store holds it.
void LoadSettingsBlock();
// Writes length bytes of block (marker first) over the first place in the
// store, searched from the end, where the marker occurs; a store that does
// not exist yet, or that does not hold the marker, becomes the block alone.
// The store is replaced whole (a new file renamed over the old), so a full
// disk or a crash never leaves it empty or cut.  Returns "" on success, else
// a line naming the store and the reason; the values then hold for this run
// only.  Without a configuration directory nothing is saved, silently.
std::string SaveBlockToProgram(const uint8_t* block, int length);

// The delays the saver accepts: 0 (off) and 5..600 seconds.  A stored value
// outside them (a damaged or hand-edited store) gives the delivered 150.
inline constexpr int kShortestSaverDelay = 5;
inline constexpr int kLongestSaverDelay = 600;
int UsableSaverDelay(int stored);

}  // namespace qv
