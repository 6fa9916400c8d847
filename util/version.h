// The version every program of the package reports with --version.
#pragma once

namespace qv {

inline constexpr const char* kPackageVersion = "1.0.0";

}  // namespace qv
