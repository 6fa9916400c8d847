// What has been reminded: the file QVREMIND.ACK in the data directory,
// shared by the program (which shows reminders and takes the user's
// acknowledgement) and `qvio remind` (which runs while the program is
// closed).  Both hold the application files while they use it, and the
// files' lock lets one of them in at a time.
//
// A scheduled item is known by its record number, its contact's number, the
// date and time it falls due (as the local clock shows it) and the first
// letter of its kind: a new time makes a new reminder, a new description
// does not.  An item is reminded when its reminder moment (its time less
// the lead) has come, it falls due at or after `since`, and it is not marked:
//   - the program reminds what is not acknowledged;
//   - qvio reminds what is neither acknowledged nor already reminded by it.
// `since` is when reminding began (the log's creation): an item that fell
// due before it is never reminded, so a database of old items does not
// flood the first start.  Each write moves `since` on to the earliest item
// still to be acknowledged (or to now) and drops the entries before it.
//
// File format, ASCII text, one record per line (written whole by a new
// file renamed over the old one, so a crash leaves either; it holds
// personal data: 0600):
//   QVREMIND 1
//   since SECONDS                      calendar time, seconds since 1970
//   RECORD CONTACT YYYYMMDDHHMM KIND FLAGS
// KIND is the kind's first letter or "-"; FLAGS "A" acknowledged in the
// program, "R" reminded by qvio, or "AR".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/clock.h"

namespace qv {

inline constexpr const char* kReminderLogName = "QVREMIND.ACK";

struct ReminderKey {
  int32_t record = 0;
  int32_t contact = 0;
  platform::LocalTime wall;  // seconds 0
  char kind = '-';

  auto Tied() const {
    return std::make_tuple(record, contact, wall.year, wall.month, wall.day, wall.hour, wall.minute,
                           kind);
  }
  bool operator<(const ReminderKey& other) const { return Tied() < other.Tied(); }
  bool operator==(const ReminderKey& other) const { return Tied() == other.Tied(); }
};

enum ReminderMarks : uint8_t {
  kAcknowledged = 1,  // the user has seen it in the program
  kRemindedByTool = 2,
};

struct ReminderLog {
  int64_t since = 0;
  std::map<ReminderKey, uint8_t> marks;

  uint8_t MarksOf(const ReminderKey& key) const;
  void Mark(const ReminderKey& key, uint8_t mark) { marks[key] |= mark; }
};

// One item as the reminders see it.
struct ReminderCandidate {
  ReminderKey key;
  int64_t due = 0;  // DueMoment of key.wall
};

enum class ReminderWho { Program, Tool };
// Whether the item is to be reminded at `now` with the lead in minutes.
bool ReminderDue(const ReminderLog& log, const ReminderCandidate& item, int leadMinutes,
                 int64_t now, ReminderWho who);

// Moves `since` to the earliest due moment of the items that fell due and
// are not acknowledged (to now when there is none) and drops the marks of
// items that fall due before it.  `items` are those on file that fall due
// at or after the old `since`.
void TrimReminderLog(ReminderLog& log, const std::vector<ReminderCandidate>& items, int64_t now);

std::string ReminderLogPath(const std::string& directory);
enum class ReminderLogRead { Read, Missing, Damaged };
// Damaged: unreadable (a link in its place, not text of this format, too
// long); `problem` then says what, and the log is left empty.
ReminderLogRead ReadReminderLog(const std::string& directory, ReminderLog& log,
                                std::string& problem);
// "" when written, else a line naming the file and the reason.
std::string WriteReminderLog(const std::string& directory, const ReminderLog& log);

// The log for use, as the program and the tool take it: a missing one
// begins reminding at `now` and is written at once; a damaged one is put
// aside as QVREMIND.BAD and reminding begins afresh at now.  `notice` then
// says what happened (the damage, or a log that cannot be written); it is
// empty when the log was read.
inline constexpr const char* kDamagedReminderLogName = "QVREMIND.BAD";
ReminderLog OpenReminderLog(const std::string& directory, int64_t now, std::string& notice);

// The text of the file, and back (false for anything but that format).
std::string FormatReminderLog(const ReminderLog& log);
bool ParseReminderLog(const std::string& text, ReminderLog& log);

}  // namespace qv
