// Little-endian integers inside byte buffers: every on-disk layout of the
// engine is read and written through these, never by casting a struct.
#pragma once

#include <cstdint>
#include <cstring>

namespace qv {

inline int32_t GetInt32(const uint8_t* at) {
  uint32_t value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                   static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
  return static_cast<int32_t>(value);
}

inline void PutInt32(uint8_t* at, int32_t signedValue) {
  uint32_t value = static_cast<uint32_t>(signedValue);
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace qv
