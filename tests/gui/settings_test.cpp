// What the log tells the owner about the settings file at start: the file read or its absence,
// each line that cannot be used and what is taken instead, a mode that lets others read it; never
// a password. What the program does with the settings does not change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app_fixture.h"
#include "platform/platform.h"

using namespace apptest;
namespace fs = std::filesystem;

namespace {

std::string log_text() {
  std::ifstream in(platform::log_path());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// In every file, so that every case shows they stay out of the log: the two passwords, a
// password written on a line of its own, and one behind a key whose name is not plain.
constexpr const char* kSecrets[] = {"pw-login-17", "pw-register-17", "pw-alone-17", "pw-odd-17"};
constexpr const char* kSecretLines =
    "login_db_password=pw-login-17\n"
    "register_db_password = pw-register-17\n"
    "pw-alone-17\n"
    "pw-odd-17 : x=y\n";

class SettingsLogTest : public AppTest {};

TEST_F(SettingsLogTest, TheLogSaysWhatTheProgramDoesWithTheFile) {
  struct Case {
    const char* label;
    std::string file;  // empty: no file at all
    mode_t mode;
    std::vector<std::string> lines;  // in this order, each after the path and " "
    unsigned port;                   // what the program then connects to
    std::string host;
  };
  const std::string defaults =
      "the defaults are in use (db_host localhost, db_port 3306, login_db_user gmtool, "
      "register_db_user game, register_db_name gm, ";
  const Case cases[] = {
      {"no file", "", 0600, {"not found; " + defaults}, 3306, "localhost"},
      {"a private file",
       std::string("[settings]\ndb_host=db.example\ndb_port=3307\n") + kSecretLines,
       0600,
       {"line 6: neither a section header, a key=value line nor a comment; ignored",
        "line 7: a key is not a setting of the program; ignored"},
       3307,
       "db.example"},
      {"readable by the group and everyone",
       std::string("[settings]\ndb_port=3307\n") + kSecretLines,
       0644,
       {"has mode 0644: others may read the database passwords in it; make it 0600"},
       3307,
       "localhost"},
      {"a section header without its ]",
       std::string("[settings\ndb_host=db.example\ndb_port=3307\n") + kSecretLines,
       0600,
       {"line 1: the section header \"[settings\" does not parse (no closing \"]\"); the line is "
        "ignored",
        "has no [settings] section; " + defaults},
       3306,
       "localhost"},
      {"a port that is not a number",
       std::string("[settings]\n") + kSecretLines + "db_port=notanumber\n",
       0600,
       {"line 6: db_port \"notanumber\" is not a port (1 to 65535); 3306 taken instead"},
       3306,
       "localhost"},
      {"a port beyond 65535", "[settings]\ndb_port=70000\n", 0600,
       {"line 2: db_port \"70000\" is not a port (1 to 65535); 3306 taken instead"}, 3306,
       "localhost"},
      {"a port with more after its digits", "[settings]\ndb_port=3307/tcp\n", 0600,
       {"line 2: db_port \"3307/tcp\" is read as 3307"}, 3307, "localhost"},
      {"a key given twice and one misspelt",
       "[settings]\nDB_Port=3308\ndb_prot=3309\ndb_port=3310\n", 0600,
       {"line 3: db_prot is not a setting of the program; ignored",
        "line 4: db_port again; the value on line 2 is used"},
       3308, "localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = platform::settings_path();
    fs::remove(path);
    fs::remove(platform::log_path());
    if (!c.file.empty()) {
      ASSERT_TRUE(platform::ensure_private_dir(platform::config_dir()));
      std::ofstream(path) << c.file;
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    }
    app::log_settings();
    const std::string log = log_text();
    std::size_t at = 0;
    if (!c.file.empty()) {
      at = log.find("settings: read " + path + "\n");
      ASSERT_NE(at, std::string::npos) << log;
    }
    for (const std::string& line : c.lines) {
      at = log.find("settings: " + path + " " + line, at);
      ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
    }
    for (const char* secret : kSecrets) EXPECT_EQ(log.find(secret), std::string::npos) << log;
    if (c.mode == 0600) {
      EXPECT_EQ(log.find("has mode"), std::string::npos) << log;
    }
    const app::Settings read = app::settings();
    EXPECT_EQ(read.db_port, c.port);
    EXPECT_EQ(read.db_host, c.host);
  }
}

TEST_F(SettingsLogTest, AFileThatCannotBeReadIsNamedWithTheReason) {
  const std::string path = platform::settings_path();
  ASSERT_TRUE(platform::ensure_private_dir(platform::config_dir()));
  fs::create_directory(path);
  app::log_settings();
  fs::remove(path);
  fs::create_symlink(path, path);  // a link to itself: the open fails with ELOOP
  app::log_settings();
  const std::string log = log_text();
  EXPECT_NE(log.find("settings: " + path + " is not a regular file; the defaults are in use"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("settings: " + path +
                     " cannot be read (Too many levels of symbolic links); the defaults are in use"),
            std::string::npos)
      << log;
}

}  // namespace
