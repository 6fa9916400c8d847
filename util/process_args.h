// The program's command-line arguments and environment.
#pragma once

namespace qv {

// The number of arguments, the program name included.
int ArgCount();
// Argument i (0 = the program name); "" when there is no such argument.
const char* ArgValue(int i);
// The variable's value (cut at 255 characters), or "" when it is not set.
char* GetEnvOr(char* out, const char* name);

}  // namespace qv
