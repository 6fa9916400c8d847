// What a WebDAV operation gives back: its value, or a failure that names the
// request and the server's answer in one line a user can act on.
#pragma once

#include <string>
#include <utility>

#include "sync/http_client.h"

namespace qv::sync {

struct DavFailure {
  enum class Kind {
    None,
    Transport,  // no complete answer: see `transport`
    Status,     // the server answered with an error status: see `status`
    BadAnswer,  // an answer that is not what the protocol promises
  };
  Kind kind = Kind::None;
  TransportError transport = TransportError::None;
  int status = 0;
  bool syncTokenRejected = false;  // the sync-collection report refused our token
  // "PUT https://host/a/b.vcf: 412 Precondition Failed (the server said: ...)"
  std::string message;
};

template <typename T>
class DavResult {
 public:
  DavResult(T value) : value_(std::move(value)) {}                 // NOLINT: a value converts
  DavResult(DavFailure failure) : failure_(std::move(failure)) {}  // NOLINT
  bool ok() const { return failure_.kind == DavFailure::Kind::None; }
  explicit operator bool() const { return ok(); }
  const T& value() const { return value_; }
  T& value() { return value_; }
  const DavFailure& failure() const { return failure_; }

 private:
  T value_{};
  DavFailure failure_;
};

struct Done {};

}  // namespace qv::sync
