#include "crypto/password.h"

#include <sodium.h>

#include "crypto/sodium.h"

namespace passwords {

namespace {

using crypto::sodium_ready;

// The interactive cost: about a tenth of a second on a desktop, which keeps a sign-in snappy and
// still makes every guess expensive.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// Well-formed: the scheme's prefix and parameters the library can parse.
bool is_hash_text(std::string_view mima) {
  if (mima.size() >= crypto_pwhash_STRBYTES || mima.find('\0') != std::string_view::npos ||
      mima.rfind(crypto_pwhash_argon2id_STRPREFIX, 0) != 0)
    return false;
  const std::string stored(mima);
  return crypto_pwhash_str_needs_rehash(stored.c_str(), kOpsLimit, kMemLimit) != -1;
}

}  // namespace

std::string hash_password(std::string_view gbk_password) {
  if (!sodium_ready()) return {};
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, gbk_password.data(), gbk_password.size(), kOpsLimit, kMemLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return {};
  return out;
}

bool password_passes(std::string_view typed, std::string_view mima) {
  if (mima.empty()) return false;
  if (is_hash_text(mima) && sodium_ready()) {
    const std::string stored(mima);  // the library wants a zero-terminated text
    return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
  }
  // Rows written before hashes existed, or by hand: the exact bytes.
  return typed == mima;
}

}  // namespace passwords
