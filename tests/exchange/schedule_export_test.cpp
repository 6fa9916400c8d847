/*
 * Checks how the scheduled items and history of a contact become calendar items, the text of a
 * calendar file and an agenda. The contacts are built in memory with dates and times as the split
 * text the records use, so no data directory is opened. CalendarItemsOf turns them into items with
 * numeric times and lists those it has to skip, and WriteCalendar makes the file from its result.
 * The agenda takes another path, from the contact through AgendaEntriesOf to FormatAgenda. The
 * fixture calls DatesInit ahead of every test's date work.
 */
#include "exchange/schedule_export.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

StoredItem Item(int file, const char* kind, const char* date, const char* hour, const char* tens,
                const char* units, const char* amPm, const char* outcome = "") {
  StoredItem item;
  item.file = file;
  // The same number for every item, so the uids of two items cannot differ because of it.
  item.recordNumber = 17;
  item.kind = kind;
  item.date = date;
  item.hour = hour;
  item.tensOfMinutes = tens;
  item.minutes = units;
  item.amPm = amPm;
  item.description = "Review";
  item.outcome = outcome;
  return item;
}

StoredContact Someone() {
  StoredContact stored;
  stored.contact.number = 9;
  stored.contact.fullName = "Ann Carter";
  stored.contact.company = "Acme";
  return stored;
}

class ScheduleExport : public ::testing::Test {
 protected:
  void SetUp() override { DatesInit(); }
};

TEST_F(ScheduleExport, TimesKindsAndOutcomes) {
  StoredContact stored = Someone();
  // Scheduled items come first in the result, then history, each in the order given here.
  stored.scheduled = {Item(3, "Call:", "12222026", " 1", "4", "7", "pm"),
                      Item(3, "ToDo:", "12232026", "12", "0", "5", "am"),
                      Item(3, "Meeting:", "12242026", "  ", "", "", "")};
  // The entry with month 13 stands last, so leaving it out does not shift the others: 3 + 4 - 1 =
  // 6 items, with history from index 3.
  stored.history = {Item(7, "ToDo:", "01022025", "12", "0", "0", "pm", "Done"),
                    Item(7, "Meeting:", "01032025", " 9", "3", "0", "am", "Skipped"),
                    Item(7, "Call:", "01042025", " 9", "3", "0", "am", "Rcvd"),
                    Item(7, "Call:", "13452025", " 9", "3", "0", "am", "Made")};
  std::vector<std::string> skipped;
  const std::vector<CalendarItem> items = CalendarItemsOf(stored, skipped);
  ASSERT_EQ(items.size(), 6u);
  ASSERT_EQ(skipped.size(), 1u);  // month 13
  EXPECT_NE(skipped[0].find("13452025"), std::string::npos);

  EXPECT_EQ(items[0].kind, CalendarItem::Kind::Event);
  EXPECT_TRUE(items[0].timed);
  // " 1", "4", "7" and "pm" give 1 + 12 = 13 hours and 4 * 10 + 7 = 47 minutes.
  EXPECT_EQ(items[0].hour, 13);
  EXPECT_EQ(items[0].minute, 47);
  EXPECT_EQ(items[0].durationMinutes, 15);
  EXPECT_EQ(items[0].contact, "Ann Carter, Acme");
  EXPECT_EQ(items[0].summary, "Call: Review - Ann Carter, Acme");
  EXPECT_EQ(items[1].kind, CalendarItem::Kind::Todo);
  EXPECT_EQ(items[1].hour, 0);  // 12 am
  EXPECT_EQ(items[1].status, "NEEDS-ACTION");
  EXPECT_FALSE(items[2].timed);
  // A meeting without an hour still gets its hour of length, against 15 minutes for a call.
  EXPECT_EQ(items[2].durationMinutes, 60);

  EXPECT_EQ(items[3].status, "COMPLETED");
  EXPECT_TRUE(items[3].completed);
  EXPECT_EQ(items[3].hour, 12);  // 12 pm
  EXPECT_EQ(items[4].status, "CANCELLED");
  EXPECT_EQ(items[5].status, "CONFIRMED");
  EXPECT_NE(items[5].description.find("Outcome: Received"), std::string::npos);
  EXPECT_EQ(items[5].year, 2025);
  EXPECT_EQ(items[5].month, 1);
  EXPECT_EQ(items[5].day, 4);
  EXPECT_NE(items[0].uid, items[3].uid);
  // The uid must come out the same each time, because a calendar recognises an item it already
  // holds by it.
  EXPECT_EQ(items[0].uid, CalendarItemsOf(stored, skipped)[0].uid);
}

TEST_F(ScheduleExport, TheCalendarFileHasItsStructureAndFoldedLines) {
  StoredContact stored = Someone();
  // Long enough that the summary line cannot fit in 75 characters and has to be folded.
  stored.contact.fullName = std::string(80, 'N');
  stored.scheduled = {Item(3, "ToDo:", "12232026", "12", "0", "5", "am")};
  stored.history = {Item(7, "ToDo:", "01022025", "12", "0", "0", "pm", "Done")};
  std::vector<std::string> skipped;
  const std::string text = WriteCalendar(CalendarItemsOf(stored, skipped), "20261222T100000Z");
  for (const char* line :
       {"BEGIN:VCALENDAR\r\n", "VERSION:2.0\r\n", "BEGIN:VTODO\r\n", "DUE:20261223T000500\r\n",
        "STATUS:COMPLETED\r\n", "DTSTAMP:20261222T100000Z\r\n", "END:VCALENDAR\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("DTSTART"), std::string::npos);  // a to-do has its date as DUE
  // Measures each line without its CRLF and steps over the two characters. Text after the last
  // CRLF would fail the ASSERT, so the file must also end with one.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 75u);
    start = end + 2;
  }
}

TEST_F(ScheduleExport, AgendaInDateOrderWithBirthdaysAndAnniversaries) {
  StoredContact stored = Someone();
  // 2027 has no 29 February, so the birthday is shown on the 28th, with the age 2027 - 1960 = 67.
  // The anniversary below has no year and is printed without a count.
  stored.contact.birthday = "02291960";
  stored.contact.anniversary = "0301";
  stored.contact.maritalStatus = "Y";
  // The afternoon meeting is given before the morning call to show the sorting, and 15 March lies
  // outside the three days asked for.
  stored.scheduled = {Item(3, "Meeting:", "02272027", " 2", "0", "0", "pm"),
                      Item(3, "Call:", "02272027", " 9", "1", "5", "am"),
                      Item(3, "Call:", "03152027", " 9", "0", "0", "am")};
  const DayNumber first = DateToDayNumber("02272027");
  const std::string agenda = FormatAgenda(AgendaEntriesOf(stored, first, 3));
  EXPECT_EQ(agenda,
            "2027-02-27 Saturday\n"
            "   9:15 am  Call: Review - Ann Carter, Acme\n"
            "   2:00 pm  Meeting: Review - Ann Carter, Acme\n"
            "\n"
            "2027-02-28 Sunday\n"
            "            Birthday: Ann Carter, Acme (67)\n"
            "\n"
            "2027-03-01 Monday\n"
            "            Wedding anniversary: Ann Carter, Acme\n");
  stored.contact.maritalStatus = "D";
  // first + 2 is 1 March, where the anniversary was the one entry. With the other marital status
  // it is gone, and a day without entries prints no heading.
  EXPECT_EQ(FormatAgenda(AgendaEntriesOf(stored, first + 2, 1)), "");
}

}  // namespace
}  // namespace qv
