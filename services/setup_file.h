// The setup file: the user's field attributes and the snow switch.
//
// Format: plain text, one setting per line, at most 79 characters a line;
// blanks around a line, empty lines and letter case do not matter.
//   AV=<1..255>   active attribute   (default 112, black on light grey)
//   IV=<1..255>   inactive attribute (default 7, light grey on black)
//   EV=<1..255>   edit attribute     (default 15, bright white on black)
//   SNOW=<Y|N>    CGA snow avoidance
// The key must be followed directly by "="; the value is at most 10
// characters.  A number keeps its low 8 bits (AV=287 is 31).
#pragma once

namespace qv {

inline constexpr const char* kSetupFileName = "ZVATTR.SET";
inline constexpr int kSetupLineLimit = 79;

// Reads the file into FieldAttributes() and the video layer's snow switch.
// A missing file leaves everything as it is.  Every bad line is reported on
// screen lines 1 to 3 and waits for a key; reading then goes on.  Esc there
// ends the reports: the rest of the file is still read, its bad lines
// silently passed over.  A value that converts to 0 is reported and stays
// stored.
void ReadSetupFile(const char* name);

}  // namespace qv
