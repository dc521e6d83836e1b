#include "app/settings.h"

#include "platform/platform.h"
#include "text/numbers.h"

namespace app {

Settings settings() {
  // One read of the file for all the keys.
  const platform::IniSection section =
      platform::ini_read_section(platform::settings_path(), "settings");
  auto get = [&](const char* key, std::string& target) {
    std::string value = section.get(key);
    if (!value.empty()) target = std::move(value);
  };
  Settings s;
  get("db_host", s.db_host);
  std::string port;
  get("db_port", port);
  const int number = text::leading_int(port);
  if (number > 0 && number <= 65535) s.db_port = static_cast<unsigned>(number);
  get("db_ssl_ca", s.db_ssl_ca);
  get("login_db_user", s.login_db_user);
  get("login_db_password", s.login_db_password);
  get("register_db_user", s.register_db_user);
  get("register_db_password", s.register_db_password);
  get("register_db_name", s.register_db_name);
  get("version_url", s.version_url);
  get("public_ip_url", s.public_ip_url);
  get("author_contact", s.author_contact);
  if (s.db_host.empty()) s.db_host = "localhost";
  return s;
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
