// The log of failures: one line each, appended; never a password, a hash or a protected value
// (callers pass what failed and why, never the values a statement carried).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace platform {

void append_log(std::string_view line) {
  if (!ensure_private_dir(state_dir())) return;
  const std::string path = log_path();
  // O_NONBLOCK: a FIFO or device planted in its place must not hold the program; only a regular
  // file is written.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW,
                  0600);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  if (info.st_size >= kLogLimit) {
    ::close(fd);
    std::rename(path.c_str(), (path + ".1").c_str());
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
  }
  std::string text(line);
  text += '\n';
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n <= 0) break;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace platform
