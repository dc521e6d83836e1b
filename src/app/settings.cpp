#include "app/settings.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "app/failures.h"
#include "platform/platform.h"
#include "text/numbers.h"

namespace app {

namespace {

constexpr const char* kSection = "settings";

// A key's note: what in its value cannot be used, and what is taken instead.
struct Note {
  std::string key;
  std::string text;
};

// The settings that are texts, as the file names them.
constexpr std::pair<const char*, std::string Settings::*> kTexts[] = {
    {"db_host", &Settings::db_host},
    {"db_ssl_ca", &Settings::db_ssl_ca},
    {"login_db_user", &Settings::login_db_user},
    {"login_db_password", &Settings::login_db_password},
    {"register_db_user", &Settings::register_db_user},
    {"register_db_password", &Settings::register_db_password},
    {"register_db_name", &Settings::register_db_name},
    {"version_url", &Settings::version_url},
    {"public_ip_url", &Settings::public_ip_url},
    {"author_contact", &Settings::author_contact}};
constexpr const char* kPort = "db_port";

bool is_setting(std::string_view lower_key) {
  return lower_key == kPort || std::any_of(std::begin(kTexts), std::end(kTexts),
                                           [&](const auto& t) { return lower_key == t.first; });
}

// The settings as the program uses them, from the section as read. |notes| (when given) gets a
// line for each value that is not used as it stands; settings() and log_settings() share this, so
// the log says what the program does.
Settings from_section(const platform::IniSection& section, std::vector<Note>* notes) {
  Settings s;
  // An empty value leaves the default.
  for (const auto& [key, member] : kTexts)
    if (std::string value = section.get(key); !value.empty()) s.*member = std::move(value);
  if (s.db_host.empty()) s.db_host = "localhost";
  if (const std::string port = section.get(kPort); !port.empty()) {
    const int number = text::leading_int(port);
    // The port is no secret: the owner sees what was read. A long one is cut.
    const std::string shown = "\"" + port.substr(0, 16) + (port.size() > 16 ? "...\"" : "\"");
    if (number > 0 && number <= 65535) {
      s.db_port = static_cast<unsigned>(number);
      if (port != std::to_string(number) && notes)
        notes->push_back({kPort, shown + " is read as " + std::to_string(number)});
    } else if (notes) {
      notes->push_back({kPort, shown + " is not a port (1 to 65535); " + std::to_string(s.db_port) +
                                   " taken instead"});
    }
  }
  return s;
}

std::string lower(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// A name as the owner wrote it, when it is plainly a name; anything else could be a value typed
// in the wrong place, and is not repeated.
bool plain_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-' || c == '.' || c == '[' || c == ' '))
      return false;
  return true;
}

std::string defaults_text() {
  const Settings d = from_section(platform::IniSection{}, nullptr);
  return "the defaults are in use (db_host " + d.db_host + ", db_port " +
         std::to_string(d.db_port) + ", login_db_user " + d.login_db_user + ", register_db_user " +
         d.register_db_user + ", register_db_name " + d.register_db_name +
         ", empty passwords, no certificate check, no version check, no address lookup)";
}

std::string octal(unsigned mode) {
  std::string digits;
  for (int shift = 9; shift >= 0; shift -= 3)
    digits += static_cast<char>('0' + ((mode >> shift) & 7));
  return digits;
}

}  // namespace

Settings settings() {
  // One read of the file for all the keys.
  return from_section(platform::ini_read_section(platform::settings_path(), kSection), nullptr);
}

void log_settings() {
  const std::string path = platform::settings_path();
  platform::IniReport report;
  const platform::IniSection section = platform::ini_read_section(path, kSection, &report);
  auto log = [](const std::string& text) { log_line("settings: " + text); };
  switch (report.file) {
    case platform::IniReport::File::missing:
      log(path + " not found; " + defaults_text());
      return;
    case platform::IniReport::File::unreadable:
      log(path + " cannot be read (" + std::strerror(report.error) + "); " + defaults_text());
      return;
    case platform::IniReport::File::not_a_file:
      log(path + " is not a regular file; " + defaults_text());
      return;
    case platform::IniReport::File::read:
      break;
  }
  log("read " + path);
  if (report.others_may_read)
    log(path + " has mode " + octal(report.mode) +
        ": others may read the database passwords in it; make it 0600 (chmod 600)");
  // What is wrong on a line, in the order of the file.
  std::vector<std::pair<std::size_t, std::string>> lines;
  for (const auto& [line, header] : report.broken_headers)
    lines.emplace_back(line, "the section header " +
                                 (plain_name(header) ? "\"" + header + "\" " : std::string()) +
                                 "does not parse (no closing \"]\"); the line is ignored");
  for (std::size_t line : report.stray_lines)
    lines.emplace_back(line, "neither a section header, a key=value line nor a comment; ignored");
  std::vector<Note> notes;
  if (report.section_found) from_section(section, &notes);
  std::vector<std::pair<std::string, std::size_t>> first;  // each key's first line: the one used
  for (const auto& [name, line] : report.keys) {
    const std::string key = lower(name);
    const std::string shown = plain_name(name) ? name : "a key";
    const auto earlier = std::find_if(first.begin(), first.end(),
                                      [&](const auto& seen) { return seen.first == key; });
    if (earlier != first.end()) {
      lines.emplace_back(line, shown + " again; the value on line " +
                                   std::to_string(earlier->second) + " is used");
      continue;
    }
    first.emplace_back(key, line);
    if (!is_setting(key)) {
      lines.emplace_back(line, shown + " is not a setting of the program; ignored");
      continue;
    }
    for (const Note& note : notes)
      if (note.key == key) lines.emplace_back(line, key + " " + note.text);
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, text] : lines) log(path + " line " + std::to_string(line) + ": " + text);
  if (!report.section_found) log(path + " has no [" + kSection + "] section; " + defaults_text());
}

namespace {
db::ConnectParams server_of(const Settings& settings, const std::string& user,
                            const std::string& password) {
  db::ConnectParams params;
  params.host = settings.db_host;
  params.port = settings.db_port;
  params.user = user;
  params.password = password;
  params.ssl_ca = settings.db_ssl_ca;
  return params;
}
}  // namespace

db::ConnectParams sign_in_connection(const Settings& settings) {
  return server_of(settings, settings.login_db_user, settings.login_db_password);
}

db::ConnectParams registration_connection(const Settings& settings) {
  db::ConnectParams params =
      server_of(settings, settings.register_db_user, settings.register_db_password);
  params.database = settings.register_db_name;
  return params;
}

}  // namespace app
