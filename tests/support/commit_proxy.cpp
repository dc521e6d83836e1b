/*
 * Relays TCP between the client under test and the test database, with one accepting thread and
 * one thread per connection. Each link clears one capability bit in the server's first packet,
 * then relays server bytes as read while cutting the client's stream into whole packets, so each
 * is seen before it leaves. The first COMMIT any link sends after at_next_commit takes the armed
 * action, which ends that link and sets done_.
 */
#include "commit_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "test_db.h"

namespace testdb {

namespace {

// The client asks for TLS only when the server's greeting offers it (capability CLIENT_SSL).
constexpr unsigned char kClientSslHighByte = 0x08;  // 0x0800 in the low two capability bytes

// Loops over partial sends; MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE, and any
// error or zero write returns false.
bool send_all(int fd, const char* at, std::size_t left) {
  while (left > 0) {
    const ssize_t n = ::send(fd, at, left, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Length of the first whole protocol packet in |bytes| (header included), or 0 while incomplete.
std::size_t whole_packet(const std::string& bytes) {
  if (bytes.size() < 4) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // The length is the first three header bytes, least significant first; the fourth header byte is
  // not read. Example: 05 00 00 01 followed by at least five more bytes gives 9.
  const std::size_t length = b[0] | (b[1] << 8) | (b[2] << 16);
  return bytes.size() >= 4 + length ? 4 + length : 0;
}

// The greeting without the offer of TLS: protocol version, server version (NUL-ended), thread id
// (4), scramble (8), filler (1), then the low capability bytes.
void take_out_tls(std::string& greeting) {
  const std::size_t version_end = greeting.find('\0', 5);
  // Searching from 5 skips the four header bytes and the protocol version byte. Example: a NUL at
  // index 8 gives 8 + 1 + 4 + 8 + 1 = 22, so bit 0x08 of byte 23 is cleared.
  const std::size_t capabilities = version_end + 1 + 4 + 8 + 1;
  if (version_end == std::string::npos || capabilities + 2 > greeting.size()) return;
  greeting[capabilities + 1] = static_cast<char>(
      static_cast<unsigned char>(greeting[capabilities + 1]) & ~kClientSslHighByte);
}

// Waits up to |ms| for one whole packet from |fd|; false when none came.
bool read_answer(int fd, int ms) {
  std::string bytes;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buffer[4096];
  // The remaining time is recomputed on each pass, so every poll shares one deadline; the answer's
  // bytes are read and discarded.
  while (whole_packet(bytes) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

int connect_to(const std::string& host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

CommitProxy::CommitProxy()
    : host_(testdb::login_params().host),
      target_port_(static_cast<int>(testdb::login_params().port)) {
  // The zeroed address leaves port 0, so bind picks a free loopback port, which getsockname reads
  // into port_ before the acceptor starts.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0)
    throw std::runtime_error("commit proxy: cannot listen on 127.0.0.1");
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

CommitProxy::~CommitProxy() {
  stopping_ = true;
  // Joined first because the acceptor appends to links_ without a lock, so links_ may only be
  // walked once it has stopped.
  acceptor_.join();
  ::close(listener_);
  for (std::thread& link : links_) link.join();
}

db::ConnectParams CommitProxy::login_params() const {
  db::ConnectParams params = testdb::login_params();
  params.host = "127.0.0.1";
  params.port = static_cast<unsigned>(port_);
  return params;
}

void CommitProxy::at_next_commit(AtCommit what, bool refuse_after, int late_ms) {
  std::lock_guard lock(mutex_);
  armed_ = what;
  refuse_after_ = refuse_after;
  late_ms_ = late_ms;
  done_ = false;
}

void CommitProxy::accept_loop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // While refuse_ is set the accepted client is closed at once, as is any client whose upstream
    // connect fails.
    const int server = refuse_ ? -1 : connect_to(host_, target_port_);
    if (server < 0) {
      ::close(client);
      continue;
    }
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    links_.emplace_back([this, client, server] { serve(client, server); });
  }
}

void CommitProxy::serve(int client, int server) {
  bool greeted = false;
  std::string from_server, from_client;
  char buffer[65536];
  bool client_open = true, server_open = true;
  while (!stopping_ && client_open && server_open) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(p, 2, 50) <= 0) continue;
    if (p[1].revents) {
      const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      if (greeted) {
        client_open = send_all(client, buffer, static_cast<std::size_t>(n));
      } else {
        from_server.append(buffer, static_cast<std::size_t>(n));
        // Bytes after the greeting that came in the same read follow it unchanged; later server
        // bytes are relayed as read.
        if (const std::size_t whole = whole_packet(from_server)) {
          std::string greeting = from_server.substr(0, whole);
          take_out_tls(greeting);
          greeting += from_server.substr(whole);
          greeted = true;
          client_open = send_all(client, greeting.data(), greeting.size());
        }
      }
    }
    if (p[0].revents) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      from_client.append(buffer, static_cast<std::size_t>(n));
      // Whole packets pass one by one, so that a COMMIT is met before anything of it is sent.
      while (const std::size_t whole = whole_packet(from_client)) {
        const std::string packet = from_client.substr(0, whole);
        from_client.erase(0, whole);
        AtCommit what = AtCommit::Forward;
        int late_ms = 0;
        // Matches only a payload that is exactly the byte 0x03 followed by COMMIT; lower case or
        // extra text passes as Forward.
        if (packet.compare(4, std::string::npos,
                           "\x03"
                           "COMMIT") == 0) {
          std::lock_guard lock(mutex_);
          what = armed_;
          late_ms = late_ms_;
          // Disarming under the same lock makes the armed action fire once across all connections.
          armed_ = AtCommit::Forward;
          if (what != AtCommit::Forward && refuse_after_) refuse_ = true;
        }
        switch (what) {
          case AtCommit::Forward:
            server_open = send_all(server, packet.data(), packet.size());
            // Moves on to the next buffered packet; the breaks below instead end the link.
            continue;
          case AtCommit::DropAnswer:
            if (send_all(server, packet.data(), packet.size())) read_answer(server, 10000);
            break;
          case AtCommit::CutBefore:
            break;
          case AtCommit::Late:
            ::close(client);
            client = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
            if (send_all(server, packet.data(), packet.size())) read_answer(server, 10000);
            break;
        }
        // Every action but Forward ends the link; done_ is set after any awaited answer has
        // arrived or timed out, and client bytes still buffered are dropped.
        client_open = server_open = false;
        done_ = true;
        break;
      }
    }
  }
  if (client >= 0) ::close(client);
  ::close(server);
}

}  // namespace testdb
