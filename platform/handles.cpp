/*
 * Raises the process's soft limit on open descriptors and later puts it back. The two steps share
 * one function-local static record, filled by the first raise and marked empty by the restore.
 */
#include "platform/handles.h"

#include <sys/resource.h>

#include <climits>

namespace qv::platform {

namespace {

struct SavedLimit {
  bool saved = false;
  rlimit limit{};
};

SavedLimit& Saved() {
  static SavedLimit saved;
  return saved;
}

}  // namespace

bool RaiseOpenFileLimit(int wanted) {
  rlimit current{};
  if (getrlimit(RLIMIT_NOFILE, &current) != 0) return false;
  // Later raises keep the first record, so a restore undoes them all together.
  if (!Saved().saved) Saved() = {true, current};
  const rlim_t target = static_cast<rlim_t>(wanted);
  if (current.rlim_cur == RLIM_INFINITY || current.rlim_cur >= target) return true;
  const bool fits = current.rlim_max == RLIM_INFINITY || current.rlim_max >= target;
  rlimit raised = current;
  // With soft 64, hard 128 and 255 wanted, this sets 128 and the function returns false.
  raised.rlim_cur = fits ? target : current.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &raised) == 0 && fits;
}

void RestoreOpenFileLimit() {
  if (!Saved().saved) return;
  rlimit current{};
  if (getrlimit(RLIMIT_NOFILE, &current) == 0) {
    // Only the soft limit was changed; keep whatever hard limit is in force.
    current.rlim_cur = Saved().limit.rlim_cur;
    setrlimit(RLIMIT_NOFILE, &current);
  }
  // The next raise records the limit afresh.
  Saved().saved = false;
}

long OpenFileLimit() {
  rlimit current{};
  if (getrlimit(RLIMIT_NOFILE, &current) != 0) return -1;
  if (current.rlim_cur == RLIM_INFINITY || current.rlim_cur > LONG_MAX) return LONG_MAX;
  return static_cast<long>(current.rlim_cur);
}

}  // namespace qv::platform
