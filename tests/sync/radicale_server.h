// A real Radicale for the tests: started on 127.0.0.1 at a free port with a
// storage folder of its own and htpasswd accounts, stopped (and its folder
// removed) when the object goes.  Optionally over TLS with a certificate
// made for the run.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <string>

namespace qv::testing {

inline constexpr const char* kRadicaleUser = "anna";
inline constexpr const char* kRadicalePassword = "tulip-47";
inline constexpr const char* kOtherRadicaleUser = "ben";
inline constexpr const char* kOtherRadicalePassword = "maple-19";

bool RadicaleInstalled();

class RadicaleServer {
 public:
  explicit RadicaleServer(bool tls = false);
  ~RadicaleServer();
  RadicaleServer(const RadicaleServer&) = delete;
  RadicaleServer& operator=(const RadicaleServer&) = delete;

  // Starts the server (again on the same port and storage after a Stop).
  // False with the server's own words when it does not come up.
  bool Start(std::string& problem);
  void Stop();
  bool Running() const { return pid_ > 0; }

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" + path ("https://" with TLS).
  std::string Url(const std::string& path = "/") const;
  // The certificate the TLS server presents (its own authority).
  std::string CertificateFile() const { return folder_ + "/cert.pem"; }
  std::string Folder() const { return folder_; }

 private:
  bool WriteFiles(std::string& problem);
  bool WaitUntilListening(std::string& problem);

  bool tls_;
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// 127.0.0.1:port, for bind and connect.
sockaddr_in LoopbackAddress(int port);
// A port on 127.0.0.1 that nobody listens on right now.
int FreeLocalPort();
// Whether something accepts connections on 127.0.0.1:port.
bool Listening(int port);

}  // namespace qv::testing
