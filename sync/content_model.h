// vCards and iCalendar objects as the sync compares them: a component
// (BEGIN:X .. END:X) of content lines and nested components, each line split
// into group, name, parameters and value, the parameters in one canonical
// order so that two spellings of the same line compare equal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::sync {

struct ContentLine {
  std::string group;       // lower case, "" without a group
  std::string name;        // upper case
  std::string parameters;  // ";NAME=value..." sorted by name, names upper case
  std::string value;       // as written, escapes kept

  // "group.NAME;PARAMS:value", unfolded.
  std::string Text() const;
  bool operator==(const ContentLine&) const = default;
};

struct Component {
  std::string name;  // VCARD, VCALENDAR, VEVENT, VTODO, VALARM, ...
  std::vector<ContentLine> properties;
  std::vector<Component> components;

  // The first value of the property (upper-case name), "" when absent.
  std::string Value(std::string_view propertyName) const;
  // The first nested component of that name, or nullptr.
  const Component* Nested(std::string_view componentName) const;
  Component* Nested(std::string_view componentName);
};

// Deeper nesting is refused (an event's alarm is three deep).
inline constexpr std::size_t kMaxComponentDepth = 8;

// Reads the first component of the text (CR LF or LF line ends, folded
// lines).  False with a reason naming the line when it is not one.
bool ParseComponent(std::string_view text, Component& component, std::string& error);

// One content line as it is read ("item1.TEL;type=CELL:+1 555"), made
// canonical.  False when it has no name or no ":".
bool ParseContentLine(std::string_view line, ContentLine& parsed);

// The component written back with CR LF line ends, folded at 75 octets.
std::string WriteComponent(const Component& component);

}  // namespace qv::sync
