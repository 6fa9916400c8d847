// XML as the WebDAV answers bring it: a small tree of elements named by
// namespace and local name, parsed with expat.  Document type declarations
// are refused outright (no server answer needs one), so neither entity
// expansion nor external entities can be used against the parser.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::sync {

inline constexpr std::string_view kDavNamespace = "DAV:";
inline constexpr std::string_view kCardDavNamespace = "urn:ietf:params:xml:ns:carddav";
inline constexpr std::string_view kCalDavNamespace = "urn:ietf:params:xml:ns:caldav";
inline constexpr std::string_view kCalendarServerNamespace = "http://calendarserver.org/ns/";

struct XmlElement {
  std::string space;  // the namespace URI ("" when none)
  std::string name;   // the local name
  std::string text;   // the character data directly inside, concatenated
  std::vector<std::pair<std::string, std::string>> attributes;  // name (as expat joins it), value
  std::vector<XmlElement> children;

  bool Is(std::string_view elementSpace, std::string_view localName) const {
    return space == elementSpace && name == localName;
  }
  // The first child of that name, or nullptr.
  const XmlElement* Child(std::string_view elementSpace, std::string_view localName) const;
  std::vector<const XmlElement*> Children(std::string_view elementSpace,
                                          std::string_view localName) const;
  // The value of an attribute without a namespace ("" when absent).
  std::string Attribute(std::string_view attributeName) const;
  // The text of the first child of that name, trimmed ("" when absent).
  std::string ChildText(std::string_view elementSpace, std::string_view localName) const;
};

struct XmlDocument {
  bool ok = false;
  XmlElement root;
  std::string error;  // "line 3: not well-formed (invalid token)"
};

// Deeper nesting than this is refused: no answer needs it, and the tree's
// recursive destruction stays shallow.
inline constexpr int kMaxXmlDepth = 64;

XmlDocument ParseXml(std::string_view text);

// Text made safe for an element's content or a double-quoted attribute.
std::string EscapeXml(std::string_view text);

}  // namespace qv::sync
