// A database made before the files of our own existed (by qvgen as it was
// then: tests/app/fixtures/qvgen_12_contacts.tar.gz, 12 contacts with their
// items) opens in the program, gains the files, works, and every file
// passes qvdb's checks afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "records/application_files.h"
#include "records/keys.h"
#include "tests/app/app_workload.h"
#include "tests/engine/crash_harness.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

class OlderDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "qvolderXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    directory_ = root_ / "data";
    fs::create_directories(directory_);
    const std::string unpack = "tar xzf '" + std::string(QV_SOURCE_DIR) +
                               "/tests/app/fixtures/qvgen_12_contacts.tar.gz' -C '" +
                               directory_.string() + "'";
    ASSERT_EQ(std::system(unpack.c_str()), 0);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs `body` in a child process (the program's modules start once per
  // process); its answer, "" when all went well.
  static std::string InChild(const std::function<std::string()>& body) {
    int pipeRead = -1;
    const int pid = ForkChild(
        [&](int out) {
          const std::string problem = body();
          [[maybe_unused]] ssize_t sent = write(out, problem.data(), problem.size());
          return 0;
        },
        pipeRead);
    const std::vector<uint8_t> bytes = ReadPipe(pipeRead);
    if (WaitChild(pid) != 0) return "the child failed";
    return std::string(bytes.begin(), bytes.end());
  }

  // A command's exit code, and what it printed.
  static int Run(const std::string& command, std::string& output) {
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char line[512];
    output.clear();
    while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
    return WEXITSTATUS(pclose(pipe));
  }
  static int Qvdb(const std::string& arguments, std::string& output) {
    return Run(std::string(QV_BUILD_DIR) + "/qvdb " + arguments, output);
  }

  fs::path root_, directory_;
};

TEST_F(OlderDatabaseTest, OpensGainsTheFilesOfOurOwnWorksAndPassesEveryCheck) {
  ASSERT_FALSE(fs::exists(directory_ / "QVUIDS.DAT")) << "the fixture is of the older kind";
  const std::string directory = directory_.string();
  // The first start builds what is missing; a second finds it all there
  // and changes nothing.
  ASSERT_EQ(InChild([&] { return RecoverAndCheckApplicationFiles(directory); }), "");
  for (const RecordFile& file : ApplicationFiles()) {
    EXPECT_TRUE(fs::exists(directory_ / file.Definition().dataFileName));
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      if (file.HasKey(key)) {
        EXPECT_TRUE(fs::exists(directory_ / KeyDefinitionOf(file.Id(), key).fileName));
      }
    }
  }
  const uint64_t built = ApplicationFilesDigest(directory);
  ASSERT_EQ(InChild([&] { return RecoverAndCheckApplicationFiles(directory); }), "");
  EXPECT_EQ(ApplicationFilesDigest(directory), built);

  // The program works on it: records added, finished and deleted, an
  // e-mail address kept for the new contact, which its copy takes along
  // and the copy's delete takes away again.
  ASSERT_EQ(InChild([&] {
              return RunApplicationOperations(
                  directory, 5,
                  {Operation::AddContact, Operation::EmailAddress, Operation::ScheduledItem,
                   Operation::FinishItem, Operation::HistoryItem, Operation::CopyContact,
                   Operation::DeleteContact, Operation::EditContact},
                  [](int) {});
            }),
            "");
  ASSERT_EQ(InChild([&] { return RecoverAndCheckApplicationFiles(directory); }), "");
  std::string cards;
  ASSERT_EQ(Run(std::string(QV_BUILD_DIR) + "/qvio --data '" + directory + "' export vcard", cards),
            0)
      << cards;
  std::size_t addresses = 0;
  for (std::size_t at = cards.find("\nEMAIL"); at != std::string::npos;
       at = cards.find("\nEMAIL", at + 1))
    ++addresses;
  EXPECT_EQ(addresses, 1u) << cards;

  std::string output;
  for (const RecordFile& file : ApplicationFiles()) {
    const std::string data = (directory_ / file.Definition().dataFileName).string();
    EXPECT_EQ(Qvdb("check " + data + " " + std::to_string(file.RecordLength()), output), 0)
        << data << ": " << output;
    if (IsOwnFile(file.Id())) {
      EXPECT_NE(output.find("agrees with the contacts"), std::string::npos) << output;
    }
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      if (!file.HasKey(key)) continue;
      const KeyDefinition& definition = KeyDefinitionOf(file.Id(), key);
      const std::string index = (directory_ / definition.fileName).string();
      EXPECT_EQ(Qvdb("check-index " + index + " " + std::to_string(definition.length) +
                         (definition.duplicates ? " dup" : " nodup"),
                     output),
                0)
          << index << ": " << output;
    }
  }
}

}  // namespace
}  // namespace qv::testing
