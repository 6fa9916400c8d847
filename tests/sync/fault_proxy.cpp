/*
 * Listens on a loopback port and passes HTTP requests on to a server on another port, spoiling the
 * ones that the current rule picks. A single thread accepts a connection, reads one request,
 * decides its fate, answers and closes, so requests are served strictly one after another. The
 * rule and its counters are shared with the test's thread under a mutex. A pipe that the
 * destructor writes to ends the thread, even in the middle of a delay.
 */
#include "fault_proxy.h"

#include "radicale_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string_view>

namespace qv::testing {
namespace {

// send may take only part of the bytes, so the sent prefix is dropped until none are left.
// MSG_NOSIGNAL turns a peer that has hung up into an error return; otherwise SIGPIPE could end the
// test program.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The value of a header in an HTTP head ("" when absent).
std::string HeaderValue(const std::string& head, const std::string& lowerName) {
  // The search runs on a lowered copy and the value is cut from the original; both have the same
  // length, so offsets agree. The leading line break ties the match to the start of a line. For
  // "content-length", 14 characters, the value starts at at + 17: two for the line break, one for
  // the colon.
  const std::string lower = Lower(head);
  const std::size_t at = lower.find("\r\n" + lowerName + ":");
  if (at == std::string::npos) return "";
  const std::size_t start = at + 3 + lowerName.size();
  const std::size_t end = head.find("\r\n", start);
  std::string value = head.substr(start, end - start);
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

// Reads one HTTP message (head and a Content-Length body, or to the end of
// the stream when there is none and `toEnd`).  False when the peer closed first.
bool ReadMessage(int fd, std::string& head, std::string& body, bool toEnd) {
  std::string data;
  char buffer[65536];
  std::size_t headEnd;
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  // The head keeps the line break of its last header, so each line in it ends in CRLF, and a
  // sender adds just one more for the blank line. Bytes already received beyond that are the start
  // of the body.
  head = data.substr(0, headEnd + 2);
  body = data.substr(headEnd + 4);
  const std::string length = HeaderValue(head, "content-length");
  // A request without a length is taken to have no body; reading on would block, since the client
  // is now waiting for the answer.
  if (length.empty() && !toEnd) return true;
  // Without a length the target is larger than any body, so the loop runs until the peer closes.
  // That close is then the normal end, while closing short of a given length is a failure.
  const std::size_t wanted = length.empty() ? std::string::npos : std::stoul(length);
  while (body.size() < wanted) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return length.empty();
    body.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// The head with its Connection header replaced by "Connection: close".
std::string Closing(const std::string& head) {
  std::string out;
  std::size_t at = 0;
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end - at);
    at = end + 2;
    if (!Lower(line).starts_with("connection:")) out += line + "\r\n";
  }
  // Closing after one exchange gives the upstream answer an end that ReadMessage can see, and
  // makes the client open a new connection for its next request.
  return out + "Connection: close\r\n";
}

std::string Relay(int upstreamPort, const std::string& head, const std::string& body) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = LoopbackAddress(upstreamPort);
  std::string answerHead, answerBody;
  // The steps run in order and stop at the first failure. The head must be cleared because
  // ReadMessage may have filled it before the body failed; an empty head is what selects the 502
  // below.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      !SendAll(fd, Closing(head) + "\r\n" + body) || !ReadMessage(fd, answerHead, answerBody, true))
    answerHead.clear();
  close(fd);
  if (answerHead.empty())
    return "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  return Closing(answerHead) + "\r\n" + answerBody;
}

std::string Reason(int status) {
  switch (status) {
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 412: return "Precondition Failed";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

}  // namespace

FaultProxy::FaultProxy(int upstreamPort) : upstreamPort_(upstreamPort) {
  if (pipe(wake_) != 0) return;
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system pick a free port, which getsockname then reads back for Url.
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    listener_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  // Started last, so the thread finds the listener and the port already set.
  thread_ = std::thread([this] { Run(); });
}

FaultProxy::~FaultProxy() {
  // The byte wakes the thread from poll, whether it waits for a connection or sits out a delay.
  // The join comes before the descriptors are closed, so the thread cannot poll a closed one.
  if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) {
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : {listener_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

std::string FaultProxy::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FaultProxy::SetRule(const FaultRule& rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  rule_ = rule;
}

FaultRule FaultProxy::Decide(const std::string& method) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++seen_;
  // Zero times means the rule is used up. A negative count never reaches zero, because only
  // positive ones are lowered, so it applies without limit.
  if (rule_.kind == FaultRule::Kind::Pass || rule_.times == 0) return FaultRule{};
  if (!rule_.method.empty() && rule_.method != method) return FaultRule{};
  if (!rule_.notMethod.empty() && rule_.notMethod == method) return FaultRule{};
  // Only requests that passed the method filters use up the skip. With method "PUT", skip 1 and
  // times 1, a GET and the first PUT pass, the second PUT is spoiled and later ones pass.
  if (rule_.skip > 0) {
    --rule_.skip;
    return FaultRule{};
  }
  if (rule_.times > 0) --rule_.times;
  ++applied_;
  // Returns a copy, so the request is served without the lock and SetRule need not wait for a
  // delay to end.
  return rule_;
}

bool FaultProxy::Wait(int ms, int client) {
  pollfd waits[2] = {{wake_[0], POLLIN, 0}, {client, POLLRDHUP, 0}};
  // poll returns 0 only when the time ran out. A wake-up or a client that hung up gives false, and
  // the delayed request is then not relayed.
  return poll(waits, 2, ms) == 0;
}

void FaultProxy::Run() {
  for (;;) {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) continue;
    // The wake byte is never read, so one that cut a delay short is still seen here.
    if (waits[1].revents != 0) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
    close(client);
  }
}

void FaultProxy::Serve(int client) {
  std::string head, body;
  if (!ReadMessage(client, head, body, false)) return;
  const FaultRule rule = Decide(head.substr(0, head.find(' ')));
  switch (rule.kind) {
    case FaultRule::Kind::Pass: SendAll(client, Relay(upstreamPort_, head, body)); return;
    case FaultRule::Kind::Status:
      SendAll(client, "HTTP/1.1 " + std::to_string(rule.status) + " " + Reason(rule.status) +
                          "\r\nContent-Type: text/plain\r\nContent-Length: " +
                          std::to_string(rule.body.size()) + "\r\nConnection: close\r\n\r\n" +
                          rule.body);
      return;
    case FaultRule::Kind::Delay:
      if (Wait(rule.delayMs, client)) SendAll(client, Relay(upstreamPort_, head, body));
      return;
    case FaultRule::Kind::CloseUnanswered: return;
    // The server carries out the request but the client sees only a closed connection, the same as
    // in the case above, where the server never got it.
    case FaultRule::Kind::AnswerLost: Relay(upstreamPort_, head, body); return;
    case FaultRule::Kind::CutAnswer: {
      const std::string answer = Relay(upstreamPort_, head, body);
      // The head goes out whole and the body is halved: of 100 bytes, 50 are sent, while a
      // Content-Length in the head still says 100.
      const std::size_t headEnd = answer.find("\r\n\r\n") + 4;
      SendAll(client, answer.substr(0, headEnd + (answer.size() - headEnd) / 2));
      return;
    }
  }
}

}  // namespace qv::testing
