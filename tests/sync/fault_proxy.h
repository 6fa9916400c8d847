// A small HTTP proxy on 127.0.0.1 that stands between the client and a real
// server and, on the requests a rule picks, answers with an error status,
// waits before passing the request on, closes the connection before
// answering, cuts the answer half-way, or loses the answer of a request the
// server carried out.  One connection at a time, one
// request per connection; it runs on a thread of its own until destroyed.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace qv::testing {

struct FaultRule {
  enum class Kind {
    Pass,             // relay to the server
    Status,           // answer `status` with `body` instead
    Delay,            // wait delayMs, then relay
    CloseUnanswered,  // read the request, close without a word
    CutAnswer,        // relay, but close half-way through the answer
    AnswerLost,       // relay (the server does the work), close without a word
  };
  Kind kind = Kind::Pass;
  int status = 0;
  std::string body;
  int delayMs = 0;
  std::string method;     // only requests with this method ("" any)
  std::string notMethod;  // and not with this one
  int skip = 0;           // let this many matching requests pass first
  int times = -1;         // then apply it this many times (-1: always)
};

class FaultProxy {
 public:
  explicit FaultProxy(int upstreamPort);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  bool Started() const { return listener_ >= 0; }
  int Port() const { return port_; }
  std::string Url(const std::string& path = "/") const;

  void SetRule(const FaultRule& rule);
  void ClearRule() { SetRule(FaultRule{}); }
  int FaultsApplied() const { return applied_; }
  int RequestsSeen() const { return seen_; }

 private:
  void Run();
  void Serve(int client);
  FaultRule Decide(const std::string& method);
  // Waits ms; false when the proxy is stopping or the client hung up first.
  bool Wait(int ms, int client);

  int upstreamPort_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  FaultRule rule_;
  std::atomic<int> applied_{0};
  std::atomic<int> seen_{0};
  std::thread thread_;
};

}  // namespace qv::testing
