// The program started headless on a fresh data directory, for the tests of
// the agenda and the reminders, and scheduled items stored for it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/display.h"
#include "records/application_files.h"
#include "app/startup_files.h"
#include "services/screen_saver.h"
#include "tests/app/headless_program.h"
#include "tests/app/key_script.h"
#include "tests/app/record_fixture.h"

namespace qv::testing {

// The directory (removed first when a run left it) with the shipped
// categories, the local time zone, the virtual clock at the moment given,
// every module started and the files open; the saver off (the tests move
// the clock on by minutes), the key script fed.
inline std::filesystem::path StartOnFreshDirectory(const std::string& name, const char* zone,
                                                   int year, int month, int day, int hour,
                                                   int minute, int second = 0) {
  namespace fs = std::filesystem;
  setenv("TZ", zone, 1);
  tzset();
  const fs::path directory = fs::temp_directory_path() / (name + std::to_string(::getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  for (const char* file : {"CTGRIE1.DAT", "CTGRIE1.K1"})
    fs::copy_file(fs::path(QV_BUILD_DIR) / file, directory / file);
  StartProgramOn(directory, year, month, day, hour, minute);
  platform::AdvanceVirtualClock(static_cast<uint64_t>(second) * 1000);
  SetSaverDelay(0);
  script.clear();
  nextStep = 0;
  platform::SetStarvedInputHook(FeedScript);
  EXPECT_TRUE(CheckDataPathWithNotice());
  EXPECT_TRUE(OpenAllFilesWithNotice());
  return directory;
}

// A scheduled call of the contact, its date as stored (month, day, year
// under the C locale).
inline int32_t StoreCall(const std::string& contact, const std::string& date,
                         const std::string& hour, char tens, char units, const std::string& amPm,
                         const std::string& description, const std::string& name = "",
                         const std::string& company = "") {
  return StoreRecord(3, {{"RECORD_NO", contact},
                         {"WHDY", date},
                         {"HR", hour},
                         {"TMIN", std::string(1, tens)},
                         {"MIN", std::string(1, units)},
                         {"AM", amPm},
                         {"WHT", "Call:"},
                         {"DSC", description},
                         {"NAME", name},
                         {"CO", company},
                         {"IS3OPEN", "\xFB"}});
}

}  // namespace qv::testing
