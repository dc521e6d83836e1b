// A small HTTP server on 127.0.0.1 for tests: one thread, an ephemeral port, canned answers.
// It speaks enough HTTP/1.0 for a GET: it reads the request head, answers with the status and
// body set for the path (404 and an HTML error page for any other path) and closes.
#pragma once
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestHttpServer {
 public:
  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" followed by path.
  std::string url(const std::string& path) const;
  void set(const std::string& path, int status, std::string body);
  // Every answer waits this long after the request has been read.
  void set_delay_ms(int milliseconds);
  // The request line and headers of every request seen, in order, as sent.
  std::vector<std::string> requests() const;

 private:
  struct Answer {
    int status;
    std::string body;
  };
  void run();
  void serve(int client);
  bool wait_stopping(int milliseconds);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  int delay_ms_ = 0;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
