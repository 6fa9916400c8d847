// The engine's LastOk as it was: the record operations read it after their
// own engine calls (records/application_files.h), so a look-up made on the
// side (a UID, a kept entry, while a screen is painted or a record stored)
// must not change what they find there.
#pragma once

#include "engine/data_file.h"

namespace qv {

class LastOkScope {
 public:
  LastOkScope() : saved_(LastOk) {}
  LastOkScope(const LastOkScope&) = delete;
  LastOkScope& operator=(const LastOkScope&) = delete;
  ~LastOkScope() { LastOk = saved_; }

 private:
  bool saved_;
};

}  // namespace qv
