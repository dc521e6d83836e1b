// Prints the stored form of a password for gm.gmtool, for owners who add administrators by hand.
// The password is read from standard input (UTF-8, one line) so it never shows on a command line.
#include <cstring>
#include <iostream>
#include <string>

#include "crypto/password.h"
#include "text/gbk.h"

namespace {

constexpr const char* kUsage =
    "Usage: printf '%s\\n' \"$password\" | gmtool_hash\n"
    "\n"
    "Reads one password (UTF-8, one line) from standard input and prints its stored form\n"
    "(Argon2id) for the column mima of gm.gmtool. It takes no password on the command line, where\n"
    "the machine's other users could read it.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    // Any other argument may be a password given the wrong way: it is not echoed.
    const bool help =
        argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    (help ? std::cout : std::cerr) << kUsage;
    return help ? 0 : 2;
  }
  std::string line;
  if (!std::getline(std::cin, line)) {
    std::cerr << "gmtool_hash: no password on standard input\n";
    return 2;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) {
    std::cerr << "gmtool_hash: the password is empty\n";
    return 2;
  }
  const std::string gbk = text::utf8_to_gbk(line);
  if (gbk.empty()) {
    std::cerr << "gmtool_hash: the password has characters outside GBK\n";
    return 2;
  }
  const std::string hash = passwords::hash_password(gbk);
  if (hash.empty()) {
    std::cerr << "gmtool_hash: the hash could not be made\n";
    return 1;
  }
  std::cout << hash << '\n';
  return 0;
}
