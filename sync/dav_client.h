// The WebDAV requests of CardDAV (RFC 6352) and CalDAV (RFC 4791) that a
// two-way sync needs: properties of collections, the list of a collection's
// resources with their ETags, the sync-collection report (RFC 6578), the
// multiget reports, and GET, PUT and DELETE with preconditions so that a
// change made on the server meanwhile is never overwritten.
//
// Every URL handed in and out is absolute.  Every failure names the request
// and the server's answer (DavFailure::message).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "sync/dav_result.h"
#include "sync/http_client.h"
#include "sync/multistatus.h"

namespace qv::sync {

enum class CollectionKind { AddressBook, Calendar };

// A resource as a listing names it.
struct RemoteEntry {
  std::string url;
  std::string etag;
};

// A resource with its content.
struct RemoteObject {
  std::string url;
  std::string etag;
  std::string data;
};

// What changed in a collection since a sync token.
struct SyncDelta {
  std::vector<RemoteEntry> changed;  // added or changed, with their new ETags
  std::vector<std::string> removed;
  std::string token;  // to hand in next time
};

struct Multiget {
  std::vector<RemoteObject> found;
  std::vector<std::string> missing;  // gone from the server since they were listed
};

// Resources asked for in one multiget request.
inline constexpr std::size_t kMultigetBatch = 200;

class DavClient {
 public:
  explicit DavClient(HttpClient& http, std::size_t multigetBatch = kMultigetBatch)
      : http_(http), batch_(multigetBatch) {}

  // PROPFIND with Depth 0 or 1; `properties` is the XML inside DAV:prop,
  // written with the prefixes d (DAV:), card (CardDAV), cal (CalDAV) and
  // cs (calendarserver.org).
  DavResult<Multistatus> Propfind(const std::string& url, int depth, std::string_view properties);

  // Every resource of the collection with its ETag (sub-collections left out).
  DavResult<std::vector<RemoteEntry>> ListEntries(const std::string& collectionUrl);

  // The changes since `token` ("" for all of them).  A report that the
  // server cut short is asked again from where it stopped.  A token the
  // server no longer knows gives a failure with syncTokenRejected: list the
  // entries instead.
  DavResult<SyncDelta> SyncCollection(const std::string& collectionUrl, const std::string& token);

  // The content and ETags of the resources, in batches.  The content comes
  // inside XML, whose parser turns each CRLF into LF: its line ends may
  // differ from what GET gives.
  DavResult<Multiget> Fetch(const std::string& collectionUrl, CollectionKind kind,
                            const std::vector<std::string>& urls);

  DavResult<RemoteObject> Get(const std::string& url);

  // Writes the resource.  An empty `ifMatchEtag` creates it and fails with
  // 412 when it exists already (If-None-Match: *); otherwise it replaces the
  // version with that ETag and fails with 412 when the server holds another.
  // The value is the new ETag, "" when the server did not say.
  DavResult<std::string> Put(const std::string& url, CollectionKind kind, std::string_view data,
                             const std::string& ifMatchEtag);

  // Deletes the version with that ETag (any version when it is empty);
  // 412 when the server holds another.
  DavResult<Done> Delete(const std::string& url, const std::string& ifMatchEtag);

  // Makes an address book (extended MKCOL, RFC 5689) or a calendar for
  // events and to-dos (MKCALENDAR).
  DavResult<Done> MakeCollection(const std::string& url, CollectionKind kind,
                                 const std::string& displayName);

 private:
  // Sends the request; an answer outside `accepted` statuses is a failure.
  DavResult<HttpResponse> Exchange(const HttpRequest& request, std::initializer_list<int> accepted);
  DavResult<Multistatus> MultistatusOf(const HttpRequest& request);
  DavResult<SyncDelta> SyncOnce(const std::string& collectionUrl, const std::string& token,
                                bool& truncated);

  HttpClient& http_;
  std::size_t batch_;
};

std::string_view ContentType(CollectionKind kind);

}  // namespace qv::sync
