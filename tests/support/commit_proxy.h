// A TCP proxy on 127.0.0.1 in front of the test server that plays a bad network at the moment a
// transaction commits. It takes the server's offer of TLS out of its greeting, so that the client
// speaks in the clear and the proxy can read its commands, and when it sees the next COMMIT it does
// what the test asked for. Every other byte passes unchanged.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/session.h"

namespace testdb {

class CommitProxy {
 public:
  enum class AtCommit {
    Forward,     // passes like everything else
    DropAnswer,  // the server commits; its answer never reaches the client (both ends are cut)
    CutBefore,   // both ends are cut before the COMMIT reaches the server
    // The client's end is cut at once; the COMMIT reaches the server |late_ms| later, over its end
    // kept open meanwhile (a COMMIT still under way when the client has given up).
    Late,
  };

  // In front of the test server (the GMTOOL_TEST_DB_* environment).
  CommitProxy();
  ~CommitProxy();
  CommitProxy(const CommitProxy&) = delete;
  CommitProxy& operator=(const CommitProxy&) = delete;

  int port() const { return port_; }
  // The console's sign-in account, connecting through the proxy.
  db::ConnectParams login_params() const;

  // What happens to the next COMMIT any connection sends (once). With |refuse_after| the proxy
  // then cuts every new connection at once, as a server that cannot be reached.
  void at_next_commit(AtCommit what, bool refuse_after = false, int late_ms = 0);
  // Whether new connections are cut at once.
  void refuse(bool refuse) { refuse_ = refuse; }
  // Whether the COMMIT armed for has been met (and done with, for Late: the late COMMIT sent and
  // its answer read or its connection found closed).
  bool done() const { return done_; }

 private:
  void accept_loop();
  void serve(int client, int server);

  std::string host_;
  int target_port_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> refuse_{false};
  std::mutex mutex_;
  AtCommit armed_ = AtCommit::Forward;
  bool refuse_after_ = false;
  int late_ms_ = 0;
  std::atomic<bool> done_{false};
  std::thread acceptor_;
  std::vector<std::thread> links_;
};

}  // namespace testdb
