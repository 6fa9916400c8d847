// The text console: the run-time library's plain output at a console cursor,
// used before the window manager is up and by the fatal screens.  It writes
// into video memory like everything else.
#pragma once

#include <cstdint>

namespace qv {

void ConsoleClearScreen();  // current attribute, cursor to 1,1
void ConsoleClearToEndOfLine();
void ConsoleGotoXY(int column, int row);  // 1-based
int ConsoleWhereX();
int ConsoleWhereY();
void ConsoleTextAttribute(uint8_t attribute);
uint8_t ConsoleAttribute();
// Writes CP437 text at the cursor; CR and LF move the cursor, the screen
// scrolls up at the bottom.
void ConsoleWrite(const char* text);

}  // namespace qv
