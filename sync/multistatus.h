// The multi-status answer of PROPFIND and REPORT (RFC 4918 section 13):
// one response per resource, each with its properties grouped by status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync/xml_tree.h"

namespace qv::sync {

struct DavPropstat {
  int status = 0;
  XmlElement prop;  // the DAV:prop element
};

struct DavResponse {
  std::string url;  // the href, made absolute against the request's URL
  int status = 0;   // the response's own status (a removal in a sync report: 404); 0 when absent
  std::vector<DavPropstat> propstats;

  // The property from a propstat with a 2xx status, or nullptr.
  const XmlElement* Property(std::string_view space, std::string_view name) const;
  // Its text, trimmed ("" when absent).
  std::string PropertyText(std::string_view space, std::string_view name) const;
};

struct Multistatus {
  std::vector<DavResponse> responses;
  std::string syncToken;  // DAV:sync-token of a sync-collection answer
};

// "HTTP/1.1 404 Not Found" -> 404; 0 when it is not a status line.
int ParseStatusLine(std::string_view line);

// False with a reason when the text is not a DAV:multistatus document.
bool ParseMultistatus(std::string_view xml, std::string_view requestUrl, Multistatus& result,
                      std::string& error);

// A short excerpt of an error answer for a message: the names of the
// conditions in a DAV:error body, or the text of any other body with its
// markup dropped, cut to a readable length.
std::string AnswerExcerpt(std::string_view body);

}  // namespace qv::sync
