/*
 * Collects the reminder items between the log's starting time and now and tells of each due one,
 * by a printed line or by running a command. TellDueReminders opens the log and, for each due
 * item, has DescribeReminder build all its texts before either way of telling is chosen. Only
 * after the telling has succeeded is the item marked and the log saved, so one that failed stays
 * unmarked. Stored texts pass through StoredToUtf8 on the way, the kind after KindWord has cut its
 * colon.
 */
#include "exchange/remind.h"

#include <cstdio>

#include "exchange/text_encoding.h"
#include "platform/child_process.h"
#include "records/reminder_log.h"
#include "util/dates.h"

namespace qv {
namespace {

std::string KindWord(const std::string& kind) {
  std::string word = kind;
  if (!word.empty() && word.back() == ':') word.pop_back();
  return word;
}

std::string IsoDate(const platform::LocalTime& wall) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", wall.year, wall.month, wall.day);
  return text;
}

}  // namespace

ReminderMessage DescribeReminder(const ScheduledItem& item) {
  char twelve[12];
  const std::string time(TwelveHourText(item.wall, twelve));
  char clock[8];
  std::snprintf(clock, sizeof clock, "%02d:%02d", item.wall.hour, item.wall.minute);
  const std::string kind = StoredToUtf8(KindWord(item.kind));
  const std::string description = StoredToUtf8(item.description);
  const std::string name = StoredToUtf8(item.name), company = StoredToUtf8(item.company);
  std::string who = name;
  // A company that is also the contact's name is not shown twice; with no name the company stands
  // alone, without the comma.
  if (!company.empty() && company != name) who += (who.empty() ? "" : ", ") + company;
  // The ending is peeled off in order: trailing blanks first, since the full stop is looked for
  // only at the very back. "Tuesday, January  6, 2026." comes out as "Tuesday, January 6, 2026".
  std::string longDate = LongDate(item.date);
  while (!longDate.empty() && longDate.back() == ' ') longDate.pop_back();
  if (!longDate.empty() && longDate.back() == '.') longDate.pop_back();
  // "January  6": the day is padded to two places for the screens.
  for (std::size_t at; (at = longDate.find("  ")) != std::string::npos;) longDate.erase(at, 1);

  ReminderMessage message;
  message.summary = time + " " + (kind.empty() ? "Item" : kind) + ": " + description;
  message.body = who.empty() ? longDate : who + " - " + longDate;
  // A seven-character time such as "9:00 am" gets a blank in front, so that it lines up with
  // "10:30 am" in the printed list.
  message.line = IsoDate(item.wall) + " " + (time.size() < 8 ? " " : "") + time + "  " +
                 (kind.empty() ? "Item" : kind) + ": " + description +
                 (who.empty() ? "" : " - " + who);
  // The kind is passed on as it is, empty when the item has none; only the summary and the line
  // put "Item" in its place.
  message.environment = {"QV_REMIND_DATE=" + IsoDate(item.wall),
                         std::string("QV_REMIND_TIME=") + clock,
                         "QV_REMIND_KIND=" + kind,
                         "QV_REMIND_DESCRIPTION=" + description,
                         "QV_REMIND_CONTACT=" + name,
                         "QV_REMIND_COMPANY=" + company,
                         "QV_REMIND_SUMMARY=" + message.summary,
                         "QV_REMIND_BODY=" + message.body};
  return message;
}

RemindOutcome TellDueReminders(const std::string& directory,
                               const std::vector<std::string>& command, int leadMinutes,
                               int64_t now) {
  RemindOutcome outcome;
  std::string notice;
  ReminderLog log = OpenReminderLog(directory, now, notice);
  if (!notice.empty()) outcome.problems.push_back(notice);
  const std::string before = FormatReminderLog(log);
  const std::vector<ReminderItem> items = ReminderItemsBetween(log.since, now, leadMinutes);
  // Holds every item found, not just the due ones, because trimming the log is given the whole
  // set.
  std::vector<ReminderCandidate> candidates;
  for (const ReminderItem& item : items) candidates.push_back(item.candidate);
  const auto save = [&] {
    TrimReminderLog(log, candidates, now);
    const std::string failure = WriteReminderLog(directory, log);
    if (!failure.empty()) outcome.problems.push_back(failure);
    return failure.empty();
  };
  for (const ReminderItem& item : items) {
    if (!ReminderDue(log, item.candidate, leadMinutes, now, ReminderWho::Tool)) continue;
    const ReminderMessage message = DescribeReminder(item.item);
    if (command.empty()) {
      // A line that did not get out (a closed pipe, a full disk) is not
      // told; the next run prints it again.
      if (std::printf("%s\n", message.line.c_str()) < 0 || std::fflush(stdout) != 0) {
        outcome.problems.push_back("cannot write the reminders to standard output");
        ++outcome.failed;
        break;
      }
    } else {
      std::vector<std::string> arguments = command;
      arguments.push_back(message.summary);
      arguments.push_back(message.body);
      const platform::CommandResult ran =
          platform::RunCommand(arguments, message.environment, kReminderCommandTimeoutMs);
      if (!ran.started) {
        outcome.problems.push_back("cannot run " + ran.problem);
        ++outcome.failed;
        break;  // nothing else would start either
      }
      // The item is left unmarked for another try, and the remaining items still get their turn in
      // this run.
      if (ran.exitStatus != 0) {
        outcome.problems.push_back(command[0] +
                                   (ran.timedOut
                                        ? " took too long and was stopped"
                                        : " ended with status " + std::to_string(ran.exitStatus)) +
                                   " for: " + message.summary);
        ++outcome.failed;
        continue;
      }
    }
    log.Mark(item.candidate.key, kRemindedByTool);
    ++outcome.told;
    // Without a saved log the next run would tell of this item again, so no further items are told
    // of once a write fails.
    if (!save()) return outcome;
  }
  // Nothing told: the log is written only when trimming moved it on.
  TrimReminderLog(log, candidates, now);
  // After any telling, save() has already trimmed and written the log with the same candidates and
  // time.
  if (outcome.told == 0 && FormatReminderLog(log) != before) save();
  return outcome;
}

}  // namespace qv
