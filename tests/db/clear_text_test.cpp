// A fake server on 127.0.0.1 that speaks the start of the MySQL protocol without offering TLS and
// then asks for the password as it stands. A session gives it nothing of the password; a client
// without our settings, run against the same fake server, shows that the fake would have seen it.
#include <arpa/inet.h>
#include <errmsg.h>
#include <gtest/gtest.h>
#include <mysql.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "db/session.h"

namespace {

using namespace std::string_literals;

const std::string kUser = "probe_user";
const std::string kPassword = "Clear-Text-Probe-7f3a9c";

struct Script {
  const char* label;
  std::string greeting_plugin;  // the plugin the greeting names
  std::string switch_to;        // empty: no switch request
  std::string switch_data;      // what the switch request hands the plugin
};

std::string packet(unsigned char sequence, const std::string& payload) {
  std::string out;
  out += static_cast<char>(payload.size() & 0xFF);
  out += static_cast<char>((payload.size() >> 8) & 0xFF);
  out += static_cast<char>((payload.size() >> 16) & 0xFF);
  out += static_cast<char>(sequence);
  return out + payload;
}

// A MySQL 5.7-style greeting: protocol 10, no TLS offered, plugin authentication.
std::string greeting(const std::string& plugin) {
  std::string g;
  g += '\x0a';
  g += "5.7.99-fake"s + '\0';
  g += "\x01\x00\x00\x00"s;  // connection id
  g += "abcdefgh"s;          // first part of the scramble
  g += '\0';
  // LONG_PASSWORD, LONG_FLAG, CONNECT_WITH_DB, PROTOCOL_41, TRANSACTIONS, SECURE_CONNECTION;
  // then MULTI_RESULTS and PLUGIN_AUTH. CLIENT_SSL (0x0800) is not offered.
  g += "\x0d\xa2"s;
  g += '\x08';       // latin1
  g += "\x02\x00"s;  // autocommit
  g += "\x0a\x00"s;
  g += '\x15';  // 21 bytes of scramble
  g += std::string(10, '\0');
  g += "ijklmnopqrst"s + '\0';
  g += plugin + '\0';
  return packet(0, g);
}

std::string error_packet(unsigned char sequence) {
  return packet(sequence, "\xff\x15\x04#28000Access denied"s);
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// One connection: the greeting, then a switch request after the client's first packet, then an
// error after any further packet. Everything the client sends is kept.
class FakeServer {
 public:
  explicit FakeServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeServer() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  unsigned port() const { return static_cast<unsigned>(port_); }
  // What the client sent; waits for the connection to end.
  const std::string& received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  void serve() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    send_all(client, greeting(script_.greeting_plugin));
    std::string pending;
    int packets = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 200) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;  // the client hung up
      received_.append(buffer, static_cast<std::size_t>(n));
      pending.append(buffer, static_cast<std::size_t>(n));
      // Answer each whole packet.
      while (pending.size() >= 4) {
        const std::size_t size = static_cast<unsigned char>(pending[0]) |
                                 static_cast<unsigned char>(pending[1]) << 8 |
                                 static_cast<unsigned char>(pending[2]) << 16;
        if (pending.size() < 4 + size) break;
        const auto sequence = static_cast<unsigned char>(pending[3]);
        pending.erase(0, 4 + size);
        ++packets;
        if (packets == 1 && !script_.switch_to.empty()) {
          send_all(client,
                   packet(sequence + 1, "\xfe"s + script_.switch_to + '\0' + script_.switch_data));
        } else {
          send_all(client, error_packet(sequence + 1));
        }
      }
    }
    ::close(client);
  }

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string received_;
};

// Whether any eight bytes in a row of the password reached the server.
bool holds_password(const std::string& bytes) {
  for (std::size_t i = 0; i + 8 <= kPassword.size(); ++i)
    if (bytes.find(kPassword.substr(i, 8)) != std::string::npos) return true;
  return false;
}

const Script kScripts[] = {
    {"switch to the clear-text plugin", "mysql_native_password", "mysql_clear_password",
     "abcdefghijklmnopqrst"s + '\0'},
    {"the clear-text plugin named in the greeting", "mysql_clear_password", "", ""},
    {"switch to the dialog plugin with a password question", "mysql_native_password", "dialog",
     "\x05Password: "s},
};

TEST(ClearTextPassword, AFakeServerThatAsksForItGetsNothingOfThePassword) {
  for (const Script& script : kScripts) {
    SCOPED_TRACE(script.label);
    {
      // The fake really asks: a client left at the library's defaults hands the password over.
      FakeServer fake(script);
      MYSQL* mysql = mysql_init(nullptr);
      ASSERT_NE(mysql, nullptr);
      const unsigned int timeout = 5;
      mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
      mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
      EXPECT_EQ(mysql_real_connect(mysql, "127.0.0.1", kUser.c_str(), kPassword.c_str(), nullptr,
                                   fake.port(), nullptr, 0),
                nullptr);
      mysql_close(mysql);
      EXPECT_TRUE(holds_password(fake.received())) << "the fake server did not get the password";
    }
    {
      FakeServer fake(script);
      db::ConnectParams params;
      params.host = "127.0.0.1";
      params.port = fake.port();
      params.user = kUser;
      params.password = kPassword;
      db::Error error;
      EXPECT_EQ(db::Session::connect(params, &error), nullptr);
      EXPECT_EQ(error.code, static_cast<unsigned>(CR_PLUGIN_NOT_ALLOWED)) << error.message;
      const std::string& seen = fake.received();
      EXPECT_FALSE(holds_password(seen));
    }
  }
}

// With a CA named, a server that offers no TLS is refused before any credential is sent.
TEST(ClearTextPassword, ARequiredTlsConnectionSendsNothingToAServerWithoutTls) {
  FakeServer fake(kScripts[0]);
  db::ConnectParams params;
  params.host = "127.0.0.1";
  params.port = fake.port();
  params.user = kUser;
  params.password = kPassword;
  params.ssl_ca = GMTOOL_SOURCE_DIR "/tests/db/clear_text_test.cpp";  // never read: no TLS offered
  db::Error error;
  EXPECT_EQ(db::Session::connect(params, &error), nullptr);
  EXPECT_EQ(error.code, static_cast<unsigned>(CR_SSL_CONNECTION_ERROR)) << error.message;
  const std::string& seen = fake.received();
  EXPECT_FALSE(holds_password(seen));
  EXPECT_EQ(seen.find(kUser), std::string::npos) << "not even the account name";
}

}  // namespace
