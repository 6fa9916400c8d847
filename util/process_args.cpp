/*
 * Reads the platform layer's argument list and environment, answering a missing argument with an
 * empty string.
 */
#include "util/process_args.h"

#include <string>

#include "platform/process.h"
#include "util/strings.h"

namespace qv {

int ArgCount() { return static_cast<int>(platform::Arguments().size()); }

const char* ArgValue(int i) {
  const auto& arguments = platform::Arguments();
  // The range check comes before the cast, which would turn a negative i into a huge index.
  if (i < 0 || i >= static_cast<int>(arguments.size())) return "";
  return arguments[static_cast<std::size_t>(i)].c_str();
}

char* GetEnvOr(char* out, const char* name) {
  const std::string value = platform::GetEnvironment(name);
  return Substring(out, value.c_str(), 0, kMaxString);
}

}  // namespace qv
