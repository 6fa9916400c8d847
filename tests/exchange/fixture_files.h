// The small files the exchange tests read.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace qv::testing
