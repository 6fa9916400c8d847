// Bytes handed out a few at a time (1 to `most`, by turns), so that lines,
// line ends, quoted fields and characters fall across the reads: for the
// tests and the fuzz targets of the readers.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "exchange/text_source.h"

namespace qv::testing {

class PieceBytes : public ByteSource {
 public:
  explicit PieceBytes(std::string_view bytes, std::size_t most = 7) : rest_(bytes), most_(most) {}
  long Read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min({size, rest_.size(), turn_++ % most_ + 1});
    std::memcpy(buffer, rest_.data(), count);
    rest_.remove_prefix(count);
    return static_cast<long>(count);
  }

 private:
  std::string_view rest_;
  std::size_t most_;
  std::size_t turn_ = 0;
};

}  // namespace qv::testing
