// Administrators' passwords: Argon2id over the GBK bytes, in libsodium's self-describing text form.
#pragma once
#include <string>
#include <string_view>

namespace passwords {

// A new hash text with a fresh salt; empty only when the library cannot allocate its memory.
std::string hash_password(std::string_view gbk_password);

// A well-formed hash text is verified under its scheme; any other stored value must equal the
// typed text byte for byte. An empty stored value never passes.
bool password_passes(std::string_view typed, std::string_view mima);

}  // namespace passwords
