// libsodium, started once for the whole process before its first use: the administrators'
// password hashes and the data protection both need it, and the password-hash tool, which links
// neither Qt nor curl, needs it too.
#pragma once
#include <sodium.h>

namespace crypto {

// True once the library is ready (sodium_init is safe to call from several threads).
inline bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace crypto
