// Data protection for the current user on Linux: a secretbox under a key that only this user can
// read, in place of the per-user protection service Windows has. Sealed bytes are the random
// nonce followed by the box (tag and cipher text).
//
// Key file policy:
// - protect() creates the key on first use: written in full to a private temporary file, then
//   linked into place, so two processes racing to create it agree on one key and nobody ever
//   reads a half-written one (the loser of the link simply uses the winner's key).
// - unprotect() never creates a key: a fresh key could not open anything sealed before it, so a
//   missing key file just means "not protected" (nullopt).
// - A key file that is not a regular file of this user, is readable or writable by anyone else,
//   or is not exactly 32 bytes is refused (nullopt), never silently replaced: replacing it would
//   throw away every remembered password, and the mode may mean someone tampered with it.
// Key bytes never leave this file and are wiped after use.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/sodium.h"
#include "platform/platform.h"

namespace platform {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key however the function that holds it returns.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

using crypto::sodium_ready;

bool read_exact(int fd, unsigned char* into, std::size_t size) {
  while (size > 0) {
    const ssize_t got = read(fd, into, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

enum class KeyState { ok, missing, refused };

KeyState load_key(const std::string& path, Key& key) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? KeyState::missing : KeyState::refused;
  struct stat info{};
  const bool fits = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                    (info.st_mode & 077) == 0 &&
                    static_cast<std::size_t>(info.st_size) == key.size();
  unsigned char extra = 0;
  const bool read = fits && read_exact(fd, key.data(), key.size()) &&
                    ::read(fd, &extra, 1) == 0;  // it did not grow since fstat
  close(fd);
  return read ? KeyState::ok : KeyState::refused;
}

KeyState create_key(const std::string& path, Key& key) {
  if (!ensure_private_dir(config_dir())) return KeyState::refused;
  randombytes_buf(key.data(), key.size());
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // O_CREAT | O_EXCL, mode 0600
  if (fd < 0) return KeyState::refused;
  bool ok = fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; ok && done < key.size();) {
    const ssize_t put = write(fd, key.data() + done, key.size() - done);
    if (put < 0 && errno == EINTR) continue;
    ok = put > 0;
    if (ok) done += static_cast<std::size_t>(put);
  }
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  // link() fails with EEXIST when another process got there first: use its key instead.
  const bool linked = ok && link(temporary.c_str(), path.c_str()) == 0;
  const int link_error = errno;
  unlink(temporary.c_str());
  if (linked) return KeyState::ok;
  if (ok && link_error == EEXIST) return load_key(path, key);
  return KeyState::refused;
}

}  // namespace

std::optional<std::string> protect(std::string_view plain) {
  if (!sodium_ready()) return std::nullopt;
  KeyHolder holder;
  const std::string path = key_path();
  KeyState state = load_key(path, holder.key);
  if (state == KeyState::missing) state = create_key(path, holder.key);
  if (state != KeyState::ok) return std::nullopt;

  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                            reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                            nonce, holder.key.data()) != 0)
    return std::nullopt;
  return sealed;
}

std::optional<std::string> unprotect(std::string_view sealed) {
  constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (sealed.size() < overhead || !sodium_ready()) return std::nullopt;
  KeyHolder holder;
  if (load_key(key_path(), holder.key) != KeyState::ok) return std::nullopt;

  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string plain(sealed.size() - overhead, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 sealed.size() - crypto_secretbox_NONCEBYTES, nonce,
                                 holder.key.data()) != 0)
    return std::nullopt;
  return plain;
}

std::string base64_encode(std::string_view bytes) {
  if (!sodium_ready()) return {};
  constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // An empty value is what a missing key reads as: it is not a protected password.
  if (text.empty() || !sodium_ready()) return std::nullopt;
  // libsodium 1.0.18 takes some bytes above 0x7F for Base64 digits; only the alphabet may pass.
  for (const char c : text) {
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!alphabet) return std::nullopt;
  }
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  if (end != text.data() + text.size()) return std::nullopt;  // stopped at a byte not Base64
  bytes.resize(length);
  return bytes;
}

}  // namespace platform
