/*
 * Checks the XML reader on namespaces, character references and refused input, then the
 * multistatus reader built for WebDAV answers, down to the short text made from an error answer.
 * Elements are looked up by namespace and local name, not by prefix. Error texts are matched by a
 * fragment, which leaves the rest of their wording free.
 */
#include <gtest/gtest.h>

#include "sync/multistatus.h"
#include "sync/xml_tree.h"

namespace qv::sync {
namespace {

TEST(Xml, NamesAreTheirNamespacesWhateverThePrefix) {
  // DAV: is bound both as the default and to x, and comp rebinds the default to CalDAV, so a
  // lookup by prefix would fail here. The carriage return is written &#13; because an XML parser
  // turns a literal CR LF into a bare LF.
  const XmlDocument document = ParseXml(
      "<?xml version=\"1.0\"?>\n"
      "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">"
      "<x:prop xmlns:x=\"DAV:\"><C:address-data>BEGIN:VCARD&#13;\n&amp;</C:address-data>"
      "<comp xmlns=\"urn:ietf:params:xml:ns:caldav\" name=\"VTODO\"/></x:prop></multistatus>");
  ASSERT_TRUE(document.ok) << document.error;
  EXPECT_TRUE(document.root.Is(kDavNamespace, "multistatus"));
  const XmlElement* prop = document.root.Child(kDavNamespace, "prop");
  ASSERT_NE(prop, nullptr);
  const XmlElement* data = prop->Child(kCardDavNamespace, "address-data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text, "BEGIN:VCARD\r\n&");
  const XmlElement* comp = prop->Child(kCalDavNamespace, "comp");
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(comp->Attribute("name"), "VTODO");
  EXPECT_EQ(prop->Child(kDavNamespace, "address-data"), nullptr) << "namespace ignored";
}

TEST(Xml, HostileAndBrokenDocumentsAreRefused) {
  std::string deep;
  // One level more than allowed. The tags are also left open, so the depth error has to come
  // before any complaint about a missing end.
  for (int i = 0; i < kMaxXmlDepth + 1; ++i) deep += "<a>";
  // Expanded, c would be 8 x 10 x 10 = 800 characters; the expected error names the document type,
  // not the size.
  const char* laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
      "<l>&c;</l>";
  const char* external = "<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><d>&x;</d>";
  struct Case {
    std::string text;
    std::string error;
  };
  for (const Case& c :
       {Case{laughs, "document type"}, Case{external, "document type"},
        Case{"<a><b></a>", "line 1"}, Case{"<a>\n<b>", "line 2"}, Case{"", "line 1"},
        Case{"plain text", "line 1"}, Case{deep, "nested deeper"}}) {
    const XmlDocument document = ParseXml(c.text);
    EXPECT_FALSE(document.ok) << c.text;
    EXPECT_NE(document.error.find(c.error), std::string::npos) << c.text << ": " << document.error;
  }
}

TEST(Multistatus, ResponsesPropertiesAndStatuses) {
  const char* answer =
      "<d:multistatus xmlns:d=\"DAV:\">"
      "<d:response><d:href>/anna/book/a%40b.vcf</d:href>"
      "<d:propstat><d:prop><d:getetag>\"e1\"</d:getetag></d:prop>"
      "<d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
      "<d:propstat><d:prop><d:displayname/></d:prop>"
      "<d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response>"
      "<d:response><d:href>c.vcf</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
      "<d:response><d:href>https://other.example/x/</d:href></d:response>"
      "<d:sync-token>http://radicale.org/ns/sync/42</d:sync-token></d:multistatus>";
  Multistatus result;
  std::string error;
  ASSERT_TRUE(ParseMultistatus(answer, "http://127.0.0.1:5232/anna/book/", result, error)) << error;
  ASSERT_EQ(result.responses.size(), 3u);
  EXPECT_EQ(result.syncToken, "http://radicale.org/ns/sync/42");
  const DavResponse& first = result.responses[0];
  // An href starting with a slash replaces the whole base path, and %40 stays escaped. The bare
  // c.vcf is placed inside the collection, and the third href keeps its own host.
  EXPECT_EQ(first.url, "http://127.0.0.1:5232/anna/book/a%40b.vcf");
  EXPECT_EQ(first.PropertyText(kDavNamespace, "getetag"), "\"e1\"");
  // The element is in the answer, but its propstat says 404, so it counts as absent.
  EXPECT_EQ(first.Property(kDavNamespace, "displayname"), nullptr) << "a 404 property";
  EXPECT_EQ(result.responses[1].url, "http://127.0.0.1:5232/anna/book/c.vcf");
  EXPECT_EQ(result.responses[1].status, 404);
  EXPECT_EQ(result.responses[2].url, "https://other.example/x/");

  // In turn: a wrong root, names without a namespace, and a response without an href.
  for (const char* bad : {"<d:error xmlns:d=\"DAV:\"/>", "<multistatus><response/></multistatus>",
                          "<d:multistatus xmlns:d=\"DAV:\"><d:response/></d:multistatus>"})
    EXPECT_FALSE(ParseMultistatus(bad, "http://h/", result, error)) << bad;
}

TEST(Multistatus, ErrorAnswersAreShortAndReadable) {
  EXPECT_EQ(AnswerExcerpt("<?xml version=\"1.0\"?><error xmlns=\"DAV:\"><valid-sync-token/>"
                          "</error>"),
            "DAV:valid-sync-token");
  EXPECT_EQ(AnswerExcerpt("<html><body><h1>Forbidden</h1>\n<p>Access  denied.</p></body></html>"),
            "Forbidden Access denied.");
  // The input is 302 bytes, as é takes two in UTF-8; size() counts bytes, not characters.
  const std::string excerpt = AnswerExcerpt(std::string(300, 'x') + "é");
  EXPECT_EQ(excerpt.size(), 203u);
  EXPECT_EQ(ParseStatusLine("HTTP/1.1 507 Insufficient Storage"), 507);
  // A code that is not all digits gives 0, not the leading 5.
  EXPECT_EQ(ParseStatusLine("HTTP/1.1 5x7"), 0);
}

}  // namespace
}  // namespace qv::sync
