// Switching the contact screens: the stacked windows shown up to the new
// screen, its record kept when it is the contact's, and the whole screen
// painted.
#pragma once

namespace qv {

// direction '+', '-' or ' ': switches CurrentScreen (a step past either end
// beeps and turns back; screen 8, which has no window, is passed over) and
// repaints.
void ShowScreen(char direction);
// CurrentScreen := screen, then ShowScreen (' ').
void SwitchToScreen(int screen);

}  // namespace qv
