/*
 * Starts and stops a Radicale process for the tests and keeps its files in one temporary folder.
 * Start writes the configuration, forks the server and polls the port until it accepts; Stop ends
 * the process and reaps it. pid_ is positive while a child is not yet reaped, and port_ outlasts
 * Stop, so a later Start comes back at the same address with the same storage.
 */
#include "radicale_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace qv::testing {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The server ends with the test that started it, even when the test dies
// without its destructors (a crash, a timeout's kill): no server is left
// listening after a run.
pid_t Spawn(const std::vector<std::string>& words, const std::string& log) {
  std::vector<char*> argv;
  // Built before the fork, because in a program with threads the child should not allocate between
  // fork and exec. The pointers borrow from `words`, which outlives their use.
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The signal setting survives the exec but is tied to the thread that forked, so Start has to be
  // called from a thread that lives as long as the server is needed.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);  // the test died before the line above
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
  execvp(argv[0], argv.data());
  // _exit skips the test's own exit handlers and its copied output buffers. The parent sees a
  // failed exec as a child that ended at start.
  _exit(127);
}

}  // namespace

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool RadicaleInstalled() { return std::system("command -v radicale >/dev/null 2>&1") == 0; }

int FreeLocalPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose, and getsockname reads back its choice; the result is 0 when
  // either call fails.
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Listening(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = LoopbackAddress(port);
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

RadicaleServer::RadicaleServer(bool tls) : tls_(tls) {
  // mkdtemp writes the name into this array, so it cannot be a string literal. On failure folder_
  // stays empty, which Start reports.
  char name[] = "/tmp/qv-radicale.XXXXXX";
  if (mkdtemp(name) != nullptr) folder_ = name;
}

RadicaleServer::~RadicaleServer() {
  Stop();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string RadicaleServer::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

bool RadicaleServer::WriteFiles(std::string& problem) {
  std::ofstream(folder_ + "/users") << kRadicaleUser << ":" << kRadicalePassword << "\n"
                                    << kOtherRadicaleUser << ":" << kOtherRadicalePassword << "\n";
  std::ofstream config(folder_ + "/config");
  config << "[server]\nhosts = 127.0.0.1:" << port_ << "\n";
  if (tls_) {
    // Made anew whenever the server is started, so a client has to load CertificateFile again
    // after a restart. The subjectAltName carries the IP because clients compare it with the
    // address in the url.
    const std::string made =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        folder_ + "/key.pem -out " + CertificateFile() + " >/dev/null 2>&1";
    if (std::system(made.c_str()) != 0) {
      problem = "openssl could not make a certificate";
      return false;
    }
    config << "ssl = True\ncertificate = " << CertificateFile() << "\nkey = " << folder_
           << "/key.pem\n";
  }
  config << "[auth]\ntype = htpasswd\nhtpasswd_filename = " << folder_
         << "/users\nhtpasswd_encryption = plain\ndelay = 0\n"
         << "[storage]\nfilesystem_folder = " << folder_ << "/collections\n"
         << "[rights]\ntype = owner_only\n"
         << "[web]\ntype = none\n"
         << "[logging]\nlevel = warning\nmask_passwords = True\n";
  return static_cast<bool>(config);
}

bool RadicaleServer::WaitUntilListening(std::string& problem) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (Listening(port_)) return true;
    int status = 0;
    // waitpid gives 0 while the child runs and its pid once it has ended. The child is then
    // reaped, so pid_ is cleared: Stop would otherwise signal a number that may belong to another
    // process.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      problem = "radicale ended at start: " + ReadAll(folder_ + "/log");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  problem = "radicale did not listen within 10 s: " + ReadAll(folder_ + "/log");
  Stop();
  return false;
}

bool RadicaleServer::Start(std::string& problem) {
  if (folder_.empty()) {
    problem = "no scratch folder";
    return false;
  }
  if (Running()) return true;
  // Decided before the loop, since the loop sets port_. A restart gets one attempt at its old
  // port, because urls already handed out name it.
  const bool first = port_ == 0;
  // A port found free can be taken by another test before the server binds
  // it: a first start tries again on another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (first) port_ = FreeLocalPort();
    if (!WriteFiles(problem)) return false;
    pid_ = Spawn({"radicale", "--config", folder_ + "/config"}, folder_ + "/log");
    if (pid_ < 0) {
      problem = "radicale could not be started";
      return false;
    }
    if (WaitUntilListening(problem)) return true;
    if (!first) return false;
  }
  return false;
}

void RadicaleServer::Stop() {
  // Without this guard the unset pid_ of -1 would make kill signal every process the user may
  // signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // The server has 300 waits of 10 ms, about 3 s, to end by itself. SIGKILL cannot be ignored, so
  // the blocking waitpid after it can be relied on to return.
  for (int tries = 0; tries < 300; ++tries) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace qv::testing
