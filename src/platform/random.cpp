// The program's random generator: one engine, used on the GUI thread only.
#include <random>
#include <utility>

#include "platform/platform.h"

namespace platform {

namespace {
std::mt19937& engine() {
  static std::mt19937 generator;
  return generator;
}
}  // namespace

void seed_random(std::uint64_t seed) {
  // Both halves of the seed count, so tick counts that differ only above 32 bits still differ.
  std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
  engine().seed(sequence);
}

int random_between(int low, int high) {
  if (low > high) std::swap(low, high);
  return std::uniform_int_distribution<int>(low, high)(engine());
}

}  // namespace platform
