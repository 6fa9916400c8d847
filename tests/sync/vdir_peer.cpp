/*
 * Writes configurations for vdirsyncer and khard into a scratch directory and runs both tools on
 * one shared folder, so khard sees the cards a sync fetched and the next sync picks up what khard
 * changed.
 */
#include "vdir_peer.h"

#include <filesystem>
#include <fstream>

namespace qv::testing {

bool VdirPeerInstalled() { return ProgramInstalled("vdirsyncer") && ProgramInstalled("khard"); }

VdirPeer::VdirPeer(Kind kind, const std::string& collectionUrl, const std::string& user,
                   const std::string& password) {
  std::filesystem::create_directories(Folder());
  const bool cards = kind == Kind::AddressBook;
  std::ofstream(scratch_ / "vdirsyncer.conf")
      << "[general]\nstatus_path = \"" << scratch_ / "status"
      << "/\"\n\n"
      << "[pair items]\na = \"items_local\"\nb = \"items_remote\"\ncollections = null\n\n"
      << "[storage items_local]\ntype = \"filesystem\"\npath = \"" << Folder() << "/\"\n"
      << "fileext = \"" << (cards ? ".vcf" : ".ics") << "\"\n\n"
      << "[storage items_remote]\ntype = \"" << (cards ? "carddav" : "caldav") << "\"\n"
      << "url = \"" << collectionUrl << "\"\nusername = \"" << user << "\"\npassword = \""
      << password << "\"\n";
  // With /bin/false as editor, a command that would open one fails at once instead of waiting for
  // a person.
  std::ofstream(scratch_ / "khard.conf")
      << "[addressbooks]\n[[book]]\npath = " << Folder() << "\n"
      << "[general]\neditor = /bin/false\nmerge_editor = /bin/false\n";
}

RunResult VdirPeer::Sync() {
  const std::string vdirsyncer = "vdirsyncer -c " + Quoted(scratch_ / "vdirsyncer.conf") + " ";
  if (!discovered_) {
    const RunResult found = RunCommand(vdirsyncer + "discover </dev/null");
    if (found.exitCode != 0) return found;
    // Set only after a discover that succeeded, so a failed one is returned and tried again at the
    // next call.
    discovered_ = true;
  }
  return RunCommand(vdirsyncer + "sync </dev/null");
}

RunResult VdirPeer::Khard(const std::string& arguments, const std::string& answers) const {
  // printf %s adds no newline, so answers must bring their own; arguments reach the shell
  // unquoted, so callers quote them.
  return RunCommand("printf %s " + Quoted(answers) + " | khard -c " +
                    Quoted(scratch_ / "khard.conf") + " " + arguments);
}

}  // namespace qv::testing
