/*
 * Pins how hrefs become absolute URLs, when two spellings name one resource, and which URLs
 * SplitUrl accepts at all.
 */
#include "sync/urls.h"

#include <gtest/gtest.h>

namespace qv::sync {
namespace {

TEST(Urls, HrefsResolveAgainstTheRequest) {
  struct Case {
    const char* base;
    const char* href;
    const char* resolved;
  };
  // A relative href replaces what follows the last slash of the base path, so x.vcf against
  // /dav/anna/book lands beside book. ../c/./d against /a/b/ gives /a/c/d, and surplus .. steps
  // stop at the root.
  const Case cases[] = {
      {"https://h:8443/dav/anna/", "/dav/anna/book/", "https://h:8443/dav/anna/book/"},
      {"https://h/dav/anna/", "book/x.vcf", "https://h/dav/anna/book/x.vcf"},
      {"https://h/dav/anna/book", "x.vcf", "https://h/dav/anna/x.vcf"},
      {"https://h/a/b/", "../c/./d", "https://h/a/c/d"},
      {"https://h/a/", "../../../x", "https://h/x"},
      {"https://h/a/", "http://other/p?q#f", "http://other/p"},
      {"HTTPS://h/a/", "", "https://h/a/"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveHref(c.base, c.href), c.resolved) << c.href;
}

TEST(Urls, OneResourceWhateverItsSpelling) {
  // The case of the host, the case of hex digits and a final slash make no difference.
  EXPECT_TRUE(SameResource("http://H:1/a%7eb/c%2f/", "http://h:1/a~b/c%2F"));
  EXPECT_TRUE(SameResource("http://h/a%2Db", "http://h/a-b"));
  EXPECT_FALSE(SameResource("http://h/a%2Fb", "http://h/a/b")) << "an escaped / is no separator";
  EXPECT_FALSE(SameResource("http://h/a", "https://h/a"));
  EXPECT_FALSE(SameResource("http://h/a", "http://h/A"));
  // ø is two bytes in UTF-8, C3 B8, and each is escaped by itself.
  EXPECT_EQ(EscapePathSegment("Søren K@x.vcf"), "S%C3%B8ren%20K%40x.vcf");
}

TEST(Urls, OnlyHttpUrlsWithoutCredentials) {
  UrlParts parts;
  ASSERT_TRUE(SplitUrl("https://dav.example:8443", parts));
  EXPECT_EQ(parts.path, "/");
  EXPECT_EQ(parts.authority, "dav.example:8443");
  for (const char* bad : {"ftp://h/", "file:///etc/passwd", "dav.example/", "https://",
                          "https://anna:pw@h/", "https://h o/"})
    EXPECT_FALSE(SplitUrl(bad, parts)) << bad;
}

}  // namespace
}  // namespace qv::sync
