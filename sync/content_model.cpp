/*
 * Turns calendar or card text into a tree of components and back again. Reading undoes the folds,
 * splits each line into group, name, parameters and value, and hangs it in the innermost component
 * still open. Names and parameters are brought to one canonical form on the way, so lookups can
 * compare exactly and two spellings of one property come out alike. Values stay as written,
 * escapes included, for the caller to undo. Writing puts a component's properties before its
 * nested components, so the text written can differ from the text read.
 */
#include "sync/content_model.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "exchange/content_lines.h"

namespace qv::sync {
namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes of UTF-8 text can be.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Where `separator` first stands outside double quotes, from `from`.
std::size_t FindUnquoted(std::string_view text, char separator, std::size_t from = 0) {
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '"')
      quoted = !quoted;
    else if (text[i] == separator && !quoted)
      return i;
  }
  return std::string_view::npos;
}

// Empty parts are kept, and there is at least one part: "a;;b" gives three, and "a;" gives "a" and
// "".
std::vector<std::string> SplitUnquoted(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = FindUnquoted(text, separator, at);
    parts.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

// ";b=2;A=1;type=HOME,work;TYPE=voice;PREF" -> ";A=1;B=2;PREF;TYPE=home,voice,work":
// names in upper case, values of one name together, TYPE values in lower
// case and sorted, a 2.1 parameter without a name taken as a TYPE.
std::string CanonicalParameters(std::string_view text) {
  if (text.empty()) return "";
  // The map keeps the names sorted, which makes the order of the output independent of the input.
  std::map<std::string, std::vector<std::string>> byName;
  for (const std::string& parameter : SplitUnquoted(text, ';')) {
    if (parameter.empty()) continue;
    const std::size_t equals = FindUnquoted(parameter, '=');
    std::string name = Upper(parameter.substr(0, equals));
    std::vector<std::string>& values = byName[equals == std::string::npos ? "TYPE" : name];
    if (equals == std::string::npos) {
      // A bare PREF thus joins the TYPE values as "pref": ";type=HOME;PREF" comes out as
      // ";TYPE=home,pref".
      values.push_back(Lower(name));
      continue;
    }
    // Quotes stay part of the value, so a quoted comma does not split it and the line can be
    // written back. Values other than TYPE keep their case, order and duplicates.
    for (std::string& value : SplitUnquoted(std::string_view(parameter).substr(equals + 1), ','))
      values.push_back(name == "TYPE" ? Lower(value) : std::move(value));
  }
  std::string out;
  for (auto& [name, values] : byName) {
    if (name == "TYPE") {
      std::sort(values.begin(), values.end());
      // unique drops only neighbours that are equal, so the sort has to come first.
      values.erase(std::unique(values.begin(), values.end()), values.end());
    }
    out += ";" + name;
    if (values.empty()) continue;
    out += "=";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
  }
  return out;
}

// The logical lines of the text: line ends of either kind, folds undone.
std::vector<std::string> LogicalLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    // Only the one blank that marks the fold is dropped: "Send the" followed by "  offer" joins to
    // "Send the offer". A blank at the start of the very first line has nothing to continue and is
    // kept.
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
      lines.back().append(line.substr(1));
    else
      lines.emplace_back(line);
  }
  return lines;
}

}  // namespace

std::string ContentLine::Text() const {
  // The parameters carry their own leading ";", so none is added here.
  return (group.empty() ? "" : group + ".") + name + parameters + ":" + value;
}

// The first match, still escaped. An absent property and an empty one both give "".
std::string Component::Value(std::string_view propertyName) const {
  for (const ContentLine& line : properties)
    if (line.name == propertyName) return line.value;
  return "";
}

const Component* Component::Nested(std::string_view componentName) const {
  for (const Component& component : components)
    if (component.name == componentName) return &component;
  return nullptr;
}

// Adding to `components` can move its elements, so the pointer must not be kept across that.
Component* Component::Nested(std::string_view componentName) {
  for (Component& component : components)
    if (component.name == componentName) return &component;
  return nullptr;
}

bool ParseContentLine(std::string_view line, ContentLine& parsed) {
  // Quotes are respected because a parameter may hold a colon: in CONTACT;ALTREP="cid:1":Ada the
  // value is Ada.
  const std::size_t colon = FindUnquoted(line, ':');
  if (colon == std::string_view::npos) return false;
  const std::string_view head = line.substr(0, colon);
  const std::size_t semicolon = head.find(';');
  std::string_view name = head.substr(0, semicolon);
  parsed = ContentLine{};
  // "item1.TEL" gives the group "item1" and the name "TEL".
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) {
    parsed.group = Lower(name.substr(0, dot));
    name.remove_prefix(dot + 1);
  }
  // Turns down lines such as ":x" and "item1.:x".
  if (name.empty()) return false;
  parsed.name = Upper(name);
  if (semicolon != std::string_view::npos)
    parsed.parameters = CanonicalParameters(head.substr(semicolon + 1));
  parsed.value = std::string(line.substr(colon + 1));
  return true;
}

// Reads the first outermost component and stops at its END; what follows is not looked at. After a
// false return the component may hold the part read so far.
bool ParseComponent(std::string_view text, Component& component, std::string& error) {
  component = Component{};
  // The path from the outermost component to the innermost open one. The pointers stay valid
  // although the vectors grow: a new component is added only to the innermost open one, and its
  // earlier children, the ones that may move, are already closed.
  std::vector<Component*> open;
  int number = 0;
  for (const std::string& line : LogicalLines(text)) {
    // Counts logical lines, so after a fold the number in a message is lower than the line's place
    // in the text.
    ++number;
    if (line.empty()) continue;
    ContentLine parsed;
    if (!ParseContentLine(line, parsed)) {
      if (open.empty()) continue;  // text before the object
      error = "line " + std::to_string(number) + " is not a property";
      return false;
    }
    if (parsed.name == "BEGIN") {
      // This limit also bounds the recursion in Write for a tree read here.
      if (open.size() >= kMaxComponentDepth) {
        error = "line " + std::to_string(number) + ": components nested too deep";
        return false;
      }
      Component* next = open.empty() ? &component : &open.back()->components.emplace_back();
      next->name = Upper(parsed.value);
      open.push_back(next);
    } else if (open.empty()) {
      // Well-formed properties ahead of the first BEGIN are skipped too, a stray END among them.
      continue;
    } else if (parsed.name == "END") {
      if (Upper(parsed.value) != open.back()->name) {
        error = "line " + std::to_string(number) + ": END:" + parsed.value + " inside " +
                open.back()->name;
        return false;
      }
      open.pop_back();
      if (open.empty()) return true;
    } else {
      open.back()->properties.push_back(std::move(parsed));
    }
  }
  // Nothing is open here only if no BEGIN was met, since closing the outermost component returns
  // at once. Otherwise the text was cut short, and the innermost open component is named.
  error = open.empty() ? "no BEGIN line" : "no END:" + open.back()->name;
  return false;
}

namespace {

void Write(const Component& component, std::string& out) {
  AppendFoldedLine(out, "BEGIN:" + component.name);
  for (const ContentLine& line : component.properties) AppendFoldedLine(out, line.Text());
  for (const Component& nested : component.components) Write(nested, out);
  AppendFoldedLine(out, "END:" + component.name);
}

}  // namespace

std::string WriteComponent(const Component& component) {
  std::string out;
  Write(component, out);
  return out;
}

}  // namespace qv::sync
