// The program's settings: an INI file the owner deploys and the program only reads.
#pragma once
#include <string>

#include "db/session.h"

namespace app {

struct Settings {
  std::string db_host;  // none given: the local server
  unsigned db_port = 3306;
  std::string db_ssl_ca;  // none: TLS when offered; a CA file: verified TLS required
  std::string login_db_user = "gmtool";
  std::string login_db_password;
  std::string register_db_user = "game";
  std::string register_db_password;
  std::string register_db_name = "gm";
  std::string version_url;    // none: no version gate
  std::string public_ip_url;  // none: no lookup, the public address is empty
  std::string author_contact;
};

// Read afresh from the settings file each time it is asked for.
Settings settings();

// Tells the log, once at start, which settings file the program reads (or that there is none and
// the defaults are in use), what in it cannot be used and what is taken instead, and whether others
// may read it. Names keys and lines, never a value but the port's.
void log_settings();

// Where the sign-in and the registration form connect: statements of the sign-in name their
// schema; the registration opens its own database.
db::ConnectParams sign_in_connection(const Settings& settings);
db::ConnectParams registration_connection(const Settings& settings);

}  // namespace app
