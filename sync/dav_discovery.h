// Finding the address books and calendars from the one URL a user gives:
// the server's root, the user's principal, the home of their collections,
// or a collection itself.  The collections are found through the
// current-user-principal (RFC 5397) and its addressbook-home-set (RFC 6352)
// and calendar-home-set (RFC 4791); a bare server name also tries the
// well-known addresses (RFC 6764).
#pragma once

#include <string>
#include <vector>

#include "sync/dav_client.h"

namespace qv::sync {

struct DavCollection {
  std::string url;
  std::string displayName;
  CollectionKind kind = CollectionKind::AddressBook;
  bool syncReport = false;  // offers the sync-collection report
  bool events = true;       // a calendar that takes VEVENT
  bool todos = true;        // and VTODO
};

struct DiscoveredCollections {
  std::string givenUrl;
  std::vector<DavCollection> addressBooks;
  std::vector<DavCollection> calendars;
};

DavResult<DiscoveredCollections> DiscoverCollections(DavClient& client, const std::string& url);

// The collection to sync.  `wanted` is what the configuration names: a URL,
// a path, a display name or the last segment of the path; "" picks the
// collection that the given URL is, else the only one there is (a calendar
// that takes both events and to-dos before others).  A failure names what
// there is to choose from.
DavResult<DavCollection> ChooseCollection(const DiscoveredCollections& found, CollectionKind kind,
                                          const std::string& wanted);

// The properties discovery asks for, for a caller that inspects one
// collection itself.
DavResult<DavCollection> InspectCollection(DavClient& client, const std::string& url);

}  // namespace qv::sync
