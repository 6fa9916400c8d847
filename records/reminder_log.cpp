/*
 * Remembers which reminders have been dealt with, in a text file of a header line, a "since"
 * moment and one line for each marked occurrence. OpenReminderLog gives the log to work with,
 * ReminderDue asks it about one item, and TrimReminderLog moves "since" forward and drops the
 * marks this makes needless. Reading is all or nothing: one bad line rejects the whole file.
 * FormatReminderLog and ParseReminderLog describe the same layout and must change together.
 */
#include "records/reminder_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "records/schedule_times.h"
#include "platform/fs.h"

namespace qv {
namespace {

constexpr char kHeader[] = "QVREMIND 1";
// Far more than any schedule needs; a longer file is none of ours.
constexpr std::size_t kLongestLog = 8u << 20;

bool ReadNumber(const char*& at, int64_t& value) {
  char* end = nullptr;
  errno = 0;
  // strtoll would accept leading blanks and a sign; asking for a digit first refuses " 5" and
  // "-5".
  if (*at < '0' || *at > '9') return false;
  const long long read = std::strtoll(at, &end, 10);
  // An overflow shows only in errno, which is why it is cleared before the call.
  if (errno != 0) return false;
  value = read;
  at = end;
  return true;
}

bool Skip(const char*& at, char c) {
  // On a mismatch the position stays put, so a caller can also use this to try for an optional
  // letter.
  if (*at != c) return false;
  ++at;
  return true;
}

bool ParseEntry(const std::string& line, ReminderLog& log) {
  const char* at = line.c_str();
  int64_t record = 0, contact = 0, stamp = 0;
  if (!ReadNumber(at, record) || !Skip(at, ' ') || !ReadNumber(at, contact) || !Skip(at, ' '))
    return false;
  const char* stampStart = at;
  // Exactly 12 digits, so that the divisions below cut at the right places: a stamp ending in 0930
  // gives minute 30 and hour 9.
  if (!ReadNumber(at, stamp) || at - stampStart != 12 || !Skip(at, ' ')) return false;
  // The upper bounds keep the casts to 32 bits from changing a value. A contact of 0 is accepted,
  // a record of 0 is not.
  if (record < 1 || record > INT32_MAX || contact > INT32_MAX) return false;
  ReminderKey key;
  key.record = static_cast<int32_t>(record);
  key.contact = static_cast<int32_t>(contact);
  key.wall.minute = static_cast<int>(stamp % 100);
  key.wall.hour = static_cast<int>(stamp / 100 % 100);
  key.wall.day = static_cast<int>(stamp / 10000 % 100);
  key.wall.month = static_cast<int>(stamp / 1000000 % 100);
  key.wall.year = static_cast<int>(stamp / 100000000);
  if (key.wall.month < 1 || key.wall.month > 12 || key.wall.day < 1 || key.wall.day > 31 ||
      key.wall.hour > 23 || key.wall.minute > 59)
    return false;
  const unsigned char kind = static_cast<unsigned char>(*at);
  if (kind <= ' ' || kind >= 127) return false;
  key.kind = static_cast<char>(kind);
  ++at;
  if (!Skip(at, ' ')) return false;
  uint8_t marks = 0;
  // The order is fixed: "AR" passes, while "RA" leaves the A unread and fails. A line without
  // marks is refused too, so the map must not hold an entry whose marks are 0 when it is written.
  if (Skip(at, 'A')) marks |= kAcknowledged;
  if (Skip(at, 'R')) marks |= kRemindedByTool;
  if (marks == 0 || *at != '\0') return false;
  // If a key comes twice, the later line wins.
  log.marks[key] = marks;
  return true;
}

}  // namespace

uint8_t ReminderLog::MarksOf(const ReminderKey& key) const {
  const auto found = marks.find(key);
  return found == marks.end() ? 0 : found->second;
}

bool ReminderDue(const ReminderLog& log, const ReminderCandidate& item, int leadMinutes,
                 int64_t now, ReminderWho who) {
  // Anything due before "since" counts as settled, whatever its marks say.
  if (item.due < log.since || ReminderMoment(item.due, leadMinutes) > now) return false;
  const uint8_t marks = log.MarksOf(item.key);
  // The program still brings up an item that only the tool has reminded of; for the tool, either
  // mark is enough to keep quiet.
  const uint8_t done =
      who == ReminderWho::Program ? kAcknowledged : kAcknowledged | kRemindedByTool;
  return (marks & done) == 0;
}

void TrimReminderLog(ReminderLog& log, const std::vector<ReminderCandidate>& items, int64_t now) {
  // "since" stops at the earliest past item not yet acknowledged. From 100, with now 500 and items
  // due at 200 (acknowledged), 300 (not) and 600, it moves to 300. The list must therefore hold
  // every open item of that span, or one left out is passed over.
  int64_t since = now;
  for (const ReminderCandidate& item : items)
    if (item.due >= log.since && item.due <= now && item.due < since &&
        (log.MarksOf(item.key) & kAcknowledged) == 0)
      since = item.due;
  // If the clock was set back, now may lie before the old "since", which must not move backwards.
  if (since < log.since) since = log.since;
  log.since = since;
  for (auto entry = log.marks.begin(); entry != log.marks.end();) {
    const int64_t due = platform::LocalTimeToCalendarSeconds(entry->first.wall);
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
    entry = due < since ? log.marks.erase(entry) : std::next(entry);
  }
}

std::string FormatReminderLog(const ReminderLog& log) {
  std::string text = std::string(kHeader) + "\nsince " + std::to_string(log.since) + "\n";
  for (const auto& [key, marks] : log.marks) {
    char line[96];
    std::snprintf(line, sizeof line, "%" PRId32 " %" PRId32 " %04d%02d%02d%02d%02d %c %s%s\n",
                  key.record, key.contact, key.wall.year, key.wall.month, key.wall.day,
                  key.wall.hour, key.wall.minute, key.kind, (marks & kAcknowledged) ? "A" : "",
                  (marks & kRemindedByTool) ? "R" : "");
    text += line;
  }
  return text;
}

bool ParseReminderLog(const std::string& text, ReminderLog& log) {
  // On failure the log may hold the lines read before the bad one; ReadReminderLog clears it
  // again.
  log = ReminderLog{};
  std::size_t start = 0;
  int lineNumber = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;  // cut short
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (lineNumber == 1) {
      if (line != kHeader) return false;
      continue;
    }
    if (lineNumber == 2) {
      const char* at = line.c_str();
      if (line.rfind("since ", 0) != 0) return false;
      at += 6;
      if (!ReadNumber(at, log.since) || *at != '\0') return false;
      continue;
    }
    // ParseEntry stops at the first zero byte, so one inside the line would hide whatever follows
    // it.
    if (line.size() > 80 || line.find('\0') != std::string::npos || !ParseEntry(line, log))
      return false;
  }
  // The header and "since" lines are required, entries are not; an empty file is refused.
  return lineNumber >= 2;
}

std::string ReminderLogPath(const std::string& directory) {
  return directory + (directory.empty() || directory.back() == '/' ? "" : "/") + kReminderLogName;
}

ReminderLogRead ReadReminderLog(const std::string& directory, ReminderLog& log,
                                std::string& problem) {
  log = ReminderLog{};
  std::string text;
  const std::string path = ReminderLogPath(directory);
  const int error = platform::ReadOwnFile(path, kLongestLog, text);
  if (error == ENOENT) return ReminderLogRead::Missing;
  // A file that cannot be read counts as damaged, so OpenReminderLog tries to move it aside as
  // well.
  if (error != 0) {
    problem = path + ": " + platform::SystemErrorText(error);
    return ReminderLogRead::Damaged;
  }
  if (!ParseReminderLog(text, log)) {
    log = ReminderLog{};
    problem = path + ": not a list of reminders, or damaged";
    return ReminderLogRead::Damaged;
  }
  return ReminderLogRead::Read;
}

std::string WriteReminderLog(const std::string& directory, const ReminderLog& log) {
  const std::string path = ReminderLogPath(directory);
  const int error = platform::ReplaceOwnFile(path, FormatReminderLog(log));
  return error == 0 ? "" : "cannot write " + path + ": " + platform::SystemErrorText(error);
}

ReminderLog OpenReminderLog(const std::string& directory, int64_t now, std::string& notice) {
  ReminderLog log;
  std::string problem;
  notice.clear();
  const ReminderLogRead read = ReadReminderLog(directory, log, problem);
  if (read == ReminderLogRead::Read) return log;
  if (read == ReminderLogRead::Damaged) {
    const std::string path = ReminderLogPath(directory);
    // Cutting the log's name off the end leaves the directory with its slash, so the renamed file
    // stays beside the old place.
    const std::string aside = path.substr(0, path.size() - std::string(kReminderLogName).size()) +
                              kDamagedReminderLogName;
    // A link in the log's place is moved aside as a link: never followed.
    std::rename(path.c_str(), aside.c_str());
    notice = problem + "; put aside as " + aside + ", reminders start afresh";
  }
  log = ReminderLog{};
  // A fresh log starts at now, so items already past due bring no reminders. It is written at once
  // to let the next start find the same moment; if that fails, the log still works in memory and
  // the notice tells why.
  log.since = now;
  const std::string failure = WriteReminderLog(directory, log);
  if (!failure.empty()) notice += (notice.empty() ? "" : "; ") + failure;
  return log;
}

}  // namespace qv
