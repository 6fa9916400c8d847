/*
 * Builds the WebDAV, CardDAV and CalDAV requests of a sync and turns the answers into values or a
 * DavFailure. Every request passes through Exchange, which separates no answer at all from an
 * unwanted status; those answered with XML go through MultistatusOf as well, which adds the
 * failure of an unusable body. A sync learns what changed from ListEntries or SyncCollection,
 * reads the objects with Fetch or Get, and writes with Put and Delete, which take the ETag last
 * seen as a guard against changes by others.
 */
#include "sync/dav_client.h"

#include <algorithm>
#include <map>

#include "sync/urls.h"

namespace qv::sync {
namespace {

// Goes on the root element of each XML body, so the fragments put inside, the caller's properties
// for Propfind included, can use these prefixes.
constexpr std::string_view kNamespaces =
    "xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\" "
    "xmlns:cal=\"urn:ietf:params:xml:ns:caldav\" xmlns:cs=\"http://calendarserver.org/ns/\"";

constexpr std::string_view kXmlHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
const std::string kXmlContent = "Content-Type: application/xml; charset=utf-8";

std::string Describe(const HttpRequest& request) { return request.method + " " + request.url; }

DavFailure TransportFailure(const HttpRequest& request, const HttpOutcome& outcome) {
  DavFailure failure;
  failure.kind = DavFailure::Kind::Transport;
  failure.transport = outcome.error;
  failure.message = Describe(request) + ": " + std::string(TransportErrorName(outcome.error));
  if (!outcome.detail.empty()) failure.message += " (" + outcome.detail + ")";
  return failure;
}

// The message reads like "PUT <address>: 412 Precondition Failed (the server said: ...)", with the
// reason and the excerpt left out when empty.
DavFailure StatusFailure(const HttpRequest& request, const HttpResponse& response) {
  DavFailure failure;
  failure.kind = DavFailure::Kind::Status;
  failure.status = response.status;
  failure.message = Describe(request) + ": " + std::to_string(response.status);
  if (!response.reason.empty()) failure.message += " " + response.reason;
  const std::string said = AnswerExcerpt(response.body);
  if (!said.empty()) failure.message += " (the server said: " + said + ")";
  // The name of the failed precondition is looked for as plain text, so it is found whatever
  // namespace prefix the server uses and even if the body is not well-formed.
  failure.syncTokenRejected = response.body.find("valid-sync-token") != std::string::npos;
  return failure;
}

// For an answer whose status was accepted but whose content cannot be used.
DavFailure BadAnswer(const HttpRequest& request, const std::string& what) {
  DavFailure failure;
  failure.kind = DavFailure::Kind::BadAnswer;
  failure.message = Describe(request) + ": " + what;
  return failure;
}

HttpRequest XmlRequest(const std::string& method, const std::string& url, int depth,
                       std::string body) {
  HttpRequest request{method, url, {kXmlContent}, std::move(body)};
  // A negative depth sends no Depth header, as MakeCollection needs.
  if (depth >= 0) request.headers.push_back("Depth: " + std::to_string(depth));
  return request;
}

// Covers urls[from] up to but not including urls[to]. Only the path is sent, escaped for XML, so
// that "&" becomes "&amp;".
std::string Hrefs(const std::vector<std::string>& urls, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i)
    out += "<d:href>" + EscapeXml(UrlPath(urls[i])) + "</d:href>";
  return out;
}

// Address books and calendars carry the collection type beside their own, so they count too; a
// response without a resourcetype counts as a plain object.
bool IsCollection(const DavResponse& response) {
  const XmlElement* type = response.Property(kDavNamespace, "resourcetype");
  return type && type->Child(kDavNamespace, "collection");
}

}  // namespace

std::string_view ContentType(CollectionKind kind) {
  return kind == CollectionKind::AddressBook ? "text/vcard; charset=utf-8"
                                             : "text/calendar; charset=utf-8";
}

DavResult<HttpResponse> DavClient::Exchange(const HttpRequest& request,
                                            std::initializer_list<int> accepted) {
  HttpOutcome outcome = http_.Send(request);
  if (!outcome.Answered()) return TransportFailure(request, outcome);
  // Each caller lists the statuses that mean success for its method; a 2xx outside that list is a
  // failure as well.
  if (std::find(accepted.begin(), accepted.end(), outcome.response.status) == accepted.end())
    return StatusFailure(request, outcome.response);
  return std::move(outcome.response);
}

DavResult<Multistatus> DavClient::MultistatusOf(const HttpRequest& request) {
  DavResult<HttpResponse> answer = Exchange(request, {207});
  if (!answer) return answer.failure();
  Multistatus result;
  std::string error;
  // The request's address goes along because a server may give its hrefs as mere paths.
  if (!ParseMultistatus(answer.value().body, request.url, result, error))
    return BadAnswer(request, error);
  return result;
}

DavResult<Multistatus> DavClient::Propfind(const std::string& url, int depth,
                                           std::string_view properties) {
  std::string body = std::string(kXmlHeader) + "<d:propfind " + std::string(kNamespaces) +
                     "><d:prop>" + std::string(properties) + "</d:prop></d:propfind>";
  return MultistatusOf(XmlRequest("PROPFIND", url, depth, std::move(body)));
}

DavResult<std::vector<RemoteEntry>> DavClient::ListEntries(const std::string& collectionUrl) {
  // Depth 1 asks for the collection and its direct members.
  DavResult<Multistatus> listing = Propfind(collectionUrl, 1, "<d:resourcetype/><d:getetag/>");
  if (!listing) return listing.failure();
  std::vector<RemoteEntry> entries;
  for (const DavResponse& response : listing.value().responses) {
    // The answer also describes the collection itself, and perhaps collections inside it; neither
    // is an object to sync.
    if (SameResource(response.url, collectionUrl) || IsCollection(response)) continue;
    const std::string etag = response.PropertyText(kDavNamespace, "getetag");
    // An object without an ETag is left out, since there would be nothing to tell its changes by.
    if (!etag.empty()) entries.push_back({response.url, etag});
  }
  return entries;
}

// Asks for one round of changes since the token; an empty token asks for the whole content.
// truncated tells the caller to ask again with the token returned.
DavResult<SyncDelta> DavClient::SyncOnce(const std::string& collectionUrl, const std::string& token,
                                         bool& truncated) {
  std::string body = std::string(kXmlHeader) + "<d:sync-collection " + std::string(kNamespaces) +
                     "><d:sync-token>" + EscapeXml(token) +
                     "</d:sync-token><d:sync-level>1</d:sync-level>"
                     "<d:prop><d:getetag/></d:prop></d:sync-collection>";
  const HttpRequest request = XmlRequest("REPORT", collectionUrl, 0, std::move(body));
  DavResult<Multistatus> answer = MultistatusOf(request);
  if (!answer) return answer.failure();
  SyncDelta delta;
  delta.token = answer.value().syncToken;
  // Without a new token neither the next round nor the next sync would know where to go on.
  if (delta.token.empty()) return BadAnswer(request, "the sync report has no sync-token");
  truncated = false;
  for (const DavResponse& response : answer.value().responses) {
    if (SameResource(response.url, collectionUrl)) {
      // The collection itself with 507: more changes follow (RFC 6578 3.6).
      truncated = truncated || response.status == 507;
      continue;
    }
    // In a sync report a member with 404 is one that has been removed, not an error.
    if (response.status == 404) {
      delta.removed.push_back(response.url);
    } else if (!IsCollection(response)) {
      const std::string etag = response.PropertyText(kDavNamespace, "getetag");
      // The whole round fails here, whereas ListEntries just skips such an entry: once the token
      // has moved on, this change would not be reported again.
      if (etag.empty()) return BadAnswer(request, "no ETag for " + response.url);
      delta.changed.push_back({response.url, etag});
    }
  }
  return delta;
}

DavResult<SyncDelta> DavClient::SyncCollection(const std::string& collectionUrl,
                                               const std::string& token) {
  // Later rounds override earlier ones for the same resource, by canonical path.
  std::map<std::string, RemoteEntry> entries;
  std::map<std::string, std::string> removed;
  std::string at = token;
  // Every round moves the token on; a server that keeps cutting its answer
  // short is not followed forever.
  for (int round = 0; round < 1000; ++round) {
    bool truncated = false;
    DavResult<SyncDelta> part = SyncOnce(collectionUrl, at, truncated);
    if (!part) return part.failure();
    for (RemoteEntry& entry : part.value().changed) {
      const std::string key = CanonicalPath(UrlPath(entry.url));
      // Each address ends up in one list only: changed in round one and removed in round two
      // leaves just the removal, and made again in round three just the change.
      removed.erase(key);
      entries[key] = std::move(entry);
    }
    for (std::string& url : part.value().removed) {
      const std::string key = CanonicalPath(UrlPath(url));
      entries.erase(key);
      removed[key] = std::move(url);
    }
    at = part.value().token;
    if (!truncated) break;
  }
  SyncDelta delta;
  // If the rounds run out, this is the last round's token, so the next sync goes on from there
  // with nothing repeated or lost.
  delta.token = at;
  for (auto& [key, entry] : entries) delta.changed.push_back(std::move(entry));
  for (auto& [key, url] : removed) delta.removed.push_back(std::move(url));
  return delta;
}

DavResult<Multiget> DavClient::Fetch(const std::string& collectionUrl, CollectionKind kind,
                                     const std::vector<std::string>& urls) {
  const bool cards = kind == CollectionKind::AddressBook;
  const std::string_view report = cards ? "card:addressbook-multiget" : "cal:calendar-multiget";
  const std::string_view dataSpace = cards ? kCardDavNamespace : kCalDavNamespace;
  const std::string_view dataName = cards ? "address-data" : "calendar-data";
  Multiget result;
  // With a batch of 50, 120 addresses go out as 0 to 49, 50 to 99 and 100 to 119; no addresses
  // means no request. batch_ has to be above 0 for the loop to advance. One failed batch fails the
  // whole call.
  for (std::size_t from = 0; from < urls.size(); from += batch_) {
    const std::size_t to = std::min(urls.size(), from + batch_);
    std::string body = std::string(kXmlHeader) + "<" + std::string(report) + " " +
                       std::string(kNamespaces) + "><d:prop><d:getetag/>" +
                       (cards ? "<card:address-data/>" : "<cal:calendar-data/>") + "</d:prop>" +
                       Hrefs(urls, from, to) + "</" + std::string(report) + ">";
    const HttpRequest request = XmlRequest("REPORT", collectionUrl, 1, std::move(body));
    DavResult<Multistatus> answer = MultistatusOf(request);
    if (!answer) return answer.failure();
    for (const DavResponse& response : answer.value().responses) {
      const XmlElement* data = response.Property(dataSpace, dataName);
      // A response without the data, such as a 404 for an object deleted meanwhile, is reported as
      // missing rather than as a failure.
      if (data == nullptr) {
        result.missing.push_back(response.url);
        continue;
      }
      result.found.push_back(
          {response.url, response.PropertyText(kDavNamespace, "getetag"), data->text});
    }
  }
  return result;
}

DavResult<RemoteObject> DavClient::Get(const std::string& url) {
  const HttpRequest request{"GET", url, {}, ""};
  DavResult<HttpResponse> answer = Exchange(request, {200});
  if (!answer) return answer.failure();
  return RemoteObject{url, answer.value().Header("etag"), std::move(answer.value().body)};
}

DavResult<std::string> DavClient::Put(const std::string& url, CollectionKind kind,
                                      std::string_view data, const std::string& ifMatchEtag) {
  HttpRequest request{
      "PUT", url, {"Content-Type: " + std::string(ContentType(kind))}, std::string(data)};
  // An empty ETag means "create only": "If-None-Match: *" makes the server refuse if something is
  // already there. Otherwise the write succeeds only while the object still has that ETag. Either
  // refusal comes back as a Status failure with 412.
  request.headers.push_back(ifMatchEtag.empty() ? "If-None-Match: *" : "If-Match: " + ifMatchEtag);
  DavResult<HttpResponse> answer = Exchange(request, {200, 201, 204});
  if (!answer) return answer.failure();
  // Servers may leave the ETag out after a PUT, so the caller has to cope with having none.
  return answer.value().Header("etag");
}

DavResult<Done> DavClient::Delete(const std::string& url, const std::string& ifMatchEtag) {
  HttpRequest request{"DELETE", url, {}, ""};
  // Without an ETag the object is deleted whatever its present content.
  if (!ifMatchEtag.empty()) request.headers.push_back("If-Match: " + ifMatchEtag);
  // A 404 is not accepted, so deleting something already gone comes back as a failure with that
  // status.
  DavResult<HttpResponse> answer = Exchange(request, {200, 202, 204});
  if (!answer) return answer.failure();
  return Done{};
}

DavResult<Done> DavClient::MakeCollection(const std::string& url, CollectionKind kind,
                                          const std::string& displayName) {
  const std::string name = "<d:displayname>" + EscapeXml(displayName) + "</d:displayname>";
  std::string body(kXmlHeader);
  std::string method;
  if (kind == CollectionKind::AddressBook) {
    // A plain MKCOL makes an ordinary collection, so the body has to name the address book type.
    method = "MKCOL";
    body += "<d:mkcol " + std::string(kNamespaces) +
            "><d:set><d:prop><d:resourcetype><d:collection/><card:addressbook/></d:resourcetype>" +
            name + "</d:prop></d:set></d:mkcol>";
  } else {
    // The method itself says that it is a calendar, so no resourcetype is sent; the component set
    // limits it to events and to-dos.
    method = "MKCALENDAR";
    body += "<cal:mkcalendar " + std::string(kNamespaces) + "><d:set><d:prop>" + name +
            "<cal:supported-calendar-component-set><cal:comp name=\"VEVENT\"/>"
            "<cal:comp name=\"VTODO\"/></cal:supported-calendar-component-set>"
            "</d:prop></d:set></cal:mkcalendar>";
  }
  DavResult<HttpResponse> answer =
      Exchange(XmlRequest(method, WithTrailingSlash(url), -1, std::move(body)), {200, 201});
  if (!answer) return answer.failure();
  return Done{};
}

}  // namespace qv::sync
