// HTTP requests over libcurl, one connection kept open between them.
//
// Only http:// and https:// URLs are used.  HTTPS checks the server's
// certificate and name against the system's trusted authorities (or the
// authority file the settings name); a redirect never leaves HTTPS for plain
// HTTP.  Plain HTTP is used only when the URL asked for says http://.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::sync {

struct HttpSettings {
  std::string user;           // empty: no authentication
  std::string password;       // sent with Basic authentication
  std::string authorityFile;  // a PEM file of certificate authorities to trust instead
  long connectTimeoutMs = 15'000;
  long requestTimeoutMs = 60'000;  // the whole of one request and its answer
  std::size_t maxAnswerBytes = 256u << 20;
};

struct HttpRequest {
  std::string method;  // GET, PUT, DELETE, PROPFIND, REPORT, MKCOL, ...
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
};

struct HttpResponse {
  int status = 0;
  std::string reason;                          // the status line's phrase: "Precondition Failed"
  std::string url;                             // the URL that answered (after redirects)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string Header(const std::string& lowerCaseName) const;
};

enum class TransportError {
  None,
  BadRequest,      // not an http(s) URL, or a header with a line break
  CannotConnect,   // refused, unreachable, unknown host
  Timeout,         // no (complete) answer in time
  ConnectionLost,  // closed before the answer was complete
  Certificate,     // TLS failed: certificate not trusted, wrong name, handshake
  TooLarge,        // the answer is over maxAnswerBytes
  Other,
};

struct HttpOutcome {
  TransportError error = TransportError::None;
  std::string detail;  // what libcurl said, for the message
  HttpResponse response;

  bool Answered() const { return error == TransportError::None; }
};

// A short name of the error for messages: "connection lost".
std::string_view TransportErrorName(TransportError error);

class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpOutcome Send(const HttpRequest& request);
  const HttpSettings& Settings() const { return settings_; }

 private:
  struct Connection;
  HttpSettings settings_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace qv::sync
