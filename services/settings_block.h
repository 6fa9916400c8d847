// Settings kept from one run to the next: a 12-byte block that starts with a
// marker.  The block lives in a file of its own, settings.blk under the
// user's configuration directory ($XDG_CONFIG_HOME/quorvantel, by default
// ~/.config/quorvantel), because a running program cannot rewrite its own
// executable.  Layout, little-endian:
//
//   offset 0  9 bytes  marker 94h "ZVPSKL_" and its NUL
//   offset 9  1 byte   display flag (always 0 in this application)
//   offset 10 2 bytes  screen-saver delay in seconds (150 as delivered)
//
// The store may hold further blocks after it, each found by its own marker;
// the settings block keeps its place and its 12 bytes, so a store written by
// this program is read by an older one, which rewrites only its own block
// and leaves the others as they are.  The one further block:
//
//   the reminders block, 12 bytes
//   offset 0  9 bytes  marker 94h "QVRMND_" and its NUL
//   offset 9  2 bytes  lead time: minutes before a scheduled item's time at
//                      which its reminder comes (10 as delivered)
//   offset 11 1 byte   0 (reserved)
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
// Replaces the in-memory blocks (settings and reminders) by the stored ones
// where the store holds them.
void LoadSettingsBlock();
// Writes length bytes of block (marker first) over the first place in the
// store, searched from the end, where the marker occurs; a store that does
// not exist yet, or that does not hold the marker, becomes the block alone.
// The store is replaced whole (a new file renamed over the old), so a full
// disk or a crash never leaves it empty or cut.  Returns "" on success, else
// a line naming the store and the reason; the values then hold for this run
// only.  Without a configuration directory nothing is saved, silently.
std::string SaveBlockToProgram(const uint8_t* block, int length);

// The reminders block, marker first, and its lead time.
inline constexpr int kReminderBlockLength = 12;
inline constexpr int kDeliveredReminderLead = 10;
inline constexpr int kLongestReminderLead = 1440;  // a day
uint8_t* ReminderBlock();
int SettingsReminderLead();
void StoreReminderLead(int minutes);
// A stored lead outside 0..1440 minutes gives the delivered 10.
int UsableReminderLead(int stored);
// Writes the reminders block into the store: over its marker when the store
// holds it, else after what the store holds (a store that lacks the
// settings block gets the in-memory one first, so that SaveBlockToProgram
// never finds it missing and drops the rest).  Replaced whole, as
// SaveBlockToProgram does; "" on success, else the line naming the reason.
std::string SaveReminderBlock();

// The delays the saver accepts: 0 (off) and 5..600 seconds.  A stored value
// outside them (a damaged or hand-edited store) gives the delivered 150.
inline constexpr int kShortestSaverDelay = 5;
inline constexpr int kLongestSaverDelay = 600;
int UsableSaverDelay(int stored);

}  // namespace qv
