/*
 * Serves canned HTTP/1.0 answers on a loopback ephemeral port from one thread that accepts and
 * answers one client at a time. Answers, the delay and the request log are guarded by mutex_. run
 * and serve poll a pipe beside their sockets; the destructor sets stopping_ and writes to that
 * pipe, so accepting, reading and delaying all end promptly before the thread is joined.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A client that connects and sends nothing must not keep the server from stopping.
constexpr int kReadTimeoutMs = 2000;
// A head that reaches this size without a blank line is dropped unanswered; the check runs before
// each read, so up to one more 4096-byte chunk may be taken.
constexpr std::size_t kHeadMax = 64 * 1024;

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::abort();
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Any unlisted status gets this word, so 418 is sent as "418 Status".
    default: return "Status";
  }
}

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // the client has gone: nothing more to do
    sent += static_cast<std::size_t>(put);
  }
}

}  // namespace

TestHttpServer::TestHttpServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) fail("TestHttpServer socket");
  const int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    fail("TestHttpServer bind");
  if (listen(listener_, 16) != 0) fail("TestHttpServer listen");
  socklen_t length = sizeof address;
  if (getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    fail("TestHttpServer getsockname");
  port_ = ntohs(address.sin_port);
  // One byte from the destructor makes this pipe's read end readable for good, since nothing reads
  // it, so every later poll in run and serve wakes.
  if (pipe2(wake_, O_CLOEXEC) != 0) fail("TestHttpServer pipe");
  thread_ = std::thread([this] { run(); });
}

TestHttpServer::~TestHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes a delayed answer waiting in wait_stopping, which then returns without sending.
  stopping_changed_.notify_all();
  const char byte = 0;
  while (write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

int TestHttpServer::port() const { return port_; }

std::string TestHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::set(const std::string& path, int status, std::string body) {
  std::lock_guard lock(mutex_);
  // A later call for the same path replaces the earlier answer; paths match the request target
  // exactly, query string included.
  answers_[path] = Answer{status, std::move(body)};
}

void TestHttpServer::set_delay_ms(int milliseconds) {
  std::lock_guard lock(mutex_);
  delay_ms_ = milliseconds;
}

std::vector<std::string> TestHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool TestHttpServer::wait_stopping(int milliseconds) {
  std::unique_lock lock(mutex_);
  // True once stopping_ is set within the wait, false when the time runs out.
  return stopping_changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                    [this] { return stopping_; });
}

void TestHttpServer::run() {
  for (;;) {
    pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) == 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    serve(client);
    close(client);
  }
}

void TestHttpServer::serve(int client) {
  std::string head;
  std::size_t end = std::string::npos;
  while (end == std::string::npos && head.size() < kHeadMax) {
    pollfd watched[2] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int ready = poll(watched, 2, kReadTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    // A silent client is given up after kReadTimeoutMs, and stopping ends the read at once; either
    // way no answer is sent.
    if (ready <= 0 || watched[1].revents != 0) return;
    char chunk[4096];
    const ssize_t got = recv(client, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    head.append(chunk, static_cast<std::size_t>(got));
    end = head.find("\r\n\r\n");
  }
  if (end == std::string::npos) return;
  // Example: GET / HTTP/1.0 followed by two CRLFs gives end 14, and resizing to 16 keeps the
  // request line's CRLF but not the blank line.
  head.resize(end + 2);  // the request line and headers, each with its line break

  // "GET /path HTTP/1.0": the path is the second word.
  const std::size_t first_space = head.find(' ');
  const std::size_t second_space = head.find(' ', first_space + 1);
  // Without two spaces the path is empty, which finds an answer only if one was set for the empty
  // path.
  std::string path = first_space == std::string::npos || second_space == std::string::npos
                         ? std::string()
                         : head.substr(first_space + 1, second_space - first_space - 1);

  Answer answer{404,
                "<html><head><title>404 Not Found</title></head>\r\n"
                "<body><h1>Not Found</h1><p>The requested URL was not found on this "
                "server.</p></body></html>\r\n"};
  int delay = 0;
  bool known = false;
  {
    std::lock_guard lock(mutex_);
    // Every complete head is logged, even one whose answer is later cut off by stopping during the
    // delay.
    requests_.push_back(head);
    if (const auto found = answers_.find(path); found != answers_.end()) {
      answer = found->second;
      known = true;
    }
    delay = delay_ms_;
  }
  if (delay > 0 && wait_stopping(delay)) return;

  std::string response = "HTTP/1.0 " + std::to_string(answer.status) + " " +
                         reason(answer.status) + "\r\n";
  // The content type follows whether the path was set, not the status, so a 404 set for a path is
  // sent as text/plain.
  response += !known ? "Content-Type: text/html\r\n" : "Content-Type: text/plain\r\n";
  response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  response += "Connection: close\r\n\r\n";
  response += answer.body;
  send_all(client, response);
  // Half-close and let the client read to the end before the socket goes; closing with unread
  // input would reset the connection and could lose the answer.
  shutdown(client, SHUT_WR);
  // Drains for at most ten 50 ms polls, about half a second of quiet, ending early once the client
  // closes or errors.
  for (int rounds = 0; rounds < 10; ++rounds) {
    pollfd watched{client, POLLIN, 0};
    if (poll(&watched, 1, 50) <= 0) continue;
    char chunk[512];
    if (recv(client, chunk, sizeof chunk, 0) <= 0) return;
  }
}
