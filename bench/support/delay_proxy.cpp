/*
 * Runs a loopback TCP proxy that delays every chunk of bytes by a fixed time in each direction.
 * The acceptor thread takes each client, connects to the target and wraps both sockets in a Link
 * that owns two Pipes, one per direction. Each Pipe's reader stamps what it reads with a due time
 * and queues it, and its writer sends each chunk once that time has come. A Link's two Pipes share
 * one Turns to count round trips into the proxy's counter.
 */
#include "delay_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>

#include "bench_support.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read from one side, released to the other once their time has come.
// What a link's two pipes share to count round trips: whether the server has spoken since the
// client last did.
struct Turns {
  // Starts true, so a client's first bytes on a new link already count as one round trip.
  std::atomic<bool> server_spoke{true};
  std::atomic<long>* round_trips;
};

// One direction of a link: its two threads share queue_ and stopped_ under mutex_, and chunks
// leave in read order, each at its read time plus delay_.
class Pipe {
 public:
  // |turns| is told of every read: from the client when |from_client|, else from the server.
  Pipe(int from, int to, int delay_ms, Turns* turns, bool from_client)
      : from_(from), to_(to), delay_(delay_ms), turns_(turns), from_client_(from_client) {
    reader_ = std::thread([this] { read_loop(); });
    writer_ = std::thread([this] { write_loop(); });
  }
  // stop() comes first so both threads can end; the reader notices within one 50 ms poll, and the
  // writer is woken through changed_.
  ~Pipe() {
    stop();
    reader_.join();
    writer_.join();
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the end of the stream
  };

  void push(std::string bytes) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({Clock::now() + std::chrono::milliseconds(delay_), std::move(bytes)});
    }
    changed_.notify_all();
  }

  void read_loop() {
    char buffer[65536];
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
      }
      pollfd p{from_, POLLIN, 0};
      const int ready = ::poll(&p, 1, 50);
      if (ready == 0) continue;
      const ssize_t n = ready < 0 ? -1 : ::recv(from_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        // End of stream or an error: an empty chunk makes the writer shut down its side for
        // writing after the same delay.
        push({});
        return;
      }
      // A client read right after a server read is a new request: exchange clears the flag and
      // counts once, so later client reads before the server answers add nothing. For example, the
      // reads client, client, server, client count 2.
      if (!from_client_)
        turns_->server_spoke = true;
      else if (turns_->server_spoke.exchange(false))
        ++*turns_->round_trips;
      push(std::string(buffer, static_cast<std::size_t>(n)));
    }
  }

  void write_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      if (stopped_) return;
      const Clock::time_point due = queue_.front().due;
      // Waits for the front chunk's due time but returns at once on stop; the reader only appends,
      // so the front stays the earliest chunk.
      if (changed_.wait_until(lock, due, [&] { return stopped_; })) return;
      Chunk chunk = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      if (chunk.bytes.empty()) {
        ::shutdown(to_, SHUT_WR);
      } else {
        const char* at = chunk.bytes.data();
        std::size_t left = chunk.bytes.size();
        while (left > 0) {
          // Loops over partial sends; MSG_NOSIGNAL makes a closed peer an error instead of a
          // SIGPIPE.
          const ssize_t n = ::send(to_, at, left, MSG_NOSIGNAL);
          if (n <= 0) break;
          at += n;
          left -= static_cast<std::size_t>(n);
        }
      }
      lock.lock();
    }
  }

  int from_, to_, delay_;
  Turns* turns_;
  bool from_client_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> queue_;
  bool stopped_ = false;
  std::thread reader_, writer_;
};

// Connects over IPv4 to the first address found, or returns -1; TCP_NODELAY keeps Nagle batching
// from adding a delay of its own.
int connect_to(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd >= 0) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

}  // namespace

// turns is declared before the Pipes, so it exists before they take its address and outlives them.
struct DelayProxy::Link {
  Link(int client, int server, int delay_ms, std::atomic<long>* round_trips)
      : turns{true, round_trips},
        client_fd(client),
        server_fd(server),
        up(std::make_unique<Pipe>(client, server, delay_ms, &turns, true)),
        down(std::make_unique<Pipe>(server, client, delay_ms, &turns, false)) {}
  // Both Pipes are told to stop before either is joined, so their threads wind down together; the
  // sockets close only after those threads have ended.
  ~Link() {
    up->stop();
    down->stop();
    up.reset();
    down.reset();
    ::close(client_fd);
    ::close(server_fd);
  }
  Turns turns;
  int client_fd, server_fd;
  std::unique_ptr<Pipe> up, down;
};

DelayProxy::DelayProxy(const std::string& target_host, int target_port, int one_way_ms)
    : host_(target_host), target_port_(target_port), one_way_ms_(one_way_ms) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) die("delay proxy: no socket");
  const int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads into port_.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0)
    die("delay proxy: cannot listen on 127.0.0.1");
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

DelayProxy::~DelayProxy() {
  // accept_loop checks stopping_ between 50 ms polls; clearing links_ afterwards stops and joins
  // every Link.
  stopping_ = true;
  acceptor_.join();
  ::close(listener_);
  std::lock_guard lock(mutex_);
  links_.clear();
}

void DelayProxy::accept_loop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int server = connect_to(host_, target_port_);
    if (server < 0) {
      ::close(client);
      continue;
    }
    std::lock_guard lock(mutex_);
    links_.push_back(std::make_unique<Link>(client, server, one_way_ms_, &round_trips_));
  }
}

}  // namespace bench
