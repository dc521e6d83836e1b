// The local clock and a monotonic tick count.
#include <chrono>
#include <ctime>

#include "platform/platform.h"
#include "text/numbers.h"

namespace platform {

LocalTime local_now() {
  // One reading of the clock, so the parts always belong to the same second.
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (localtime_r(&now, &parts) == nullptr) return LocalTime{1970, 1, 1, 0, 0, 0};
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::string local_time_text() {
  const LocalTime t = local_now();
  return text::time_form(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::uint64_t tick_count_ms() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace platform
