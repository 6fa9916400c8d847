// The small files the exchange tests read.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace qv::testing
