// A TCP proxy on 127.0.0.1 that holds every byte for a fixed time in each direction, so that a
// benchmark can measure the console as if its database stood far away (a round trip costs twice
// the one-way delay on top of the local one). Each connection gets its own pumps; the proxy stops
// them all when it is destroyed.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class DelayProxy {
 public:
  // Forwards to target_host:target_port; |one_way_ms| in each direction.
  DelayProxy(const std::string& target_host, int target_port, int one_way_ms);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  int port() const { return port_; }
  // Round trips since the last reset, over every connection: each time a client speaks after its
  // server has, it waits for an answer once more.
  long round_trips() const { return round_trips_; }
  void reset_round_trips() { round_trips_ = 0; }

 private:
  struct Link;
  void accept_loop();

  std::string host_;
  int target_port_;
  int one_way_ms_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<long> round_trips_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace bench
