// Data protection under a per-user key file, and Base64: real files in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Points the configuration directory (and so the key file) at a fresh temporary directory.
class Protect : public testing::Test {
 protected:
  // Each test gets its own temporary directory. XDG_CONFIG_HOME points at a "config" subdirectory
  // that does not exist yet, so the tests also cover its creation.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "protect_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  }
  // The variable is restored before the directory is removed, so later tests never see a path to a
  // deleted directory.
  void TearDown() override {
    if (saved_)
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }

  // Reads the whole key file as raw bytes; a missing file gives an empty string.
  static std::string key_bytes() {
    std::ifstream file(platform::key_path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  static void put_key(const std::string& bytes, mode_t mode) {
    fs::create_directories(platform::config_dir());
    std::ofstream(platform::key_path(), std::ios::binary | std::ios::trunc) << bytes;
    // chmod sets the exact mode, because the mode given at file creation is filtered by the umask.
    ASSERT_EQ(chmod(platform::key_path().c_str(), mode), 0);
  }

  std::string dir_;
  std::optional<std::string> saved_;
};

TEST_F(Protect, RoundTripsAnyBytesAndCreatesAPrivateKey) {
  for (const std::string& plain :
       {"secret"s, ""s, "a\0b\xFF"s, std::string(100000, 'p'), "\xC3\xDC\xC2\xEB"s}) {
    const std::optional<std::string> sealed = platform::protect(plain);
    ASSERT_TRUE(sealed.has_value());
    // Worked size: "secret" has 6 bytes and seals to 46, and the empty text seals to 40. Texts of
    // four bytes or less are not searched for, since they could appear inside the sealed bytes by
    // chance.
    EXPECT_EQ(sealed->size(), plain.size() + 40);  // nonce and tag
    if (plain.size() > 4) {
      EXPECT_EQ(sealed->find(plain), std::string::npos);
    }
    EXPECT_EQ(platform::unprotect(*sealed), plain);
  }
  struct stat info {};
  ASSERT_EQ(stat(platform::key_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The first protect call creates the key: 32 bytes, 0600, in a 0700 directory.
  EXPECT_EQ(info.st_size, 32);
  ASSERT_EQ(stat(platform::config_dir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(Protect, SameTextSealsDifferentlyEachTime) {
  const auto first = platform::protect("secret");
  const auto second = platform::protect("secret");
  ASSERT_TRUE(first && second);
  // Each seal uses a fresh nonce, so equal texts give different bytes that both still open.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(platform::unprotect(*second), "secret");
}

TEST_F(Protect, TamperedOrShortDataDoesNotOpen) {
  const std::optional<std::string> sealed = platform::protect("the password");
  ASSERT_TRUE(sealed.has_value());
  // Flipping the lowest bit of any single byte must make opening fail, wherever that byte lies.
  for (std::size_t at = 0; at < sealed->size(); ++at) {  // nonce, tag and cipher text alike
    std::string changed = *sealed;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_EQ(platform::unprotect(changed), std::nullopt) << "byte " << at;
  }
  EXPECT_EQ(platform::unprotect(sealed->substr(0, sealed->size() - 1)), std::nullopt);
  EXPECT_EQ(platform::unprotect(*sealed + "x"), std::nullopt);
  EXPECT_EQ(platform::unprotect(""), std::nullopt);
  // 39 bytes is below the 40-byte minimum. 40 zero bytes has the size of a sealed empty text, but
  // its tag does not match.
  EXPECT_EQ(platform::unprotect(std::string(39, 'a')), std::nullopt);
  EXPECT_EQ(platform::unprotect(std::string(40, '\0')), std::nullopt);
  EXPECT_EQ(platform::unprotect("admin123"), std::nullopt);  // a password left in the clear
}

TEST_F(Protect, UnprotectWithoutAKeyFailsAndCreatesNone) {
  // unprotect only reads a key, so opening without one fails and leaves no key file behind.
  EXPECT_EQ(platform::unprotect(std::string(64, 'x')), std::nullopt);
  EXPECT_FALSE(fs::exists(platform::key_path()));
}

TEST_F(Protect, AnotherKeyDoesNotOpenOldData) {
  const auto sealed = platform::protect("secret");
  ASSERT_TRUE(sealed.has_value());
  std::string other = key_bytes();
  ASSERT_EQ(other.size(), 32u);
  // Flipping the top bit of the first byte gives a different, well-formed key that cannot open the
  // old data.
  other[0] = static_cast<char>(other[0] ^ 0x80);
  put_key(other, 0600);
  EXPECT_EQ(platform::unprotect(*sealed), std::nullopt);
}

struct BadKey {
  std::size_t size;
  mode_t mode;
};
// gtest prints each parameter with this, showing the mode in octal (for example "32 bytes, mode
// 0640"); std::dec then puts the stream back to decimal.
void PrintTo(const BadKey& c, std::ostream* os) {
  *os << c.size << " bytes, mode 0" << std::oct << c.mode << std::dec;
}

class ProtectBadKey : public Protect, public testing::WithParamInterface<BadKey> {};

TEST_P(ProtectBadKey, IsRefusedAndNeverReplaced) {
  const auto sealed = platform::protect("secret");
  ASSERT_TRUE(sealed.has_value());
  const std::string good = key_bytes();
  // The bad key is the first size bytes of the good key written twice. Size 33, for example, gives
  // the 32 good bytes plus the first byte again, and 64 gives the key doubled.
  const std::string bad = (good + good).substr(0, GetParam().size);
  put_key(bad, GetParam().mode);

  EXPECT_EQ(platform::protect("secret"), std::nullopt);
  EXPECT_EQ(platform::unprotect(*sealed), std::nullopt);
  // A refused key file is left exactly as it was, bytes and mode, rather than replaced by a new
  // one.
  EXPECT_EQ(key_bytes(), bad);
  struct stat info {};
  ASSERT_EQ(stat(platform::key_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, GetParam().mode);
}

// Wrong sizes at 0600, and 32 bytes with any group or other permission bit set.
INSTANTIATE_TEST_SUITE_P(SizeOrMode, ProtectBadKey,
                         testing::Values(BadKey{0, 0600}, BadKey{31, 0600}, BadKey{33, 0600},
                                         BadKey{64, 0600}, BadKey{32, 0640}, BadKey{32, 0604},
                                         BadKey{32, 0660}, BadKey{32, 0644}, BadKey{32, 0620}));

TEST_F(Protect, KeyBehindASymlinkIsRefused) {
  ASSERT_TRUE(platform::protect("x").has_value());
  const std::string moved = dir_ + "/elsewhere.key";
  // The key data is unchanged. Only its path becomes a symlink, and that alone must make protect
  // fail.
  fs::rename(platform::key_path(), moved);
  fs::create_symlink(moved, platform::key_path());
  EXPECT_EQ(platform::protect("x"), std::nullopt);
}

TEST_F(Protect, RacingFirstUsesAgreeOnOneKey) {
  std::vector<std::optional<std::string>> sealed(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < sealed.size(); ++i)
    threads.emplace_back(
        [&sealed, i] { sealed[i] = platform::protect("text " + std::to_string(i)); });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    ASSERT_TRUE(sealed[i].has_value()) << i;
    EXPECT_EQ(platform::unprotect(*sealed[i]), "text " + std::to_string(i));
  }
  // A count of 1 shows that no temporary file survives from the race.
  std::size_t entries = 0;  // the key and no temporary file beside it
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(platform::config_dir()))
    ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(platform::base64_encode(""), "");
  EXPECT_EQ(platform::base64_encode("f"), "Zg==");
  EXPECT_EQ(platform::base64_encode("fo"), "Zm8=");
  EXPECT_EQ(platform::base64_encode("foo"), "Zm9v");
  // The standard alphabet with '+' and '/': bytes 00 FF FE encode as "AP/+".
  EXPECT_EQ(platform::base64_encode("\0\xFF\xFE"s), "AP/+");
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(platform::base64_decode(platform::base64_encode(all)), all);
}

TEST(Base64, DecodesValidText) {
  EXPECT_EQ(platform::base64_decode("Zg=="), "f");
  EXPECT_EQ(platform::base64_decode("Zm8="), "fo");
  EXPECT_EQ(platform::base64_decode("AP/+"), "\0\xFF\xFE"s);
}

TEST(Base64, RejectsInvalidText) {
  // Empty text is rejected even though encoding "" gives "". Also rejected: lengths that are not a
  // multiple of 4, misplaced or extra padding, any whitespace, the '-' and '_' alphabet, a
  // trailing NUL, and non-ASCII bytes.
  for (const std::string& bad :
       {""s, "Z"s, "Zg"s, "Zg="s, "Zg==="s, "Zm9v="s, "Zm9v===="s, "===="s, "=Zm9"s, "Zm9v!"s,
        "Zm 9v"s, " Zm9v"s, "Zm9v\n"s, "Zm9v\r\n"s, "Zm-_"s, "Zh=="s /* stray low bits */,
        "Zm9v\0"s, "\xCC\xE1\xCA\xBE"s, "提示"s}) {
    EXPECT_EQ(platform::base64_decode(bad), std::nullopt) << testing::PrintToString(bad);
  }
}

TEST_F(Protect, RememberedPasswordFormRoundTrips) {
  // What the sign-in stores and the login window reads back: Base64 of the sealed bytes.
  const auto sealed = platform::protect(
      "\xC3\xDC\xC2\xEB"
      "123");
  ASSERT_TRUE(sealed.has_value());
  // The stored form is Base64 of the sealed bytes, so decoding must come first and opening second.
  const std::string stored = platform::base64_encode(*sealed);
  const auto decoded = platform::base64_decode(stored);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(platform::unprotect(*decoded),
            "\xC3\xDC\xC2\xEB"
            "123");
}

}  // namespace
