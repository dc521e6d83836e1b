// The console's own version: the version gate compares the published one with it, and
// `gmtool --version` prints it.
#pragma once

#define GMTOOL_VERSION_TEXT "1.0"

namespace app {
inline constexpr double kVersion = 1.0;  // GMTOOL_VERSION_TEXT as a number
}  // namespace app
