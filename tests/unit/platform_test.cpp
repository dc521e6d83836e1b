// Paths, the MAC address, the clock and the random generator on this machine.
#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/wait.h>
#include <net/if.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Sets or unsets one environment variable for the life of the object.
class EnvVar {
 public:
  // Any current value is saved before it is changed so the destructor can put it back; a null
  // value unsets the variable, which is how the tests cover the unset case.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  // Restores the value seen at construction, or unsets the variable if there was none. Nested
  // objects undo in reverse order, so an inner XDG override is gone before the outer HOME is
  // restored.
  ~EnvVar() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every caller here passes a
  // string literal.
  const char* name_;
  // Empty means the variable was unset at construction, which is different from being set to an
  // empty string.
  std::optional<std::string> saved_;
};

TEST(Log, LivesInTheStateDirectoryPrivateAndBounded) {
  EnvVar home("HOME", "/home/tester");
  {
    EnvVar xdg("XDG_STATE_HOME", "/srv/state/");
    // The trailing slash of the variable does not double in the result: "/srv/state/" gives
    // "/srv/state/gmtool/gmtool.log".
    EXPECT_EQ(platform::log_path(), "/srv/state/gmtool/gmtool.log");
  }
  // An unset, empty or relative XDG_STATE_HOME is ignored, and the path falls back to HOME plus
  // .local/state.
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative"}) {
    EnvVar xdg("XDG_STATE_HOME", ignored);
    EXPECT_EQ(platform::log_path(), "/home/tester/.local/state/gmtool/gmtool.log");
  }

  // mkdtemp fills in the XXXXXX in place and returns null on failure, so tmpl itself becomes the
  // directory name.
  char tmpl[] = "/tmp/gmtool-log-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // Declared before the XDG override below, it is destroyed after it: the environment is restored
  // first, then the directory is removed, even when a later ASSERT leaves the test early.
  struct Cleanup {
    std::string dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{dir};
  EnvVar xdg("XDG_STATE_HOME", dir.c_str());
  // The directory holds no gmtool subdirectory yet, so append_log must create it and the file;
  // each call adds one line.
  platform::append_log("first");
  platform::append_log("second");
  const std::string path = platform::log_path();
  std::ifstream in(path);
  std::string a, b;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_EQ(a, "first");
  EXPECT_EQ(b, "second");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file-type bits, so only the permission bits are compared: the owner may
  // read and write, and no one else may.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Past the limit the log moves aside once; the two files stay bounded.
  const std::string line(1000, 'x');
  // Writes about three limits' worth of 1000-character lines, so the log must move aside more than
  // once. Each file may pass the limit by at most one line, which is 1000 characters plus the
  // newline, hence kLogLimit + 1001.
  for (int i = 0; i < 3 * platform::kLogLimit / 1000; ++i) platform::append_log(line);
  EXPECT_LE(fs::file_size(path), static_cast<std::uintmax_t>(platform::kLogLimit + 1001));
  EXPECT_LE(fs::file_size(path + ".1"), static_cast<std::uintmax_t>(platform::kLogLimit + 1001));

  // A FIFO in its place is not written and does not hold the caller.
  fs::remove(path);
  // Opening a FIFO for writing blocks until a reader appears, so the one-second bound checks that
  // append_log neither writes to it nor waits on it.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  platform::append_log("never");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(Paths, FollowXdgConfigHomeWhenAbsolute) {
  EnvVar home("HOME", "/home/tester");
  {
    EnvVar xdg("XDG_CONFIG_HOME", "/srv/conf");
    // Every file path is built under the same directory, so once the directory follows
    // XDG_CONFIG_HOME all three file paths follow it too.
    EXPECT_EQ(platform::config_dir(), "/srv/conf/gmtool");
    EXPECT_EQ(platform::settings_path(), "/srv/conf/gmtool/settings.ini");
    EXPECT_EQ(platform::credentials_path(), "/srv/conf/gmtool/gmtool.ini");
    EXPECT_EQ(platform::key_path(), "/srv/conf/gmtool/protect.key");
  }
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/conf"}) {
    EnvVar xdg("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(platform::config_dir(), "/home/tester/.config/gmtool");
    EXPECT_EQ(platform::credentials_path(), "/home/tester/.config/gmtool/gmtool.ini");
  }
}

TEST(Paths, PrivateDirectoriesAreCreatedOnDemand) {
  std::string pattern = (fs::temp_directory_path() / "paths_test.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string nested = pattern + "/a/b/c";
  // Three missing levels are created by one call. The second call finds them in place and must
  // still succeed.
  EXPECT_TRUE(platform::ensure_private_dir(nested));
  EXPECT_TRUE(platform::ensure_private_dir(nested));  // already there
  struct stat info{};
  // The intermediate levels are checked as well as the leaf, since each one created must be 0700.
  for (const std::string& dir : {pattern + "/a", pattern + "/a/b", nested}) {
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
  }
  std::ofstream(pattern + "/file") << "x";
  // A regular file at the path, a path beneath a file, and an empty path all give false.
  EXPECT_FALSE(platform::ensure_private_dir(pattern + "/file"));
  EXPECT_FALSE(platform::ensure_private_dir(pattern + "/file/sub"));
  EXPECT_FALSE(platform::ensure_private_dir(""));
  fs::remove_all(pattern);
}

TEST(MacAddress, IsSixUpperCasePairsOfARealAdapter) {
  const std::string mac = platform::first_mac_address();
  // Two calls must agree, so the choice of adapter cannot depend on chance or on call order.
  EXPECT_EQ(platform::first_mac_address(), mac);
  if (mac.empty()) GTEST_SKIP() << "this machine has no adapter with a hardware address";
  EXPECT_TRUE(std::regex_match(mac, std::regex("^([0-9A-F]{2}-){5}[0-9A-F]{2}$"))) << mac;
  // A matching form alone is not enough, because the all-zero address is rejected too.
  EXPECT_NE(mac, "00-00-00-00-00-00");
  // It is the address of one of the machine's adapters, and not the loopback's.
  std::set<std::string> known;
  // Collects every non-loopback address from sysfs in the function's form, lowercase colon pairs
  // turned into uppercase hyphen pairs: "02:00:00:00:0a:bc" becomes "02-00-00-00-0A-BC".
  for (const auto& adapter : fs::directory_iterator("/sys/class/net")) {
    if (adapter.path().filename() == "lo") continue;
    std::ifstream file(adapter.path() / "address");
    std::string text;
    std::getline(file, text);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c == ':' ? '-' : static_cast<char>(std::toupper(c)); });
    known.insert(text);
  }
  EXPECT_EQ(known.count(mac), 1u) << mac;
}

// The MAC address in a network namespace of its own, where the machine has exactly the adapters a
// setup command gives it; nullopt when namespaces are not allowed here.
std::optional<std::string> mac_in_own_namespace(const char* setup) {
  // The child moves into a new network namespace, runs the setup there and writes the address to
  // the pipe. The parent's view of the network never changes.
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Exit codes tell the parent why the child stopped: 3 means the namespace was refused, 4 means
    // the setup command failed, and 5 means a short write. _exit skips the atexit handlers and the
    // stdio buffers copied from the parent.
    if (unshare(CLONE_NEWNET) != 0) _exit(3);
    if (setup && std::system(setup) != 0) _exit(4);
    const std::string mac = platform::first_mac_address();
    if (write(fds[1], mac.data(), mac.size()) != static_cast<ssize_t>(mac.size())) _exit(5);
    _exit(0);
  }
  // The parent must close its copy of the write end, or read never sees end-of-file and the loop
  // below would hang.
  close(fds[1]);
  std::string mac;
  char buffer[64];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) mac.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Only a refused namespace, or an abnormal exit, counts as "not allowed". Other failures are
  // reported and still return whatever was read.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 3) return std::nullopt;
  EXPECT_EQ(WEXITSTATUS(status), 0) << setup;
  return mac;
}

TEST(MacAddress, TheFirstAdapterInTheSystemsOrder) {
  const auto none = mac_in_own_namespace(nullptr);
  if (!none) GTEST_SKIP() << "network namespaces need root here";
  // A fresh namespace holds only the loopback adapter, so an empty string is the "no adapter"
  // answer.
  EXPECT_EQ(*none, "") << "only the loopback adapter";
  struct Case {
    const char* label;
    std::string setup;
    std::string mac;
  };
  // In the first case gmtest0 has index 9 and gmtest1 has index 5, so index 5's address must win.
  // The second case checks that hexadecimal letters come out in upper case.
  const Case cases[] = {
      {"the lower index, not the name", "ip link add name gmtest0 index 9 address 02:00:00:00:00:09 "
       "type veth peer name gmtest1 index 5 address 02:00:00:00:00:05", "02-00-00-00-00-05"},
      {"upper-case pairs", "ip link add name gmtest0 index 5 address 02:00:00:00:0a:bc "
       "type veth peer name gmtest1 index 9 address 02:00:00:00:00:09", "02-00-00-00-0A-BC"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mac_in_own_namespace(c.setup.c_str()), std::optional<std::string>(c.mac)) << c.label;

  // An adapter named like one of the machine's own: the address is the one in this process's
  // namespace, not the machine's.
  std::string host_name;
  // if_nameindex lists the adapters in the parent's namespace. The first non-loopback name is
  // reused inside the child's namespace.
  if (struct if_nameindex* adapters = if_nameindex()) {
    for (auto* a = adapters; a->if_index != 0; ++a)
      if (std::string(a->if_name) != "lo" && host_name.empty()) host_name = a->if_name;
    if_freenameindex(adapters);
  }
  if (!host_name.empty() && host_name.size() < 14) {
    const std::string setup = "ip link add name " + host_name +
                              " address 02:00:00:00:00:42 type veth peer name gmtestpeer "
                              "address 02:00:00:00:00:43 && ip link set gmtestpeer down";
    const auto mac = mac_in_own_namespace(setup.c_str());
    ASSERT_TRUE(mac);
    // Either end of the new pair is accepted. What matters is that no address of the host's
    // same-named adapter comes back.
    EXPECT_TRUE(*mac == "02-00-00-00-00-42" || *mac == "02-00-00-00-00-43") << *mac;
  }
}

TEST(Clock, LocalNowMatchesTheSystemClock) {
  const std::time_t before = std::time(nullptr);
  const platform::LocalTime now = platform::local_now();
  const std::time_t after = std::time(nullptr);
  std::tm parts{};
  parts.tm_year = now.year - 1900;
  parts.tm_mon = now.month - 1;
  parts.tm_mday = now.day;
  parts.tm_hour = now.hour;
  parts.tm_min = now.minute;
  parts.tm_sec = now.second;
  parts.tm_isdst = -1;
  // mktime turns the fields back into a time_t, and tm_isdst -1 lets the library decide on
  // daylight saving. The result must fall between the two time() reads, with one second of slack.
  const std::time_t read = std::mktime(&parts);
  EXPECT_GE(read, before - 1);  // an hour of daylight saving could shift mktime's guess
  EXPECT_LE(read, after + 1);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
}

TEST(Clock, TickCountCountsMilliseconds) {
  const std::uint64_t first = platform::tick_count_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::uint64_t second = platform::tick_count_ms();
  // The sleep lasts at least 30 ms, so the tick difference must be at least 30. A third read may
  // not go backwards.
  EXPECT_GE(second - first, 30u);
  EXPECT_GE(platform::tick_count_ms(), second);
}

TEST(Random, SameSeedSameDraws) {
  std::vector<int> first, second;
  platform::seed_random(12345);
  for (int i = 0; i < 50; ++i) first.push_back(platform::random_between(1, 7));
  platform::seed_random(12345);
  for (int i = 0; i < 50; ++i) second.push_back(platform::random_between(1, 7));
  EXPECT_EQ(first, second);
  // 12345 and 12345 + 4294967296 share their low 32 bits. Different draws prove that the whole
  // 64-bit seed is used.
  platform::seed_random(12345 + (std::uint64_t{1} << 32));  // differs above 32 bits only
  std::vector<int> third;
  for (int i = 0; i < 50; ++i) third.push_back(platform::random_between(1, 7));
  EXPECT_NE(first, third);
}

TEST(Random, DrawsEveryValueOfTheRangeAndNothingElse) {
  platform::seed_random(platform::tick_count_ms());
  std::set<int> seen;
  // With 2000 draws, the chance that any one of the 7 values never appears is about 7 ×
  // (6/7)^2000, roughly e^-306, so a missing value means a real failure.
  for (int i = 0; i < 2000; ++i) {
    const int value = platform::random_between(1, 7);
    ASSERT_GE(value, 1);
    ASSERT_LE(value, 7);
    seen.insert(value);
  }
  EXPECT_EQ(seen.size(), 7u);
  // Equal bounds give that value, and reversed bounds still stay between them.
  EXPECT_EQ(platform::random_between(5, 5), 5);
  const int swapped = platform::random_between(7, 1);
  EXPECT_GE(swapped, 1);
  EXPECT_LE(swapped, 7);
  // The widest range, where INT_MAX - INT_MIN does not fit in an int, only has to return.
  platform::random_between(INT_MIN, INT_MAX);
}

}  // namespace
