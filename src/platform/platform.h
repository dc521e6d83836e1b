// The calls the console makes of the machine it runs on. Each has a Linux implementation here;
// a Windows one belongs beside it without touching a handler.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// ---- where the files live: $XDG_CONFIG_HOME/gmtool or ~/.config/gmtool
std::string config_dir();        // created (0700) on demand by the writers
std::string settings_path();     // the program settings, settings.ini, section "settings"
std::string credentials_path();  // the remembered credentials, gmtool.ini, section "gmtool"
std::string key_path();          // the data-protection key, protect.key (0600)
// Creates a missing directory and its missing parents with mode 0700; true when it exists after.
bool ensure_private_dir(const std::string& dir);

// ---- the log of failures: $XDG_STATE_HOME/gmtool/gmtool.log or ~/.local/state/gmtool/gmtool.log
std::string state_dir();
std::string log_path();
// Appends one line (mode 0600). Past kLogLimit bytes the file moves to gmtool.log.1 and a new one
// starts, so the two never hold more than twice that. A log that cannot be written is skipped.
constexpr long kLogLimit = 1 << 20;
void append_log(std::string_view line);

// ---- HTTP/1.0 GET: the body whatever the status, up to its first zero byte; empty on failure.
// Short time-outs keep a dead service from freezing the window for long.
std::string http_get(const std::string& url);

// ---- the MAC address of the first adapter that has one (loopback excluded), as six upper-case
// pairs joined by "-"; empty when there is none.
std::string first_mac_address();

// ---- INI files in the Windows profile format. A missing file, section or key reads as the empty
// text; at most 10,239 bytes of a value are read. A write keeps every other section and key and
// replaces the file atomically; it returns false when the file cannot be written.
constexpr std::size_t kIniValueMax = 10239;
std::string ini_read(const std::string& path, std::string_view section, std::string_view key);
// Every key of one section from one read of the file, for a reader of many keys.
class IniSection {
 public:
  std::string get(std::string_view key) const;  // as ini_read: the first of a name wins

 private:
  friend struct IniSectionReader;
  std::vector<std::pair<std::string, std::string>> entries_;
};
// What a read of one section met besides the values, for a reader that tells the owner what in the
// file it could not use. Lines count from 1. Nothing here holds a value.
struct IniReport {
  enum class File { read, missing, unreadable, not_a_file };
  File file = File::missing;
  int error = 0;                 // unreadable: the errno of the read
  unsigned mode = 0;             // read: the file's permission bits
  bool others_may_read = false;  // read: its group or everyone may read it
  bool section_found = false;
  // Lines that open with "[" and have neither "]" nor "=" (no key either), trimmed and cut at
  // 80 bytes: ignored, as the profile format does.
  std::vector<std::pair<std::size_t, std::string>> broken_headers;
  // Lines that are no section header, key, comment or blank (a key without a name among them).
  std::vector<std::size_t> stray_lines;
  // The section's keys in the order of the file, with their lines; a name may come twice.
  std::vector<std::pair<std::string, std::size_t>> keys;
};
IniSection ini_read_section(const std::string& path, std::string_view section,
                            IniReport* report = nullptr);
bool ini_write(const std::string& path, std::string_view section, std::string_view key,
               std::string_view value);

// ---- data protection for the current user (a secretbox under a per-user key file).
std::optional<std::string> protect(std::string_view plain);
std::optional<std::string> unprotect(std::string_view sealed);
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

// ---- clock
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime local_now();
std::string local_time_text();  // local_now() in the console's time form (2019-5-9 8:3:7)
std::uint64_t tick_count_ms();

// ---- random generator (seeded from the tick count)
void seed_random(std::uint64_t seed);
int random_between(int low, int high);  // both included

}  // namespace platform
