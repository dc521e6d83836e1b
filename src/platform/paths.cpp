// Where the console keeps its files on Linux: the user's configuration directory, resolved the way
// Qt's QStandardPaths does (XDG_CONFIG_HOME when it is an absolute path, else ~/.config).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

namespace {

std::string home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  // No HOME (a service, a stripped environment): the password database still knows it.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0')
    return found->pw_dir;
  return "/";
}

}  // namespace

std::string config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base = (xdg != nullptr && xdg[0] == '/') ? std::string(xdg) : home_dir() + "/.config";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") return "/gmtool";
  return base + "/gmtool";
}

std::string state_dir() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  std::string base =
      (xdg != nullptr && xdg[0] == '/') ? std::string(xdg) : home_dir() + "/.local/state";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") return "/gmtool";
  return base + "/gmtool";
}

std::string log_path() { return state_dir() + "/gmtool.log"; }

std::string settings_path() { return config_dir() + "/settings.ini"; }
std::string credentials_path() { return config_dir() + "/gmtool.ini"; }
std::string key_path() { return config_dir() + "/protect.key"; }

bool ensure_private_dir(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat info{};
  if (stat(dir.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  // Create the missing parents first; each new level is private, as XDG asks of ~/.config.
  for (std::size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
