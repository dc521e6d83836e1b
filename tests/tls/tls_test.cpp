// TLS against two throwaway servers of this suite's own, started by scripts/db: one with a
// self-made certificate (GMTOOL_DB_TLS=1) and one without. The server itself says whether a
// session is encrypted. One process runs every case, so the two servers start once.
#include <errmsg.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "db/session.h"

namespace {

// Wraps the text in single quotes for the shell that std::system runs, turning each embedded quote
// into '\'' (close, escaped quote, reopen). For example, it's becomes 'it'\''s', so a path with
// blanks or quotes reaches the script as one word.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// True only when std::system could start the shell and the command exited normally with status 0.
// A result of -1 means no child was started, and a command killed by a signal fails WIFEXITED.
bool run(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One server in a temporary directory, with the accounts and schemas that scripts/db gives it.
class Server {
 public:
  // Makes a fresh directory, has scripts/db start a server in it, then loads DIR/env. It succeeds
  // only when the script exits 0 and the env file gives a non-empty port. For the plain server
  // GMTOOL_DB_TLS is set to empty rather than left out, so a value inherited from the test's own
  // environment does not reach the script.
  bool start(bool tls) {
    char tmpl[] = "/tmp/gmtool-tls-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
    // literal.
    if (mkdtemp(tmpl) == nullptr) return false;
    dir_ = tmpl;
    const std::string command = std::string(tls ? "GMTOOL_DB_TLS=1 " : "GMTOOL_DB_TLS= ") +
                                shell_quote(GMTOOL_SOURCE_DIR "/scripts/db") + " start " +
                                shell_quote(dir_) + " >/dev/null";
    if (!run(command)) return false;
    // DIR/env: "export NAME=value" lines.
    std::ifstream in(dir_ + "/env");
    std::string line;
    while (std::getline(in, line)) {
      const std::string prefix = "export ";
      const auto eq = line.find('=');
      // Skips lines that lack the "export " prefix or an "=". The name runs from the prefix to the
      // first "=", and the value is everything after it, taken as written. So "export
      // GMTOOL_TEST_DB_PORT=3307" maps GMTOOL_TEST_DB_PORT to "3307".
      if (line.rfind(prefix, 0) != 0 || eq == std::string::npos) continue;
      env_[line.substr(prefix.size(), eq - prefix.size())] = line.substr(eq + 1);
    }
    // operator[] inserts an empty entry for an absent port, so a missing port and an empty port
    // both fail the start.
    return !env_["GMTOOL_TEST_DB_PORT"].empty();
  }
  // A Server that never got a directory does nothing, and clearing dir_ makes a second stop a
  // no-op. The results of the script and of rm are ignored.
  void stop() {
    if (dir_.empty()) return;
    run(shell_quote(GMTOOL_SOURCE_DIR "/scripts/db") + " stop " + shell_quote(dir_) +
        " >/dev/null");
    run("rm -rf " + shell_quote(dir_));
    dir_.clear();
  }
  const std::string& dir() const { return dir_; }
  std::string ssl_ca() const { return value("GMTOOL_TEST_DB_SSL_CA"); }

  // The console's sign-in account, or its registration account with its default database.
  db::ConnectParams params(bool registration = false) const {
    db::ConnectParams p;
    p.host = value("GMTOOL_TEST_DB_HOST");
    // std::stoul throws on an empty or non-numeric port; start() has already required the port to
    // be non-empty.
    p.port = static_cast<unsigned>(std::stoul(value("GMTOOL_TEST_DB_PORT")));
    p.user = value(registration ? "GMTOOL_TEST_DB_REGISTER_USER" : "GMTOOL_TEST_DB_LOGIN_USER");
    p.password =
        value(registration ? "GMTOOL_TEST_DB_REGISTER_PASSWORD" : "GMTOOL_TEST_DB_LOGIN_PASSWORD");
    if (registration) p.database = "gm";
    return p;
  }

 private:
  // Uses find rather than operator[], so this const lookup inserts nothing and gives an empty
  // string for a name the env file did not set.
  std::string value(const char* name) const {
    const auto it = env_.find(name);
    return it == env_.end() ? std::string() : it->second;
  }
  std::string dir_;
  std::map<std::string, std::string> env_;
};

// Both servers are globals so that the environment below starts them once for the whole process
// and every test shares them.
Server with_tls;
Server without_tls;
std::string other_ca;  // a CA that signed neither server's certificate

class Servers : public ::testing::Environment {
 public:
  // without_tls must start before other_ca is made, because the extra CA and its key are written
  // into that server's directory and are removed with it at TearDown.
  void SetUp() override {
    ASSERT_TRUE(with_tls.start(true)) << "scripts/db start with GMTOOL_DB_TLS=1 failed";
    ASSERT_TRUE(without_tls.start(false)) << "scripts/db start failed";
    ASSERT_FALSE(with_tls.ssl_ca().empty());
    ASSERT_TRUE(without_tls.ssl_ca().empty());
    other_ca = without_tls.dir() + "/other-ca.pem";
    // Creates a self-signed P-256 certificate valid for two days, with an unencrypted key. It
    // signed neither server's certificate, so naming it as the CA must fail verification.
    ASSERT_TRUE(
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-days 2 -subj /CN=other -keyout " +
            shell_quote(without_tls.dir() + "/other-ca-key.pem") + " -out " +
            shell_quote(other_ca) + " 2>/dev/null"));
  }
  void TearDown() override {
    with_tls.stop();
    without_tls.stop();
  }
};

// Registered at namespace scope, before main runs. gtest owns the Servers object and calls SetUp
// before the first test and TearDown after the last.
const auto* const servers = ::testing::AddGlobalTestEnvironment(new Servers);

// The cipher as the server sees it on this session; empty on a connection in the clear.
std::string server_cipher(db::Session& session) {
  // If read leaves the string untouched, the sentinel survives. The tests check for it separately,
  // so a status that was never read is not taken for an empty cipher, which means the clear.
  std::string cipher = "<unread>";
  session.query("SHOW SESSION STATUS LIKE 'Ssl_cipher'").read("Value", cipher);
  return cipher;
}

// Without ssl_ca, both accounts must connect to both servers, and encryption must follow the
// server: a cipher on the TLS server, none on the plain one.
TEST(Tls, EncryptedWheneverTheServerOffersItAndInTheClearOtherwise) {
  struct Case {
    const char* label;
    const Server& server;
    bool registration;
    bool encrypted;
  };
  const Case cases[] = {
      {"sign-in account, server with TLS", with_tls, false, true},
      {"registration account, server with TLS", with_tls, true, true},
      {"sign-in account, server without TLS", without_tls, false, false},
      {"registration account, server without TLS", without_tls, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    db::Error error;
    auto session = db::Session::connect(c.server.params(c.registration), &error);
    ASSERT_NE(session, nullptr) << error.message;
    const std::string cipher = server_cipher(*session);
    EXPECT_NE(cipher, "<unread>");
    EXPECT_EQ(!cipher.empty(), c.encrypted) << cipher;
  }
}

// Naming a CA must never fall back to the clear. Only the CA that signed the certificate lets the
// session through; a foreign CA, a missing CA file and a server without TLS are each refused with
// CR_SSL_CONNECTION_ERROR.
TEST(Tls, ANamedCaRequiresAVerifiedConnection) {
  struct Case {
    const char* label;
    const Server& server;
    std::string ca;
    unsigned refused;  // 0: connects, encrypted
  };
  const Case cases[] = {
      {"the CA that signed the server's certificate", with_tls, with_tls.ssl_ca(), 0},
      {"a CA that did not sign it", with_tls, other_ca, CR_SSL_CONNECTION_ERROR},
      {"a CA file that does not exist", with_tls, with_tls.dir() + "/missing.pem",
       CR_SSL_CONNECTION_ERROR},
      {"a server that offers no TLS", without_tls, with_tls.ssl_ca(), CR_SSL_CONNECTION_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case is tried with both accounts, since only the registration account also names a
    // default database.
    for (bool registration : {false, true}) {
      db::ConnectParams params = c.server.params(registration);
      params.ssl_ca = c.ca;
      db::Error error;
      auto session = db::Session::connect(params, &error);
      if (c.refused == 0) {
        ASSERT_NE(session, nullptr) << error.message;
        EXPECT_FALSE(server_cipher(*session).empty());
      } else {
        EXPECT_EQ(session, nullptr);
        EXPECT_EQ(error.code, c.refused) << error.message;
      }
    }
  }
}

// A session over TLS sees a connection the server dropped and opens it again, encrypted again.
TEST(Tls, ADroppedEncryptedConnectionIsOpenedAgainEncrypted) {
  // The CA is named, so the reopened connection must pass the same verification as the first one.
  db::ConnectParams params = with_tls.params();
  params.ssl_ca = with_tls.ssl_ca();
  auto session = db::Session::connect(params);
  ASSERT_NE(session, nullptr);
  EXPECT_FALSE(session->dropped()) << "nothing the TLS layer sent after the handshake is pending";
  // Restarting the server ends the session's connection underneath it. The session must then
  // notice the drop by itself, reopen, and again reach an encrypted state with a non-empty cipher.
  ASSERT_TRUE(run(shell_quote(GMTOOL_SOURCE_DIR "/scripts/db") + " restart " +
                  shell_quote(with_tls.dir()) + " >/dev/null"));
  EXPECT_TRUE(session->dropped());
  EXPECT_TRUE(session->reopen_if_dropped());
  EXPECT_FALSE(server_cipher(*session).empty());
}

}  // namespace
