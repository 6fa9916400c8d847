/*
 * Checks that vCard and iCalendar text parses into lines and nested components with one normal
 * spelling, and that two edited copies of a property list merge against their common base.
 * Literals pass through Lines into MergeProperties or SameProperties, and results come back
 * through Texts, so expectations are plain strings in the normal spelling, whatever the input
 * looked like. MergeProperties takes the base by pointer, then this side, then the other; the
 * order matters, since a conflict keeps this side's value.
 */
#include "sync/property_merge.h"

#include <gtest/gtest.h>

namespace qv::sync {
namespace {

// A text that does not parse fails the test but is still appended, so positions stay as written.
// EXPECT is needed: gtest's ASSERT macros do not compile in a function that returns a value.
std::vector<ContentLine> Lines(std::initializer_list<const char*> texts) {
  std::vector<ContentLine> lines;
  for (const char* text : texts) {
    ContentLine line;
    EXPECT_TRUE(ParseContentLine(text, line)) << text;
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Texts(const std::vector<ContentLine>& lines) {
  std::vector<std::string> texts;
  for (const ContentLine& line : lines) texts.push_back(line.Text());
  return texts;
}

TEST(ContentModel, OneLineWhateverItsSpelling) {
  ContentLine a, b;
  // The group is written in lower case and the name in upper case; parameters are sorted by name,
  // and repeated TYPEs join into one sorted, lower-case list. Here type=WORK,voice and
  // TYPE=voice;TYPE=work both become TYPE=voice,work, behind PREF.
  ASSERT_TRUE(ParseContentLine("Item1.tel;type=WORK,voice;PREF=1:+1 555 0100", a));
  ASSERT_TRUE(ParseContentLine("item1.TEL;PREF=1;TYPE=voice;TYPE=work:+1 555 0100", b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.Text(), "item1.TEL;PREF=1;TYPE=voice,work:+1 555 0100");
  ASSERT_TRUE(ParseContentLine("TEL;HOME;FAX:1", a)) << "2.1 parameters without a name";
  EXPECT_EQ(a.parameters, ";TYPE=fax,home");
  // Inside the quotes a semicolon does not end the parameter and a colon does not start the value;
  // the value begins at the colon after the closing quote.
  ASSERT_TRUE(ParseContentLine("ATTENDEE;CN=\"Doe; Jane: CEO\":mailto:j@x", a));
  EXPECT_EQ(a.parameters, ";CN=\"Doe; Jane: CEO\"");
  EXPECT_EQ(a.value, "mailto:j@x");
  EXPECT_FALSE(ParseContentLine("no colon here", a));
  EXPECT_FALSE(ParseContentLine(":value", a));
}

TEST(ContentModel, ComponentsReadAndWrittenBack) {
  Component calendar;
  std::string error;
  // LF and CRLF may be mixed, and text after the outermost END is no error. A line end followed by
  // a space is a fold: both go, so of the two spaces before "title" one remains.
  ASSERT_TRUE(
      ParseComponent("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\r\nUID:m1\r\nSUMMARY:Long"
                     "\r\n  title\r\nBEGIN:VALARM\nACTION:DISPLAY\nEND:VALARM\nEND:VEVENT\n"
                     "END:VCALENDAR\ntrailing",
                     calendar, error))
      << error;
  const Component* event = calendar.Nested("VEVENT");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->Value("SUMMARY"), "Long title");
  ASSERT_NE(event->Nested("VALARM"), nullptr);
  EXPECT_EQ(WriteComponent(calendar),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:m1\r\nSUMMARY:Long title\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");

  std::string deep;
  for (std::size_t i = 0; i <= kMaxComponentDepth; ++i) deep += "BEGIN:X\n";
  for (const char* bad : {"BEGIN:VCARD\nFN:a\n", "BEGIN:VCARD\nEND:VEVENT\n", "FN:a\n",
                          "BEGIN:VCARD\nnot a property\nEND:VCARD\n", deep.c_str()})
    EXPECT_FALSE(ParseComponent(bad, calendar, error)) << bad;
}

TEST(PropertyMerge, EachSidesChangesMeet) {
  struct Case {
    const char* what;
    std::vector<ContentLine> base, local, remote;
    std::vector<std::string> merged;
    std::vector<std::string> conflicts;
  };
  // FN and NOTE are merged as single values, TEL and EMAIL as sets of lines. In the first set case
  // the base is a, b: the remote side dropped a and added d, this side added c, which leaves b, c,
  // d. A changed set item counts as a removal and an addition, so 1 to 2 here and 1 to 3 there
  // loses 1 and keeps both new lines. A different group or X-QV-SCREEN parameter makes a separate
  // field, merged on its own.
  const Case cases[] = {
      {"a change on one side only",
       Lines({"FN:Ada", "TEL:1"}),
       Lines({"FN:Ada", "TEL:1"}),
       Lines({"FN:Ada L", "TEL:1"}),
       {"FN:Ada L", "TEL:1"},
       {}},
      {"changes to different properties",
       Lines({"FN:Ada", "TITLE:x"}),
       Lines({"FN:Ada B", "TITLE:x"}),
       Lines({"FN:Ada", "TITLE:y"}),
       {"FN:Ada B", "TITLE:y"},
       {}},
      {"the same change on both sides",
       Lines({"FN:Ada"}),
       Lines({"FN:Ada B"}),
       Lines({"FN:Ada B"}),
       {"FN:Ada B"},
       {}},
      {"one value changed differently: a conflict, this side's value kept",
       Lines({"FN:Ada", "BDAY:19901210"}),
       Lines({"FN:Ada B", "BDAY:19901210"}),
       Lines({"FN:Ada C", "BDAY:19901210"}),
       {"FN:Ada B", "BDAY:19901210"},
       {"FN"}},
      {"removed here, changed there: a conflict",
       Lines({"FN:a", "NOTE:old"}),
       Lines({"FN:a"}),
       Lines({"FN:a", "NOTE:new"}),
       {"FN:a"},
       {"NOTE"}},
      {"sets: additions from both sides, each side's removal",
       Lines({"EMAIL:a@x", "EMAIL:b@x"}),
       Lines({"EMAIL:a@x", "EMAIL:b@x", "EMAIL:c@x"}),
       Lines({"EMAIL:b@x", "EMAIL:d@x"}),
       {"EMAIL:b@x", "EMAIL:c@x", "EMAIL:d@x"},
       {}},
      {"a set item changed on both sides: both kept",
       Lines({"TEL:1"}),
       Lines({"TEL:2"}),
       Lines({"TEL:3"}),
       {"TEL:2", "TEL:3"},
       {}},
      {"one name, two fields: the notes of two screens, two associates' titles",
       Lines({"NOTE:a", "NOTE;X-QV-SCREEN=5:b", "assoc1.X-QV-TITLE:x", "assoc2.X-QV-TITLE:y"}),
       Lines({"NOTE:a2", "NOTE;X-QV-SCREEN=5:b", "assoc1.X-QV-TITLE:x2", "assoc2.X-QV-TITLE:y"}),
       Lines({"NOTE:a", "NOTE;X-QV-SCREEN=5:b3", "assoc1.X-QV-TITLE:x", "assoc2.X-QV-TITLE:y3"}),
       {"NOTE:a2", "NOTE;X-QV-SCREEN=5:b3", "assoc1.X-QV-TITLE:x2", "assoc2.X-QV-TITLE:y3"},
       {}},
      {"a property only the server added",
       Lines({"FN:a"}),
       Lines({"FN:a"}),
       Lines({"FN:a", "X-PHONETIC:ah"}),
       {"FN:a", "X-PHONETIC:ah"},
       {}},
      {"stamps are this side's and never a change",
       Lines({"FN:a", "REV:1"}),
       Lines({"FN:a", "REV:2"}),
       Lines({"FN:b", "REV:3"}),
       {"FN:b", "REV:2"},
       {}},
      {"order and spelling are no change",
       Lines({"TEL;TYPE=work,cell:1", "EMAIL:a@x", "FN:a"}),
       Lines({"FN:b", "EMAIL:a@x", "TEL;TYPE=work,cell:1"}),
       Lines({"tel;type=CELL;type=WORK:1", "FN:a", "EMAIL:a@x"}),
       {"FN:b", "EMAIL:a@x", "TEL;TYPE=cell,work:1"},
       {}},
  };
  for (const Case& c : cases) {
    const MergedProperties merged = MergeProperties(&c.base, c.local, c.remote, CardProperty);
    EXPECT_EQ(Texts(merged.properties), c.merged) << c.what;
    std::vector<std::string> conflicts;
    for (const PropertyConflict& conflict : merged.conflicts) conflicts.push_back(conflict.name);
    EXPECT_EQ(conflicts, c.conflicts) << c.what;
  }
}

TEST(PropertyMerge, WithoutABaseEveryDifferenceMeetsTheOtherSide) {
  // With no base an addition here looks the same as a removal there, so nothing is dropped: the
  // EMAIL lines are joined, the equal TEL appears once, and the single-valued FN becomes a
  // conflict.
  const MergedProperties merged =
      MergeProperties(nullptr, Lines({"FN:Ada", "EMAIL:a@x", "TEL:1"}),
                      Lines({"FN:Ada Lovelace", "EMAIL:b@x", "TEL:1"}), CardProperty);
  // The remote EMAIL is placed beside the local one, ahead of TEL, not at the end.
  EXPECT_EQ(Texts(merged.properties),
            (std::vector<std::string>{"FN:Ada", "EMAIL:a@x", "EMAIL:b@x", "TEL:1"}));
  ASSERT_EQ(merged.conflicts.size(), 1u);
  EXPECT_EQ(Texts(merged.conflicts[0].local), std::vector<std::string>{"FN:Ada"});
  EXPECT_EQ(Texts(merged.conflicts[0].remote), std::vector<std::string>{"FN:Ada Lovelace"});
  EXPECT_TRUE(SameProperties(Lines({"DTSTAMP:1", "SUMMARY:a"}), Lines({"SUMMARY:a", "DTSTAMP:2"}),
                             CalendarProperty));
  EXPECT_FALSE(SameProperties(Lines({"SUMMARY:a"}), Lines({"SUMMARY:b"}), CalendarProperty));

  // One number in a phone's spelling and in the database's is one line
  // (text value and voice are a telephone's defaults); another type is not.
  const MergedProperties phones = MergeProperties(
      nullptr, Lines({"TEL;TYPE=voice,work;VALUE=text:+1 555", "TEL;TYPE=cell;VALUE=text:+1 556"}),
      Lines({"TEL;TYPE=work:+1 555", "TEL;TYPE=home:+1 556"}), CardProperty);
  // Where two spellings match, this side's text stays as it was. The 556 number is cell on one
  // side and home on the other, so both lines remain.
  EXPECT_EQ(Texts(phones.properties),
            (std::vector<std::string>{"TEL;TYPE=voice,work;VALUE=text:+1 555",
                                      "TEL;TYPE=cell;VALUE=text:+1 556", "TEL;TYPE=home:+1 556"}));
  EXPECT_TRUE(
      SameProperties(Lines({"TEL;VALUE=TEXT;TYPE=voice:1"}), Lines({"TEL:1"}), CardProperty));
  EXPECT_FALSE(SameProperties(Lines({"TEL;TYPE=fax:1"}), Lines({"TEL:1"}), CardProperty));
}

}  // namespace
}  // namespace qv::sync
