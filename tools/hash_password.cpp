// Prints the stored form of a password for gm.gmtool, for owners who add administrators by hand.
// The password is read from standard input (UTF-8, one line) so it never shows on a command line.
#include <iostream>
#include <string>

#include "crypto/password.h"
#include "text/gbk.h"

int main() {
  std::string line;
  if (!std::getline(std::cin, line)) return 2;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string gbk = text::utf8_to_gbk(line);
  if (gbk.empty() && !line.empty()) {
    std::cerr << "the password has characters outside GBK\n";
    return 2;
  }
  const std::string hash = passwords::hash_password(gbk);
  if (hash.empty()) return 1;
  std::cout << hash << '\n';
  return 0;
}
