// qvio as a user of the sync runs it: a configuration of their own under
// XDG_CONFIG_HOME (the server, the user, a password in a file only they may
// read), and qvio run on a data directory with it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "radicale_server.h"
#include "tests/exchange/run_tool.h"

namespace qv::testing {

class QvioUser {
 public:
  QvioUser() { std::filesystem::create_directories(home_ / "config/quorvantel"); }

  // sync.conf with the url, the first account's user and `more` settings;
  // the password in its own file.
  void Configure(const std::string& url, const std::string& password = kRadicalePassword,
                 const std::string& more = "") const {
    const std::string folder = home_ / "config/quorvantel";
    std::ofstream(folder + "/sync.conf")
        << "url = " << url << "\nuser = " << kRadicaleUser << "\npassword-file = password\n"
        << more;
    std::ofstream(folder + "/password") << password << "\n";
    chmod((folder + "/password").c_str(), 0600);
  }
  // The shell's words that run qvio so.
  std::string Command(const std::string& data, const std::string& arguments) const {
    return "XDG_CONFIG_HOME=" + Quoted(home_ / "config") + " " + BuiltProgram("qvio") + " --data " +
           Quoted(data) + " " + arguments;
  }
  RunResult Qvio(const std::string& data, const std::string& arguments) const {
    return RunCommand(Command(data, arguments));
  }
  std::string ConfigFolder() const { return home_ / "config/quorvantel"; }
  std::string ConfigHome() const { return home_ / "config"; }

 private:
  ScratchDirectory home_;
};

}  // namespace qv::testing
