// The few URL operations a WebDAV client needs: an answer's href resolved
// against the URL that was asked, and two spellings of one resource told
// apart from two resources.
#pragma once

#include <string>
#include <string_view>

namespace qv::sync {

struct UrlParts {
  std::string scheme;     // "http" or "https", lower case
  std::string authority;  // "host[:port]", without user information
  std::string path;       // begins with "/"; query and fragment dropped
};

// False for anything but an absolute http:// or https:// URL, and for one
// that carries a user name or password (those belong in the configuration).
bool SplitUrl(std::string_view url, UrlParts& parts);

// "scheme://authority" of an absolute URL ("" when it is not one).
std::string UrlOrigin(std::string_view url);
std::string UrlPath(std::string_view url);

// An href as a server writes it (an absolute URL, an absolute path or a path
// relative to the request) made into an absolute URL.
std::string ResolveHref(std::string_view base, std::string_view href);

// The path with every percent-escape of a character that needs none decoded
// and the others in upper case, and without a trailing "/": the same for
// every spelling of one resource.
std::string CanonicalPath(std::string_view path);
bool SameResource(std::string_view urlA, std::string_view urlB);

// A path segment made safe: letters, digits and "-._~" stay, every other
// byte is percent-escaped.
std::string EscapePathSegment(std::string_view segment);

// A collection URL with exactly one "/" at its end.
std::string WithTrailingSlash(std::string_view url);

}  // namespace qv::sync
