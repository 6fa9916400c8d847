/*
 * Builds an element tree from XML text with expat's callbacks. ParseXml hands expat a Builder;
 * OnStart adds an element below the innermost open one, OnText appends to that one and OnEnd
 * closes it. A handler that objects calls Refuse, which stops the parse and leaves its reason for
 * the error message. The tree reaches the caller only after the whole text has parsed, and is then
 * read through the XmlElement lookups.
 */
#include "sync/xml_tree.h"

#include <algorithm>

#include <expat.h>

namespace qv::sync {
namespace {

// expat joins a name's namespace URI and local name with this character;
// neither may contain a space.
constexpr char kNameSeparator = ' ';

struct Builder {
  XML_Parser parser = nullptr;
  XmlElement root;
  // These pointers stay valid while the tree grows: only the innermost open element gains
  // children, and the siblings a reallocation moves are already closed.
  std::vector<XmlElement*> open;  // the path from the root to the current element
  bool seenRoot = false;
  std::string refusal;

  void Refuse(const std::string& why) {
    if (refusal.empty()) refusal = why;
    // XML_FALSE makes the stop final, so XML_Parse returns an error. This must be called from
    // inside a handler, and a few callbacks may still follow it.
    XML_StopParser(parser, XML_FALSE);
  }
};

// With namespaces on, expat reports "DAV: href", which splits into "DAV:" and "href"; a name
// without a namespace comes without a separator.
void SplitName(const XML_Char* joined, XmlElement& element) {
  const std::string_view name(joined);
  const std::size_t separator = name.rfind(kNameSeparator);
  if (separator == std::string_view::npos) {
    element.name = name;
    return;
  }
  element.space = name.substr(0, separator);
  element.name = name.substr(separator + 1);
}

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  Builder& builder = *static_cast<Builder*>(data);
  // `open` does not yet hold the new element, so the 64th level is accepted and the 65th refused.
  if (static_cast<int>(builder.open.size()) >= kMaxXmlDepth) {
    builder.Refuse("elements nested deeper than " + std::to_string(kMaxXmlDepth));
    return;
  }
  XmlElement* element;
  if (builder.open.empty()) {
    element = &builder.root;
    builder.seenRoot = true;
  } else {
    element = &builder.open.back()->children.emplace_back();
  }
  SplitName(name, *element);
  // expat passes names and values alternately, ended by a null pointer.
  for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2)
    element->attributes.emplace_back(pair[0], pair[1]);
  builder.open.push_back(element);
}

void OnEnd(void* data, const XML_Char*) {
  Builder& builder = *static_cast<Builder*>(data);
  if (!builder.open.empty()) builder.open.pop_back();
}

// expat may deliver one run of text in several calls, and without a terminating null, hence the
// append with a length.
void OnText(void* data, const XML_Char* text, int length) {
  Builder& builder = *static_cast<Builder*>(data);
  if (!builder.open.empty())
    builder.open.back()->text.append(text, static_cast<std::size_t>(length));
}

// Runs when the declaration begins, before entities declared inside it are read.
void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Builder*>(data)->Refuse("a document type declaration is not accepted");
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

// The pointer leads into `children`, so it lasts only as long as this element stays in place and
// unchanged.
const XmlElement* XmlElement::Child(std::string_view elementSpace,
                                    std::string_view localName) const {
  for (const XmlElement& child : children)
    if (child.Is(elementSpace, localName)) return &child;
  return nullptr;
}

std::string XmlElement::Attribute(std::string_view attributeName) const {
  for (const auto& [name, value] : attributes)
    if (name == attributeName) return value;
  return "";
}

std::vector<const XmlElement*> XmlElement::Children(std::string_view elementSpace,
                                                    std::string_view localName) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& child : children)
    if (child.Is(elementSpace, localName)) found.push_back(&child);
  return found;
}

std::string XmlElement::ChildText(std::string_view elementSpace, std::string_view localName) const {
  const XmlElement* child = Child(elementSpace, localName);
  // Trimming removes the line breaks and indentation that a server may put around a value.
  return child ? Trimmed(child->text) : "";
}

XmlDocument ParseXml(std::string_view text) {
  XmlDocument document;
  Builder builder;
  builder.parser = XML_ParserCreateNS(nullptr, kNameSeparator);
  if (builder.parser == nullptr) {
    document.error = "out of memory";
    return document;
  }
  // The handlers get this address back as `data`, so the builder must stay where it is until
  // parsing ends.
  XML_SetUserData(builder.parser, &builder);
  XML_SetElementHandler(builder.parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(builder.parser, OnText);
  XML_SetStartDoctypeDeclHandler(builder.parser, OnDoctype);
  // Fed in pieces: expat takes an int length.
  constexpr std::size_t kPiece = 1 << 20;
  bool parsed = true;
  std::size_t at = 0;
  // Runs at least once, so that empty text also reaches expat as a final piece and is reported as
  // an error. Text of 2.5 MiB goes in as 1, 1 and 0.5 MiB, with `last` true only for the third.
  do {
    const std::size_t length = std::min(kPiece, text.size() - at);
    const bool last = at + length == text.size();
    if (XML_Parse(builder.parser, text.data() + at, static_cast<int>(length), last) !=
        XML_STATUS_OK) {
      parsed = false;
      break;
    }
    at += length;
  } while (at < text.size());
  const unsigned long line = XML_GetCurrentLineNumber(builder.parser);
  if (!parsed) {
    // After a refusal expat's own error says merely that parsing was aborted, so the handler's
    // reason takes precedence.
    const std::string why = builder.refusal.empty()
                                ? XML_ErrorString(XML_GetErrorCode(builder.parser))
                                : builder.refusal;
    document.error = "line " + std::to_string(line) + ": " + why;
  } else if (!builder.seenRoot) {
    document.error = "no element";
  } else {
    document.ok = true;
    document.root = std::move(builder.root);
  }
  XML_ParserFree(builder.parser);
  return document;
}

// Each input character is looked at once, so the "&" of an escape just written is not escaped
// again; text that is already escaped would be, however.
std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace qv::sync
