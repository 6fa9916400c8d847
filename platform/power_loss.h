// A simulated power loss, for the tests of everything that promises
// durability.  Installed as the file layer's recorder (platform/files.h), it
// keeps, for every file written through the layer, what was written since
// that file's last sync, and which names were created or renamed since their
// directory's last sync.  At the cut it puts every file back to what the
// disk would hold after a power loss and ends the process at once, as the
// machine would:
//   - DropUnsynced: every write, truncation, creation and rename that no
//     sync has covered is lost;
//   - DropRandomSubset: each of them is lost or kept at random (a write is
//     kept or lost whole), so later writes may survive where earlier ones
//     did not, as a disk that reorders its writes allows.
// What a sync covered always survives.
#pragma once

#include <cstdint>

namespace qv::platform {

enum class PowerLossMode { DropUnsynced, DropRandomSubset };

// Exit code of a process ended by the cut.
inline constexpr int kPowerLossExitCode = 86;

// Starts watching (forgetting anything watched before).  Files already on
// disk count as synced.
void StartPowerLossRecording();
// Writes, truncations and renames seen since the start.
long RecordedChangeCount();
// At the `nth` change from the start (1 = the first), before it is made:
// the cut, then the end of the process with kPowerLossExitCode.
void ArmPowerLoss(long nth, PowerLossMode mode, uint32_t seed);
// The cut now, without ending the process (the recorder stops watching).
void CutPowerNow(PowerLossMode mode, uint32_t seed);
void StopPowerLossRecording();

}  // namespace qv::platform
