/*
 * Turns one URL into a list of address books and calendars, then picks one of them for syncing.
 * DiscoverCollections asks for the properties of the URL, gathers home sets from that answer or
 * from the principal it points to, and lists each distinct home one level deep. AsCollection
 * filters and translates the answers on every path, and Add sorts the results by kind without
 * duplicates. ChooseCollection sends no request: it works on the lists that DiscoverCollections
 * returned, so discovery has to come first. InspectCollection skips the search and describes a
 * single known URL.
 */
#include "sync/dav_discovery.h"

#include <algorithm>
#include <cctype>

#include "sync/urls.h"

namespace qv::sync {
namespace {

// Asked of the given URL and of the principal, since one answer must show whether the resource is
// itself a collection, holds home sets or only points to a principal. kCollectionProperties omits
// the principal and the home sets because AsCollection does not read them.
constexpr std::string_view kEntryProperties =
    "<d:resourcetype/><d:displayname/><d:current-user-principal/>"
    "<card:addressbook-home-set/><cal:calendar-home-set/><d:supported-report-set/>"
    "<cal:supported-calendar-component-set/>";

constexpr std::string_view kCollectionProperties =
    "<d:resourcetype/><d:displayname/><d:supported-report-set/>"
    "<cal:supported-calendar-component-set/>";

std::string KindName(CollectionKind kind) {
  return kind == CollectionKind::AddressBook ? "address book" : "calendar";
}

// The spelling of the configuration key, quoted in the refusal of ChooseCollection; KindName gives
// the wording for prose.
std::string OptionName(CollectionKind kind) {
  return kind == CollectionKind::AddressBook ? "address-book" : "calendar";
}

// The name of a report sits three levels down, as an element inside report inside
// supported-report. A missing property counts as no support.
bool OffersSyncReport(const DavResponse& response) {
  const XmlElement* reports = response.Property(kDavNamespace, "supported-report-set");
  if (!reports) return false;
  for (const XmlElement* supported : reports->Children(kDavNamespace, "supported-report"))
    if (const XmlElement* report = supported->Child(kDavNamespace, "report"))
      if (report->Child(kDavNamespace, "sync-collection")) return true;
  return false;
}

// A collection the response describes, if it is an address book or calendar.
bool AsCollection(const DavResponse& response, DavCollection& collection) {
  // Until the type is recognised nothing is written to `collection`, so a false result leaves it
  // as it was. A resource typed as both counts as an address book, because that test comes first.
  const XmlElement* type = response.Property(kDavNamespace, "resourcetype");
  if (!type) return false;
  if (type->Child(kCardDavNamespace, "addressbook")) {
    collection.kind = CollectionKind::AddressBook;
  } else if (type->Child(kCalDavNamespace, "calendar")) {
    collection.kind = CollectionKind::Calendar;
  } else {
    return false;
  }
  collection.url = WithTrailingSlash(response.url);
  collection.displayName = response.PropertyText(kDavNamespace, "displayname");
  collection.syncReport = OffersSyncReport(response);
  if (const XmlElement* components =
          response.Property(kCalDavNamespace, "supported-calendar-component-set")) {
    collection.events = collection.todos = false;
    for (const XmlElement* component : components->Children(kCalDavNamespace, "comp")) {
      const std::string name = component->Attribute("name");
      collection.events = collection.events || name == "VEVENT";
      collection.todos = collection.todos || name == "VTODO";
    }
  }
  return true;
}

// The hrefs inside a property such as a home set, made absolute.
std::vector<std::string> HrefsOf(const DavResponse& response, std::string_view space,
                                 std::string_view name) {
  std::vector<std::string> urls;
  if (const XmlElement* property = response.Property(space, name))
    for (const XmlElement* href : property->Children(kDavNamespace, "href"))
      urls.push_back(ResolveHref(response.url, href->text));
  return urls;
}

// The first copy wins. The same collection can turn up twice, once as the given URL and again in
// the listing of its home.
void AddOnce(std::vector<DavCollection>& list, const DavCollection& collection) {
  for (const DavCollection& known : list)
    if (SameResource(known.url, collection.url)) return;
  list.push_back(collection);
}

void Add(DiscoveredCollections& found, const DavCollection& collection) {
  AddOnce(collection.kind == CollectionKind::AddressBook ? found.addressBooks : found.calendars,
          collection);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A path that ended in "/" would give an empty segment, and AsCollection stores URLs with that
// slash, so the path goes through CanonicalPath before it is cut.
std::string LastSegment(const std::string& url) {
  std::string path = CanonicalPath(UrlPath(url));
  return path.substr(path.rfind('/') + 1);
}

// Text with "://" or a leading "/" is compared as an address only, so it can't match a display
// name by accident. Anything else is tried as a display name, ignoring case, and then as a path
// segment, which is escaped first because the URL holds it escaped.
bool Matches(const DavCollection& collection, const std::string& wanted, const std::string& base) {
  if (wanted.find("://") != std::string::npos || wanted.starts_with("/"))
    return SameResource(collection.url, ResolveHref(base, wanted));
  return Lower(collection.displayName) == Lower(wanted) ||
         LastSegment(collection.url) == CanonicalPath(EscapePathSegment(wanted));
}

std::string Names(const std::vector<DavCollection>& list) {
  std::string out;
  for (const DavCollection& collection : list) {
    if (!out.empty()) out += ", ";
    out += collection.displayName.empty() ? LastSegment(collection.url)
                                          : "\"" + collection.displayName + "\"";
    out += " (" + UrlPath(collection.url) + ")";
  }
  return out;
}

// Setting the kind is what makes the DavResult a failure, since ok() looks at nothing else. The
// status stays 0 because the server's HTTP answer was not the problem.
DavFailure Refusal(const std::string& message) {
  DavFailure failure;
  failure.kind = DavFailure::Kind::BadAnswer;
  failure.message = message;
  return failure;
}

}  // namespace

DavResult<DavCollection> InspectCollection(DavClient& client, const std::string& url) {
  DavResult<Multistatus> answer = client.Propfind(url, 0, kCollectionProperties);
  if (!answer) return answer.failure();
  DavCollection collection;
  for (const DavResponse& response : answer.value().responses)
    if (AsCollection(response, collection)) return collection;
  return Refusal(url + " is neither an address book nor a calendar");
}

DavResult<DiscoveredCollections> DiscoverCollections(DavClient& client, const std::string& url) {
  DiscoveredCollections found;
  found.givenUrl = url;
  DavResult<Multistatus> entry = client.Propfind(url, 0, kEntryProperties);
  // A server's bare name may answer only at its well-known addresses.
  if (!entry && UrlPath(url) == "/" && entry.failure().kind == DavFailure::Kind::Status) {
    // The first address that answers replaces the failed entry. If neither does, `entry` still
    // holds the failure for the URL the user gave, and that is the one reported.
    for (std::string_view wellKnown : {"/.well-known/carddav", "/.well-known/caldav"}) {
      DavResult<Multistatus> retry =
          client.Propfind(UrlOrigin(url) + std::string(wellKnown), 0, kEntryProperties);
      if (retry) {
        entry = std::move(retry);
        break;
      }
    }
  }
  if (!entry) return entry.failure();
  // The next line takes the front element, which must exist.
  if (entry.value().responses.empty()) return Refusal("PROPFIND " + url + ": an empty answer");
  // A reference into `entry`, which therefore must not be reassigned from here on.
  const DavResponse& self = entry.value().responses.front();
  DavCollection collection;
  const bool isCollection = AsCollection(self, collection);
  if (isCollection) Add(found, collection);

  std::vector<std::string> homes = HrefsOf(self, kCardDavNamespace, "addressbook-home-set");
  for (std::string& home : HrefsOf(self, kCalDavNamespace, "calendar-home-set"))
    homes.push_back(std::move(home));
  // The principal costs another request, so it is asked only when the first answer named no home.
  // Its first href alone is followed.
  if (homes.empty()) {
    const std::vector<std::string> principal =
        HrefsOf(self, kDavNamespace, "current-user-principal");
    if (!principal.empty()) {
      DavResult<Multistatus> owner = client.Propfind(principal.front(), 0, kEntryProperties);
      if (!owner) return owner.failure();
      for (const DavResponse& response : owner.value().responses) {
        for (std::string& home : HrefsOf(response, kCardDavNamespace, "addressbook-home-set"))
          homes.push_back(std::move(home));
        for (std::string& home : HrefsOf(response, kCalDavNamespace, "calendar-home-set"))
          homes.push_back(std::move(home));
      }
    }
  }
  // A plain collection without home sets is taken as the home itself.
  if (homes.empty() && !isCollection) homes.push_back(self.url);

  std::vector<std::string> listed;
  for (const std::string& home : homes) {
    // A server may keep address books and calendars in one home, which then appears in both home
    // sets; it is listed once.
    if (std::any_of(listed.begin(), listed.end(),
                    [&](const std::string& seen) { return SameResource(seen, home); }))
      continue;
    listed.push_back(home);
    // Depth 1 returns the home and its direct members, and AsCollection drops those of other
    // types. A failure in one home ends the whole discovery, so a caller never takes a partial
    // list for a full one.
    DavResult<Multistatus> inside = client.Propfind(home, 1, kCollectionProperties);
    if (!inside) return inside.failure();
    for (const DavResponse& response : inside.value().responses)
      if (AsCollection(response, collection)) Add(found, collection);
  }
  return found;
}

DavResult<DavCollection> ChooseCollection(const DiscoveredCollections& found, CollectionKind kind,
                                          const std::string& wanted) {
  const std::vector<DavCollection>& list =
      kind == CollectionKind::AddressBook ? found.addressBooks : found.calendars;
  // A name that matches nothing is refused instead of falling through to the automatic choice, so
  // a typing mistake can't sync the wrong collection. Where several match, the first in the list
  // is taken.
  if (!wanted.empty()) {
    for (const DavCollection& collection : list)
      if (Matches(collection, wanted, found.givenUrl)) return collection;
    return Refusal("no " + KindName(kind) + " \"" + wanted + "\" at " + found.givenUrl +
                   (list.empty() ? "" : "; there is " + Names(list)));
  }
  for (const DavCollection& collection : list)
    if (SameResource(collection.url, found.givenUrl)) return collection;
  if (list.size() == 1) return list.front();
  if (kind == CollectionKind::Calendar) {
    // With three calendars of which one takes both events and to-dos, that one is chosen. If two
    // of them do, the choice stays open and the user is asked to name one.
    std::vector<DavCollection> both;
    for (const DavCollection& collection : list)
      if (collection.events && collection.todos) both.push_back(collection);
    if (both.size() == 1) return both.front();
  }
  if (list.empty()) return Refusal("no " + KindName(kind) + " found at " + found.givenUrl);
  return Refusal("several " + KindName(kind) + "s at " + found.givenUrl + ": " + Names(list) +
                 "; name one with " + OptionName(kind) + " = in the configuration");
}

}  // namespace qv::sync
