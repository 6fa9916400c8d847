// Another client on the same server, as a user of the terminal tools sets it
// up: vdirsyncer keeps a folder of one file per card (or per event) in step
// with a collection, and khard reads and writes the cards in that folder.
#pragma once

#include <string>

#include "tests/exchange/run_tool.h"

namespace qv::testing {

bool VdirPeerInstalled();  // vdirsyncer and khard

class VdirPeer {
 public:
  enum class Kind { AddressBook, Calendar };
  VdirPeer(Kind kind, const std::string& collectionUrl, const std::string& user,
           const std::string& password);

  // vdirsyncer's run both ways (the first also lets it discover the pair).
  RunResult Sync();
  // khard on the folder of cards: "list --parsable", "new -a book -i FILE", ...
  // `answers` are typed at its questions ("y\n" to confirm an edit).
  RunResult Khard(const std::string& arguments, const std::string& answers = "") const;
  std::string Folder() const { return scratch_ / "items"; }
  std::string Scratch(const std::string& name) const { return scratch_ / name; }

 private:
  ScratchDirectory scratch_;
  bool discovered_ = false;
};

}  // namespace qv::testing
