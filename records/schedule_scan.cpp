/*
 * Lists scheduled items by walking the date index of the schedule and decoding each record into a
 * ScheduledItem. ReminderItemsBetween builds on that walk: it turns two moments into a range of
 * days wide enough to hold them, then filters by exact moment and sorts by due time. Records are
 * read into a buffer of its own, and the index position and LastOk are put back afterwards, so a
 * scan can run while a screen stands on the same index.
 */
#include "records/schedule_scan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/keys.h"
#include "engine/data_file.h"
#include "engine/index_file.h"

namespace qv {
namespace {

constexpr int kDateKey = 2;
// The leading characters of a date key, which are read below as a decimal day number.
constexpr int kSortKeyLength = 8;

// A field's stored characters in a record of file 3 read into `record`.
std::string FieldOf(const std::vector<char>& record, schedule::Field name, bool trim) {
  const FieldRef field(name);
  std::string_view text(record.data() + FieldOffsetOf(field), field.Layout().length);
  if (trim) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return std::string(text);
}

// False means the item is to be skipped: the record cannot be read, is not in use or has no
// complete date. `item` may then be partly filled.
bool ReadItem(DataFile& data, int32_t recordNumber, std::vector<char>& record,
              ScheduledItem& item) {
  if (!ReadRecord(data, recordNumber, record.data()).Ok()) return false;
  const int32_t status =
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(record[0])) |
                           static_cast<uint32_t>(static_cast<uint8_t>(record[1])) << 8 |
                           static_cast<uint32_t>(static_cast<uint8_t>(record[2])) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(record[3])) << 24);
  if (status != 0) return false;  // an index entry for a record not in use
  item.record = recordNumber;
  item.date = FieldOf(record, schedule::WHDY, false);
  if (!IsCompleteDate(item.date)) return false;
  item.day = DateToDayNumber(item.date);
  // A blank number field gives 0.
  item.contact =
      static_cast<int32_t>(std::atol(FieldOf(record, schedule::RECORD_NO, true).c_str()));
  item.kind = FieldOf(record, schedule::WHT, true);
  item.description = FieldOf(record, schedule::DSC, true);
  item.name = FieldOf(record, schedule::NAME, true);
  item.company = FieldOf(record, schedule::CO, true);
  const std::string hour = FieldOf(record, schedule::HR, false),
                    tens = FieldOf(record, schedule::TMIN, false),
                    minutes = FieldOf(record, schedule::MIN, false),
                    amPm = FieldOf(record, schedule::AM, false);
  item.timed = ReadItemTime({item.date, hour, tens, minutes, amPm}, item.wall);
  if (!item.timed) {
    // An item without a readable time is placed at midnight of its day and keeps `timed` false, so
    // day lists can show it while the reminders pass over it.
    const DateParts parts = ReadDateParts(item.date);
    item.wall = platform::LocalTime{parts.year, parts.month, parts.day, 0, 0, 0};
  }
  return true;
}

}  // namespace

// Both days are included, and the items come in the order of the date index.
std::vector<ScheduledItem> ScheduledItemsBetween(DayNumber first, DayNumber last) {
  std::vector<ScheduledItem> items;
  RecordFile& file = FileOf(FileId::Schedule);
  IndexFile& byDate = file.Key(kDateKey);
  DataFile& data = file.Data();
  // The walk leaves the index and the result flag as it found them: the
  // search of the schedule stands on this index too, and the screens read
  // the flag.
  const IndexFile before = byDate;
  const bool lastOk = LastOk;
  char key[kKeyBufferSize] = {};
  // Otherwise the key is left unfilled, and the day test in the loop does the selecting.
  if (first > kFirstDay) {
    const std::string from = DateSortKey(DayNumberToStoredDate(first));
    std::strncpy(key, from.c_str(), kSortKeyLength);
  }
  std::vector<char> record(data.recordLength);
  int32_t reference = 0;
  for (EngineResult step = SeekKey(byDate, reference, key); step.Ok();
       step = NextIndexKey(byDate, reference, key)) {
    // Only the sort key's characters are copied out, so nothing after them in the buffer can be
    // read as part of the number.
    const long day = std::atol(std::string(key, kSortKeyLength).c_str());
    // Keys ascend by day, so nothing further on can be in range.
    if (day > last) break;
    ScheduledItem item;
    if (day >= first && ReadItem(data, reference, record, item)) items.push_back(std::move(item));
  }
  // Only the position is put back, not the whole saved copy, so anything else the walk may have
  // changed in the index structure is kept.
  byDate.pathDepth = before.pathDepth;
  std::memcpy(byDate.path, before.path, sizeof byDate.path);
  LastOk = lastOk;
  return items;
}

namespace {

DayNumber DayAt(int64_t moment) {
  const platform::LocalTime local = platform::CalendarSecondsToLocalTime(moment);
  return DateToDayNumber(ComposeStoredDate(local.day, local.month, local.year));
}

// Makes the identity used in the reminder log: "Call:" gives 'C', an empty kind '-'. Seconds are
// cleared because the log stores times to the minute.
ReminderKey KeyOf(const ScheduledItem& item) {
  ReminderKey key;
  key.record = item.record;
  key.contact = item.contact;
  key.wall = item.wall;
  key.wall.second = 0;
  key.kind = item.kind.empty() ? '-' : item.kind[0];
  return key;
}

}  // namespace

std::vector<ReminderItem> ReminderItemsBetween(int64_t since, int64_t until, int leadMinutes) {
  std::vector<ReminderItem> found;
  // A day either side: a local day and the moments in it differ by the
  // zone's offset.
  const DayNumber first = DayAt(since) - 1;
  // The lead widens the range: at 23:45 with a lead of 30 minutes, an item due at 00:15 tomorrow
  // is already to be reminded. The cast makes the product 64-bit.
  const DayNumber last = DayAt(until + static_cast<int64_t>(leadMinutes) * 60) + 1;
  for (ScheduledItem& item : ScheduledItemsBetween(first, last)) {
    if (!item.timed) continue;
    const int64_t due = DueMoment(item.wall);
    // An item due at 10:00 with a lead of 15 minutes has its moment at 9:45, so it is found when
    // `until` is 9:50 but not when it is 9:40. A negative due moment is passed over.
    if (due < 0 || due < since || ReminderMoment(due, leadMinutes) > until) continue;
    // Taken before the item is moved from on the next line.
    ReminderKey key = KeyOf(item);
    found.push_back({std::move(item), {key, due}});
  }
  // Stable, so items due at the same moment keep their index order.
  std::stable_sort(found.begin(), found.end(), [](const ReminderItem& a, const ReminderItem& b) {
    return a.candidate.due < b.candidate.due;
  });
  return found;
}

}  // namespace qv
