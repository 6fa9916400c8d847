// A data directory filled by qvgen, the program's modules started and every
// file open, for the tests of browsing, trace-back and search.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/keys.h"
#include "app/list_lines.h"
#include "app/main_loop.h"
#include "app/program.h"
#include "records/program_paths.h"
#include "engine/index_file.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/speaker.h"
#include "screen/window_file.h"
#include "tests/app/key_script.h"
#include "tests/app/headless_program.h"
#include "tests/records/test_files.h"
#include "app/screen_state.h"
#include "app/record_start.h"

namespace qv::testing {

namespace fs = std::filesystem;

// The list of records discards pending keys once it is drawn (a poll that
// passes): the key after it is fed only then.
inline Step ListOpens() { return Idle(); }

// A directory made by qvgen once per count and seed, copied for each test.
inline fs::path GeneratedData(int contacts, int seed) {
  const fs::path made =
      fs::temp_directory_path() / ("qv-gen-" + std::to_string(contacts) + "-" +
                                   std::to_string(seed) + "-" + std::to_string(::getpid()));
  if (!fs::exists(made / "LS1.DAT")) {
    const std::string command = std::string(QV_BUILD_DIR) + "/qvgen " + made.string() + " " +
                                std::to_string(contacts) + " " + std::to_string(seed) +
                                " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  return made;
}

class BrowsingTest : public ::testing::Test {
 protected:
  void OpenGenerated(int contacts, int seed = 7) {
    const fs::path source = GeneratedData(contacts, seed);
    directory_ = fs::temp_directory_path() / ("qv-browse-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::copy(source, directory_);
    fs::remove_all(source);
    Start();
  }
  void OpenEmpty() {
    directory_ = fs::temp_directory_path() / ("qv-browse-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"})
      fs::copy_file(fs::path(QV_BUILD_DIR) / name, directory_ / name);
    Start();
  }
  void TearDown() override {
    if (AllFilesOpen()) CloseAllFiles();
    fs::current_path("/");
    if (!directory_.empty()) fs::remove_all(directory_);
  }

  // Record number of contact number n (key 2), 0 when none.
  int32_t ContactRecord(long n) {
    char key[kKeyBufferSize];
    std::snprintf(key, sizeof key, "%10ld", n);
    int32_t reference = 0;
    LookupKey(*File(1).KeyHandle(2), reference, key);
    return LastOk ? reference : 0;
  }
  // The record numbers of the contact's records of file in key 1 order.
  // Moves the file's key 1: call it before positioning the screens.
  std::vector<int32_t> ItemsOf(int file, long contact) {
    char prefix[kKeyBufferSize];
    std::snprintf(prefix, sizeof prefix, "%10ld", contact);
    char key[kKeyBufferSize];
    std::strcpy(key, prefix);
    std::vector<int32_t> found;
    int32_t reference = 0;
    IndexFile& index = *File(file).KeyHandle(1);
    for (SeekKey(index, reference, key); LastOk && std::strncmp(key, prefix, 10) == 0;
         NextIndexKey(index, reference, key))
      found.push_back(reference);
    return found;
  }
  std::string FieldText(int file, const char* name) {
    const FieldVar* field = FindField(file, name);
    return std::string(field->value, field->length);
  }
  long ContactNumber() { return std::atol(FieldText(1, "RECORD_NO").c_str()); }
  static bool StepBeeped() {
    for (const platform::ToneRecord& tone : platform::ToneHistory())
      if (tone.frequency == 200) return true;
    return false;
  }
  static bool ErrorBeeped() {
    for (const platform::ToneRecord& tone : platform::ToneHistory())
      if (tone.frequency == 897) return true;
    return false;
  }

  fs::path directory_;

 private:
  void Start() {
    StartProgramOn(directory_, 2026, 12, 22, 9, 30);
    SetDataPath(directory_.string());
    ASSERT_TRUE(OpenAllFiles());
    SetFileSearchPathHook([] { return QV_BUILD_DIR; });
    ScreenWindows().path = kScreenWindowFileName;
    ASSERT_EQ(LoadWindowFile(ScreenWindows()), WindowFileResult::Loaded);
    RegisterListRoutines();
    PrepareRecordState();
    platform::ClearToneHistory();
    script.clear();
    nextStep = 0;
    platform::SetStarvedInputHook(FeedScript);
  }
};

}  // namespace qv::testing
