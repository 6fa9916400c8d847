/*
 * Turns the XML of a WebDAV answer into a list of resources with their properties, and an error
 * answer into one short line. The parser checks the document, then takes out each response with
 * its URL, status and property groups; the lookups read properties back and pass over groups whose
 * status is not 2xx. The excerpt goes its own way: condition names from a DAV error body, or else
 * the text left between the tags.
 */
#include "sync/multistatus.h"

#include <cctype>

#include "sync/urls.h"

namespace qv::sync {
namespace {

constexpr std::size_t kExcerptLength = 200;

// A space is held back until the next visible character, and dropped while the output is empty, so
// both ends come out trimmed: "  a   b " gives "a b".
std::string CollapseSpaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// A tag leaves a space behind, so that "<td>No</td><td>Entry</td>" does not read "NoEntry".
std::string WithoutMarkup(std::string_view text) {
  std::string out;
  bool inTag = false;
  for (char c : text) {
    if (c == '<') {
      inTag = true;
      out += ' ';
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      out += c;
    }
  }
  return out;
}

std::string Cut(std::string text) {
  if (text.size() <= kExcerptLength) return text;
  // text[end] is the first byte dropped. With a two-byte letter at 199 and 200, byte 200 is a
  // continuation byte, so the cut moves back to 199 and the whole letter goes.
  std::size_t end = kExcerptLength;
  // Not inside a UTF-8 sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "...";
}

std::string QualifiedName(const XmlElement& element) {
  return element.space == kDavNamespace ? "DAV:" + element.name
                                        : "{" + element.space + "}" + element.name;
}

}  // namespace

const XmlElement* DavResponse::Property(std::string_view space, std::string_view name) const {
  for (const DavPropstat& propstat : propstats) {
    // A status line that could not be read counts as 0 and is skipped here like a 404.
    if (propstat.status < 200 || propstat.status > 299) continue;
    if (const XmlElement* found = propstat.prop.Child(space, name)) return found;
  }
  return nullptr;
}

std::string DavResponse::PropertyText(std::string_view space, std::string_view name) const {
  for (const DavPropstat& propstat : propstats) {
    if (propstat.status < 200 || propstat.status > 299) continue;
    if (propstat.prop.Child(space, name)) return propstat.prop.ChildText(space, name);
  }
  return "";
}

int ParseStatusLine(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || line.substr(first, 5) != "HTTP/") return 0;
  const std::size_t space = line.find(' ', first);
  // Three characters must follow the space: in "HTTP/1.1 404" it is at 8, and 8 + 4 is just the
  // length of 12.
  if (space == std::string_view::npos || space + 4 > line.size()) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

bool ParseMultistatus(std::string_view xml, std::string_view requestUrl, Multistatus& result,
                      std::string& error) {
  XmlDocument document = ParseXml(xml);
  if (!document.ok) {
    error = "unreadable XML (" + document.error + ")";
    return false;
  }
  if (!document.root.Is(kDavNamespace, "multistatus")) {
    error = "not a multi-status answer (<" + document.root.name + ">)";
    return false;
  }
  // Reset only once the root is known to fit: a failure above leaves the caller's result as it
  // was, a missing href below leaves the responses read so far.
  result = Multistatus{};
  result.syncToken = document.root.ChildText(kDavNamespace, "sync-token");
  for (XmlElement& response : document.root.children) {
    if (!response.Is(kDavNamespace, "response")) continue;
    const std::string href = response.ChildText(kDavNamespace, "href");
    if (href.empty()) {
      error = "a response without an href";
      return false;
    }
    DavResponse& entry = result.responses.emplace_back();
    entry.url = ResolveHref(requestUrl, href);
    entry.status = ParseStatusLine(response.ChildText(kDavNamespace, "status"));
    for (XmlElement& propstat : response.children) {
      if (!propstat.Is(kDavNamespace, "propstat")) continue;
      DavPropstat& group = entry.propstats.emplace_back();
      group.status = ParseStatusLine(propstat.ChildText(kDavNamespace, "status"));
      // Moved out of the parsed tree, which ends with this function; hence the loops over
      // non-const elements.
      for (XmlElement& prop : propstat.children)
        if (prop.Is(kDavNamespace, "prop")) group.prop = std::move(prop);
    }
  }
  return true;
}

std::string AnswerExcerpt(std::string_view body) {
  const XmlDocument document =
      body.find('<') != std::string_view::npos ? ParseXml(body) : XmlDocument{};
  if (document.ok && document.root.Is(kDavNamespace, "error")) {
    std::string conditions;
    for (const XmlElement& condition : document.root.children) {
      if (!conditions.empty()) conditions += ", ";
      conditions += QualifiedName(condition);
      const std::string text = CollapseSpaces(condition.text);
      if (!text.empty()) conditions += " " + text;
    }
    // An error element without conditions falls through to the plain text.
    if (!conditions.empty()) return Cut(conditions);
  }
  return Cut(CollapseSpaces(WithoutMarkup(body)));
}

}  // namespace qv::sync
