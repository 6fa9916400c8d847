#include "app/record_ops.h"

namespace qv {

RecordOperation CurrentOperation = RecordOperation::None;

}  // namespace qv
