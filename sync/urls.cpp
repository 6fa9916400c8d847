/*
 * Turns URL text into pieces that can be joined and compared, by plain string work and without any
 * network access. SplitUrl is the gate that the functions taking whole URLs go through, except
 * WithTrailingSlash; it lowers the scheme but leaves the case of the authority alone. ResolveHref
 * joins an href to a base, and SameResource compares two URLs through CanonicalPath. The functions
 * keep no state between calls.
 */
#include "sync/urls.h"

#include <cctype>
#include <vector>

namespace qv::sync {
namespace {

// Takes an unsigned char because isalnum is undefined for negative values, which a plain char
// above 127 can be.
bool Unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Resolves "." and ".." segments of an absolute path.
std::string WithoutDotSegments(std::string_view path) {
  // Acts as a stack of views into `path`: ".." pops the last one and is ignored at the root.
  // "/a/b/../c" pushes a and b, pops b, pushes c and gives "/a/c".
  std::vector<std::string_view> segments;
  std::size_t at = 1;
  // The "<=" lets a final "/" yield one last empty segment, so "/a/" keeps its slash.
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(at, end - at);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      // A closing ".." or "." names a directory, so an empty segment keeps the slash: "/a/b/.."
      // becomes "/a/".
      if (end == path.size()) segments.emplace_back();
    } else if (segment == ".") {
      if (end == path.size()) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    at = end + 1;
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

bool SplitUrl(std::string_view url, UrlParts& parts) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  parts.scheme = Lower(url.substr(0, colon));
  if (parts.scheme != "http" && parts.scheme != "https") return false;
  const std::size_t start = colon + 3;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  parts.authority = std::string(url.substr(start, end - start));
  if (parts.authority.empty() || parts.authority.find('@') != std::string::npos) return false;
  for (char c : parts.authority)
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
      return false;
  std::size_t pathEnd = url.find_first_of("?#", end);
  if (pathEnd == std::string_view::npos) pathEnd = url.size();
  parts.path = end < url.size() && url[end] == '/' ? std::string(url.substr(end, pathEnd - end))
                                                   : std::string("/");
  return true;
}

std::string UrlOrigin(std::string_view url) {
  UrlParts parts;
  return SplitUrl(url, parts) ? parts.scheme + "://" + parts.authority : "";
}

std::string UrlPath(std::string_view url) {
  UrlParts parts;
  return SplitUrl(url, parts) ? parts.path : "";
}

std::string ResolveHref(std::string_view base, std::string_view href) {
  UrlParts parts;
  if (SplitUrl(href, parts)) return parts.scheme + "://" + parts.authority + parts.path;
  // The failed split above may have left something in `parts`; a successful one overwrites all
  // three fields.
  if (!SplitUrl(base, parts)) return std::string(href);
  const std::string origin = parts.scheme + "://" + parts.authority;
  std::string path(href.substr(0, href.find_first_of("?#")));
  if (path.empty()) return origin + parts.path;
  // The base counts up to its last "/": "b.vcf" against "/a/c/" gives "/a/c/b.vcf", but against
  // "/a/c" gives "/a/b.vcf".
  if (path[0] != '/') path = parts.path.substr(0, parts.path.rfind('/') + 1) + path;
  return origin + WithoutDotSegments(path);
}

std::string CanonicalPath(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const int high = i + 2 < path.size() && path[i] == '%' ? HexValue(path[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(path[i + 2]) : -1;
    if (path[i] == '%' && high >= 0 && low >= 0) {
      const unsigned char decoded = static_cast<unsigned char>(high * 16 + low);
      // An escaped "/" stays escaped, since decoding it would add a segment: "/a%7Eb%2fc/" becomes
      // "/a~b%2Fc".
      if (Unreserved(decoded)) {
        out += static_cast<char>(decoded);
      } else {
        out += '%';
        out += kHexDigits[high];
        out += kHexDigits[low];
      }
      i += 2;
    } else {
      out += path[i];
    }
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool SameResource(std::string_view urlA, std::string_view urlB) {
  UrlParts a, b;
  // Text that does not split can only be compared as written.
  if (!SplitUrl(urlA, a) || !SplitUrl(urlB, b)) return urlA == urlB;
  return a.scheme == b.scheme && Lower(a.authority) == Lower(b.authority) &&
         CanonicalPath(a.path) == CanonicalPath(b.path);
}

// Expects an unescaped segment, because "%" is escaped too: "%41" would become "%2541".
std::string EscapePathSegment(std::string_view segment) {
  std::string out;
  for (char c : segment) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (Unreserved(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    }
  }
  return out;
}

std::string WithTrailingSlash(std::string_view url) {
  std::string out(url);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out + "/";
}

}  // namespace qv::sync
