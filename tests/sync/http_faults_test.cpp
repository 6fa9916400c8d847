// Every way a request can fail is named with the server's answer: the
// statuses a server gives, a server that does not answer in time, a
// connection that is closed or cut, a server that is gone, and a
// certificate that is not trusted.
#include <chrono>

#include "dav_fixture.h"
#include "fault_proxy.h"

namespace qv::testing {
namespace {

using sync::CollectionKind;
using sync::DavFailure;
using sync::TransportError;

// Two clients reach the same server: dav_ from the base fixture goes straight to it, proxied_ goes
// through proxy_, whose rule the test sets. Members are destroyed in reverse order, so proxied_
// goes before the HttpClient it was built on, and the proxy goes last.
class HttpFaults : public DavFixture {
 protected:
  void SetUp() override {
    DavFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so without this
    // check the lines below would run on a fixture that was not set up.
    if (IsSkipped() || HasFatalFailure()) return;
    // The card goes in through dav_, past the proxy. The tests below fetch it as x.vcf and count
    // it as the book's single entry.
    ASSERT_TRUE(dav_->Put(BookUrl() + "x.vcf", CollectionKind::AddressBook, Card("x", "X"), ""));
    proxy_ = std::make_unique<FaultProxy>(Server().Port());
    ASSERT_TRUE(proxy_->Started());
    sync::HttpSettings settings = Account();
    // Far shorter than the 5000 ms the proxy waits under the Delay rule, so there the client gives
    // up first.
    settings.requestTimeoutMs = 300;
    proxied_http_ = std::make_unique<sync::HttpClient>(settings);
    proxied_ = std::make_unique<sync::DavClient>(*proxied_http_);
  }
  // Takes a path on the server, such as bookPath_, and gives it the proxy's address. BookUrl()
  // would go round the proxy, and no rule would apply.
  std::string Proxied(const std::string& path) const { return proxy_->Url(path); }

  std::unique_ptr<FaultProxy> proxy_;
  std::unique_ptr<sync::HttpClient> proxied_http_;
  std::unique_ptr<sync::DavClient> proxied_;
};

TEST_F(HttpFaults, ErrorStatusesAreNamedWithTheServersAnswer) {
  struct Case {
    int status;
    const char* words;
  };
  const Case cases[] = {{401, "401 Unauthorized"},
                        {403, "403 Forbidden"},
                        {404, "404 Not Found"},
                        {412, "412 Precondition Failed"},
                        {500, "500 Internal Server Error"},
                        {503, "503 Service Unavailable"}};
  // One client serves all the cases, so each one also shows that the error before it left the
  // client usable.
  for (const Case& c : cases) {
    FaultRule rule;
    rule.kind = FaultRule::Kind::Status;
    rule.status = c.status;
    // The answer is HTML, but the expected message holds only its text: for 403 it ends in "403
    // Forbidden (the server said: ...)" with no tags left.
    rule.body = "<html><body>quota of anna used up</body></html>";
    proxy_->SetRule(rule);
    auto listed = proxied_->ListEntries(Proxied(bookPath_));
    ASSERT_FALSE(listed) << c.status;
    const DavFailure& failure = listed.failure();
    EXPECT_EQ(failure.kind, DavFailure::Kind::Status);
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.message, "PROPFIND " + Proxied(bookPath_) + ": " + c.words +
                                   " (the server said: quota of anna used up)");
  }
  proxy_->ClearRule();
  EXPECT_TRUE(proxied_->ListEntries(Proxied(bookPath_))) << "the same client goes on after them";
}

TEST_F(HttpFaults, WrongPasswordIsRefusedByTheServerAndNotShown) {
  // This client talks to the server directly, so the 401 is the server's own answer and not one
  // made up by a proxy rule.
  sync::HttpClient http(Account(kRadicaleUser, "wrong-password-123"));
  sync::DavClient dav(http);
  auto listed = dav.ListEntries(BookUrl());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.failure().status, 401);
  EXPECT_EQ(listed.failure().message.find("wrong-password-123"), std::string::npos);
  // Another account's collections are not ours to read.
  sync::HttpClient other(Account(kOtherRadicaleUser, kOtherRadicalePassword));
  sync::DavClient otherDav(other);
  auto foreign = otherDav.Get(BookUrl() + "x.vcf");
  ASSERT_FALSE(foreign);
  // This account signs in with its own password, so the refusal concerns its rights: 403, where
  // the wrong password above gave 401.
  EXPECT_EQ(foreign.failure().status, 403) << foreign.failure().message;
}

TEST_F(HttpFaults, SilenceAndBrokenConnectionsAreTransportErrors) {
  struct Case {
    FaultRule::Kind kind;
    TransportError error;
    const char* words;
  };
  const Case cases[] = {
      {FaultRule::Kind::Delay, TransportError::Timeout, "no answer in time"},
      {FaultRule::Kind::CloseUnanswered, TransportError::ConnectionLost, "connection lost"},
      {FaultRule::Kind::CutAnswer, TransportError::ConnectionLost, "connection lost"},
  };
  for (const Case& c : cases) {
    FaultRule rule;
    rule.kind = c.kind;
    rule.delayMs = 5000;
    proxy_->SetRule(rule);
    const auto started = std::chrono::steady_clock::now();
    auto fetched = proxied_->Get(Proxied(bookPath_ + "x.vcf"));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(fetched) << c.words;
    EXPECT_EQ(fetched.failure().kind, DavFailure::Kind::Transport);
    EXPECT_EQ(fetched.failure().transport, c.error) << fetched.failure().message;
    // The words are searched for and not compared whole, so the message may carry more detail
    // around them.
    EXPECT_NE(fetched.failure().message.find(std::string("GET ") + Proxied(bookPath_ + "x.vcf") +
                                             ": " + c.words),
              std::string::npos)
        << fetched.failure().message;
    // The limit lies between the 300 ms timeout and the 5000 ms delay: a client that waited the
    // delay out would need at least 5 s and fail here.
    EXPECT_LT(took, std::chrono::seconds(4)) << "the timeout was not kept";
  }
}

TEST_F(HttpFaults, AServerThatStopsAndComesBack) {
  // This test uses dav_, since the proxy would still be listening and accept the connection, and
  // CannotConnect could not be seen.
  Server().Stop();
  auto refused = dav_->ListEntries(BookUrl());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.failure().transport, TransportError::CannotConnect)
      << refused.failure().message;
  std::string problem;
  ASSERT_TRUE(Server().Start(problem)) << problem;
  auto listed = dav_->ListEntries(BookUrl());
  ASSERT_TRUE(listed) << listed.failure().message;
  // The one entry is the card from SetUp, so the stored data outlived the restart.
  EXPECT_EQ(listed.value().size(), 1u);
}

TEST(HttpRequests, OnlyHttpAndNoHeaderInjection) {
  sync::HttpClient http({});
  // The last of these has no scheme at all, and it is refused like those with a foreign one.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://h/", "127.0.0.1"}) {
    const sync::HttpOutcome outcome = http.Send({"GET", url, {}, ""});
    EXPECT_EQ(outcome.error, TransportError::BadRequest) << url;
  }
  // The line break inside the header would end it and begin a second one, so the whole request
  // must be refused as BadRequest.
  const sync::HttpOutcome injected =
      http.Send({"GET", "http://127.0.0.1:1/", {"If-Match: \"a\"\r\nX-Evil: 1"}, ""});
  EXPECT_EQ(injected.error, TransportError::BadRequest);
}

TEST(HttpsServer, CertificatesAreCheckedUnlessTheirAuthorityIsNamed) {
  if (!RadicaleInstalled()) GTEST_SKIP() << "radicale is not installed";
  RadicaleServer server(/*tls=*/true);
  std::string problem;
  ASSERT_TRUE(server.Start(problem)) << problem;
  sync::HttpSettings settings;
  settings.user = kRadicaleUser;
  settings.password = kRadicalePassword;
  {
    // No authorityFile is set yet, so nothing vouches for the test server's certificate and the
    // request fails although user and password are given.
    sync::HttpClient http(settings);
    sync::DavClient dav(http);
    auto refused = dav.Propfind(server.Url("/"), 0, "<d:resourcetype/>");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.failure().transport, TransportError::Certificate)
        << refused.failure().message;
  }
  settings.authorityFile = server.CertificateFile();
  sync::HttpClient http(settings);
  sync::DavClient dav(http);
  auto answered = dav.Propfind(server.Url("/"), 0, "<d:resourcetype/>");
  EXPECT_TRUE(answered) << answered.failure().message;
  // The certificate is for 127.0.0.1: another name for the same server is refused.
  auto misnamed = dav.Propfind("https://localhost:" + std::to_string(server.Port()) + "/", 0,
                               "<d:resourcetype/>");
  // The authority is accepted by now and the server is the same, so only the host name can be the
  // reason for this refusal.
  ASSERT_FALSE(misnamed);
  EXPECT_EQ(misnamed.failure().transport, TransportError::Certificate)
      << misnamed.failure().message;
}

}  // namespace
}  // namespace qv::testing
