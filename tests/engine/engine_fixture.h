// A fresh working directory per test (the error report lands in the current
// directory) and an engine with default settings.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data_file.h"
#include "engine/fatal_screen.h"
#include "engine/index_file.h"
#include "engine/io_error.h"
#include "engine/locking.h"
#include "platform/files.h"

namespace qv::testing {

// Files open when the test began (earlier tests of the same process may
// have left some behind on purpose, in the parent of a fatal end).
inline int handleBaseline = 0;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-engine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    handleBaseline = platform::OpenHandleCount();
    InitEngine();
    SetFatalErrorHandler(ShowFatalErrorScreen);  // as the program does
    Engine().MultiUserMode = false;
    Engine().AdoptSizeChange = false;
    Engine().FlushDataAfterWrite = Engine().FlushIndexAfterWrite = false;
    ClearIoError();
    platform::ClearFileFaults();
  }
  void TearDown() override {
    platform::ClearFileFaults();
    Engine().MultiUserMode = false;
    if (chdir("/tmp") == 0) {
      std::string command = "rm -rf '" + directory_ + "'";
      [[maybe_unused]] int ignored = system(command.c_str());
    }
  }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

 public:
  static std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static int32_t Int32At(const std::vector<uint8_t>& bytes, std::size_t offset) {
    return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
  }
  static void PutInt32At(std::vector<uint8_t>& bytes, std::size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i)
      bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  }

  std::string directory_;
};

// A record buffer whose status field is 0 and whose bytes carry `fill`.
inline std::vector<uint8_t> Record(int length, uint8_t fill) {
  std::vector<uint8_t> bytes(length, fill);
  bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
  return bytes;
}

}  // namespace qv::testing
