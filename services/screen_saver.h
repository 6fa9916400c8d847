// The screen saver: after a set time without keys, while the program polls
// for input, the screen is cleared and a small box wanders over it showing
// the product name, the time and "Press Any Key to Continue".  The first key
// brings the old screen back exactly and is swallowed.  It runs from the
// keyboard's idle hook, so it works wherever the program waits for a key.
#pragma once

namespace qv {

inline constexpr int kSaverDefaultDelay = 150;

// Seconds without activity before the saver starts; 0 disables it.
int SaverDelay();
void SetSaverDelay(int seconds);

// The idle hook (installed by the services start-up).
void SaverIdle();
// The display while the screen is saved: returns true when a key is pending
// or the interruption asked it to end, false at once when it cannot be
// shown (the saver is then skipped).
using SaverRoutine = bool (*)();
// Something that must be seen at once (a reminder coming due) ends the
// saver as a key does, though no key is taken then: the wandering box asks
// it between its steps.  Returns the check it replaces; null for none.
using SaverInterruption = bool (*)();
SaverInterruption SetSaverInterruption(SaverInterruption check);
void SetSaverRoutine(SaverRoutine routine);
bool RunSaver();
// Asks for a new delay (0, or 5..600 seconds); Esc keeps the old one.
void AskSaverDelay();

}  // namespace qv
