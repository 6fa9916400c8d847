// The small files the exchange tests read.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/text_source.h"

namespace qv::testing {

inline std::string FixturePath(const std::string& name) {
  return std::string(QV_SOURCE_DIR) + "/tests/exchange/fixtures/" + name;
}

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every fixture of the folder whose name ends so.
inline std::vector<std::string> FixturesEndingIn(const std::string& ending) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FixturePath("")))
    if (const std::string name = entry.path().filename().string();
        name.size() > ending.size() && name.substr(name.size() - ending.size()) == ending)
      names.push_back(name);
  return names;
}

// Bytes handed out a few at a time (1 to 7, by turns), so that lines, line
// ends, quoted fields and characters fall across the reads.
class TrickleBytes : public ByteSource {
 public:
  explicit TrickleBytes(std::string_view bytes) : rest_(bytes) {}
  long Read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min({size, rest_.size(), turn_++ % 7 + 1});
    std::memcpy(buffer, rest_.data(), count);
    rest_.remove_prefix(count);
    return static_cast<long>(count);
  }

 private:
  std::string_view rest_;
  std::size_t turn_ = 0;
};

}  // namespace qv::testing
