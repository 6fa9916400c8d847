/*
 * Carries out one HTTP request at a time over a libcurl handle that is kept between calls, so that
 * connections can be reused. Send checks the request, sets every option afresh and runs the
 * transfer, during which OnHeader and OnBody fill the response through a shared Transfer. Failures
 * of the transfer are reduced to a TransportError with a detail text, while an HTTP error status
 * counts as a completed answer. The handle and its Transfer belong to one call at a time, so two
 * threads must not use the same client at once.
 */
#include "sync/http_client.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include <curl/curl.h>

#include "sync/urls.h"

namespace qv::sync {
namespace {

// The static is initialised once however many clients are built, and the language makes threads
// that arrive together wait for it.
void StartCurl() {
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)started;
}

std::string Lower(std::string text) {
  // The inner cast matters: passing a negative char to tolower is undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// libcurl hands over header lines with their CR and LF, which are stripped here along with blanks.
// Text of nothing but blanks gives "".
std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// What one transfer collects through libcurl's callbacks.
struct Transfer {
  HttpResponse* response;
  std::size_t maxBytes;
  bool tooLarge = false;
};

// The size is tested before appending, so the body never grows past maxBytes: with a limit of 1000
// and 900 bytes held, a chunk of 100 is kept and one of 101 ends the transfer. Returning a count
// other than `bytes` is how libcurl is told to stop; it then reports a write error, and tooLarge
// lets Send tell the real cause.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer.response->body.size() + bytes > transfer.maxBytes) {
    transfer.tooLarge = true;
    return 0;  // ends the transfer
  }
  transfer.response->body.append(data, bytes);
  return bytes;
}

// Called once per header line of every answer, redirects and interim
// answers included: a status line starts the headers afresh.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    transfer.response->headers.clear();
    // In "HTTP/1.1 404 Not Found" the spaces at 8 and 12 enclose the code, and the rest is the
    // phrase. Without a second space the reason is left empty for Send to fill in.
    const std::size_t codeStart = line.find(' ');
    const std::size_t phraseStart =
        codeStart == std::string_view::npos ? codeStart : line.find(' ', codeStart + 1);
    transfer.response->reason =
        phraseStart == std::string_view::npos ? "" : Trim(line.substr(phraseStart + 1));
    return bytes;
  }
  // The first colon splits the line, so a value may hold more of them, as a URL does. The blank
  // line that closes the headers has none and is passed over. A repeated header keeps its last
  // value.
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos)
    transfer.response->headers[Lower(std::string(line.substr(0, colon)))] =
        Trim(line.substr(colon + 1));
  return bytes;
}

// Codes not listed, such as too many redirects or the write error that OnBody provokes, become
// Other.
TransportError Classify(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return TransportError::BadRequest;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return TransportError::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return TransportError::Timeout;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return TransportError::ConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return TransportError::Certificate;
    default: return TransportError::Other;
  }
}

// The standard phrase, for an answer whose status line has none (HTTP/2).
std::string StandardReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 207: return "Multi-Status";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 415: return "Unsupported Media Type";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 507: return "Insufficient Storage";
    default: return "";
  }
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

}  // namespace

// Owns the handle, which stays null until the first Send. The destructor of HttpClient is defined
// below this struct because deleting a Connection needs its full type.
struct HttpClient::Connection {
  CURL* handle = nullptr;
  ~Connection() {
    if (handle) curl_easy_cleanup(handle);
  }
};

// OnHeader stores names in lower case, so a name with capitals finds nothing. An absent header and
// an empty one both give "".
std::string HttpResponse::Header(const std::string& lowerCaseName) const {
  const auto found = headers.find(lowerCaseName);
  return found == headers.end() ? "" : found->second;
}

std::string_view TransportErrorName(TransportError error) {
  switch (error) {
    case TransportError::None: return "no error";
    case TransportError::BadRequest: return "request not sent";
    case TransportError::CannotConnect: return "cannot connect";
    case TransportError::Timeout: return "no answer in time";
    case TransportError::ConnectionLost: return "connection lost";
    case TransportError::Certificate: return "secure connection refused";
    case TransportError::TooLarge: return "answer too large";
    case TransportError::Other: return "transfer failed";
  }
  return "transfer failed";
}

HttpClient::HttpClient(HttpSettings settings)
    : settings_(std::move(settings)), connection_(std::make_unique<Connection>()) {
  StartCurl();
}

HttpClient::~HttpClient() {
  connection_.reset();
  // A plain memset just before the string dies could be optimised away; explicit_bzero is not.
  explicit_bzero(settings_.password.data(), settings_.password.size());
}

HttpOutcome HttpClient::Send(const HttpRequest& request) {
  HttpOutcome outcome;
  UrlParts parts;
  if (!SplitUrl(request.url, parts)) {
    outcome.error = TransportError::BadRequest;
    outcome.detail = "not an http:// or https:// URL: " + request.url;
    return outcome;
  }
  // A line break in any of these would end its line early and let the rest pass as further header
  // lines. The body is exempt, since line breaks are ordinary there.
  bool safeHeaders = !HasLineBreak(request.method) && !HasLineBreak(request.url);
  for (const std::string& header : request.headers)
    safeHeaders = safeHeaders && !HasLineBreak(header);
  if (!safeHeaders) {
    outcome.error = TransportError::BadRequest;
    outcome.detail = "a header value holds a line break";
    return outcome;
  }
  if (!connection_->handle) connection_->handle = curl_easy_init();
  CURL* curl = connection_->handle;
  if (!curl) {
    outcome.error = TransportError::Other;
    outcome.detail = "libcurl could not start";
    return outcome;
  }
  // A reset keeps the open connection and forgets the last request's options.
  curl_easy_reset(curl);
  char errorText[CURL_ERROR_SIZE] = "";
  Transfer transfer{&outcome.response, settings_.maxAnswerBytes};
  // libcurl keeps a pointer to this list and does not copy it, so it is freed only after the
  // transfer.
  curl_slist* headers = nullptr;
  for (const std::string& header : request.headers)
    headers = curl_slist_append(headers, header.c_str());
  // No "Expect: 100-continue" round trip before a large body.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A request that began on https may be redirected to https only, so it never continues in plain
  // text. One that began on http may move up to https.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                   parts.scheme == "https" ? "https" : "http,https");
  // curl_easy_setopt is variadic and reads numeric options as long, hence the L suffixes and the
  // casts.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // After a 301, 302 or 303 libcurl would otherwise turn a POST into a GET and drop its body. Any
  // request with POSTFIELDS is a POST to libcurl, so a PROPFIND redirected from a well-known
  // address would arrive without its list of properties.
  curl_easy_setopt(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.authorityFile.empty())
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.authorityFile.c_str());
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
  // Bounds the whole transfer, connecting and redirects included, so a large body has to fit into
  // it as well.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings_.requestTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "qvio/" QV_VERSION);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  if (!settings_.user.empty()) {
    // With Basic as the sole method, the credentials go out with the first request instead of
    // after a 401.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  // libcurl reads the body in place, so `request` must stay unchanged until the transfer ends. The
  // explicit size lets the body contain zero bytes.
  if (!request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  }
  // Replaces only the method word; whether a body is sent was settled by POSTFIELDS above. GET is
  // what the handle does after a reset.
  if (request.method != "GET")
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());

  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  if (code != CURLE_OK) {
    // tooLarge is tested first because libcurl sees just a write error, which Classify would call
    // Other. On this path the response may already hold headers and part of the body, but its
    // status has not been set.
    outcome.error = transfer.tooLarge ? TransportError::TooLarge : Classify(code);
    outcome.detail = transfer.tooLarge
                         ? "over " + std::to_string(settings_.maxAnswerBytes) + " bytes"
                     : errorText[0] ? Trim(errorText)
                                    : curl_easy_strerror(code);
    return outcome;
  }
  // libcurl writes a long through this pointer, so an int would not do. Answers such as 404 or 412
  // reach this point too, as libcurl does not treat them as errors by default.
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  outcome.response.status = static_cast<int>(status);
  if (outcome.response.reason.empty())
    outcome.response.reason = StandardReason(outcome.response.status);
  char* effective = nullptr;
  // The address after any redirects. The string belongs to the handle, so it is copied before the
  // handle is used again.
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
  outcome.response.url = effective ? effective : request.url;
  return outcome;
}

}  // namespace qv::sync
