// Start-up: from process start to the login window fully shown (effects shortened to 1 ms, both
// HTTP services answering on 127.0.0.1), and the peak memory, against a minimal Qt program that
// shows one 530x428 window with one Chinese label. Both sides run as child processes, interleaved.
//
// Usage: bench_startup [rounds=15]
// The children run under QT_QPA_PLATFORM=offscreen unless the caller sets QT_QPA_PLATFORM.
// "minimal" re-executes this binary (it links the whole console, so its libraries are loaded);
// "minimal, Qt only" runs bench_startup_minimal, the same code linked with Qt Widgets alone.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#ifndef BENCH_STARTUP_MINIMAL_ONLY
#include "app/handlers.h"
#include "app/state.h"
#include "bench_support.h"
#include "http_server.h"
#include "ui/runtime.h"
#endif

extern char** environ;

namespace {

constexpr const char* kReadyFd = "GMTOOL_BENCH_READY_FD";

// ---- the children

// Counts the paints of one top-level widget: "fully shown" is exposed and painted at least once
// after the caller asked for it.
class PaintCounter final : public QObject {
 public:
  using QObject::QObject;
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

long own_peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Runs events until |window| is visible, exposed and painted, then writes the ready byte (and,
// after it, the process's own VmHWM in KiB) and leaves without tearing anything down.
[[noreturn]] void signal_when_shown(QWidget* window) {
  PaintCounter counter;
  window->installEventFilter(&counter);
  window->update();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed() &&
           counter.paints > 0)) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "child: the window was never shown\n");
      std::_Exit(3);
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  const char* fd_text = std::getenv(kReadyFd);
  const int fd = fd_text ? std::atoi(fd_text) : -1;
  const char byte = 'R';
  if (fd < 0 || write(fd, &byte, 1) != 1) std::_Exit(4);
  const std::string peak = std::to_string(own_peak_kib());
  if (write(fd, peak.data(), peak.size()) < 0) std::_Exit(4);
  std::_Exit(0);
}

[[noreturn]] void run_minimal(int argc, char** argv) {
  auto* app = new QApplication(argc, argv);
  (void)app;
  auto* window = new QWidget;
  window->setFixedSize(530, 428);
  auto* label = new QLabel(QString::fromUtf8("管理员账号："), window);
  QFont font(QStringLiteral("WenQuanYi Micro Hei"), 9);
  font.setBold(true);
  label->setFont(font);
  label->setGeometry(52, 201, 104, 32);
  window->show();
  signal_when_shown(window);
}

#ifndef BENCH_STARTUP_MINIMAL_ONLY

// What program_main does up to and including the login window.
[[noreturn]] void run_gmtool() {
  ui::start();
  ui::register_builtin_layouts();
  register_handlers();
  init_globals();
  ui::set_exit_hook(release_globals);
  ui::Window* login = ui::load(ui::WindowId::Login);
  if (login == nullptr) {
    std::fprintf(stderr, "child: the login window did not stay\n");
    std::_Exit(3);
  }
  signal_when_shown(login->widget());
}

// ---- the parent

struct Sample {
  double ms = 0;
  long wait4_kib = 0;  // ru_maxrss of the child
  long hwm_kib = 0;    // the child's own VmHWM
};

std::string self_path() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) bench::die("cannot read /proc/self/exe");
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

Sample spawn_and_time(const std::string& program, const char* mode,
                      const std::vector<std::string>& base_env) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) bench::die("pipe failed");
  fcntl(fds[1], F_SETFD, 0);  // only the write end goes to the child

  std::vector<std::string> env_text = base_env;
  env_text.push_back(std::string(kReadyFd) + "=" + std::to_string(fds[1]));
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program, arg1 = mode;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};

  pid_t pid = 0;
  const auto start = bench::Clock::now();
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
    bench::die("posix_spawn failed for " + program);
  close(fds[1]);

  Sample sample;
  pollfd p{fds[0], POLLIN, 0};
  char byte = 0;
  if (poll(&p, 1, 30000) != 1 || read(fds[0], &byte, 1) != 1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    bench::die(std::string("child ") + mode + " sent no ready byte");
  }
  sample.ms = bench::ms_between(start, bench::Clock::now());
  std::string rest;
  char chunk[64];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
    rest.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  sample.hwm_kib = std::strtol(rest.c_str(), nullptr, 10);

  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    bench::die(std::string("child ") + mode + " failed");
  sample.wait4_kib = usage.ru_maxrss;
  return sample;
}

struct Side {
  const char* label;
  std::string program;
  const char* mode;
  std::vector<double> ms, wait4_mib, hwm_mib;
};

int parent_main(int rounds) {
  TestHttpServer http;
  http.set("/dyndns/getip", 200, "203.0.113.7");
  http.set("/gmtool.ini", 200, "1.0");
  const std::string config_home = bench::make_temp_dir("startup");
  bench::write_settings(config_home, {{"public_ip_url", http.url("/dyndns/getip")},
                                      {"version_url", http.url("/gmtool.ini")}});

  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string platform_name = platform && *platform ? platform : "offscreen";
  auto overridden = [](const std::string& entry) {
    for (const char* name : {"QT_QPA_PLATFORM=", "GMTOOL_EFFECT_MS=", "XDG_CONFIG_HOME=", kReadyFd})
      if (entry.rfind(name, 0) == 0) return true;
    return false;
  };
  std::vector<std::string> base_env;
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) base_env.push_back(*e);
  base_env.push_back("QT_QPA_PLATFORM=" + platform_name);
  base_env.push_back("GMTOOL_EFFECT_MS=1");
  base_env.push_back("XDG_CONFIG_HOME=" + config_home);

  const std::string self = self_path();
  const std::string qt_only = self.substr(0, self.rfind('/') + 1) + "bench_startup_minimal";
  std::vector<Side> sides = {{"gmtool login", self, "gmtool", {}, {}, {}},
                             {"minimal (this binary)", self, "minimal", {}, {}, {}}};
  if (access(qt_only.c_str(), X_OK) == 0)
    sides.push_back({"minimal (Qt only)", qt_only, "minimal", {}, {}, {}});

  // One unrecorded start of each warms the page cache and fontconfig's cache.
  for (Side& side : sides) spawn_and_time(side.program, side.mode, base_env);
  for (int r = 0; r < rounds; ++r) {
    // Alternate the order so that neither side always follows the other.
    for (std::size_t i = 0; i < sides.size(); ++i) {
      Side& side = sides[(r % 2 == 0) ? i : sides.size() - 1 - i];
      const Sample s = spawn_and_time(side.program, side.mode, base_env);
      side.ms.push_back(s.ms);
      side.wait4_mib.push_back(bench::mib(s.wait4_kib));
      side.hwm_mib.push_back(bench::mib(s.hwm_kib));
    }
  }
  const auto requests = http.requests().size();
  bench::remove_tree(config_home);

  std::printf("start-up to a fully shown window, %d rounds interleaved, QT_QPA_PLATFORM=%s, "
              "effects 1 ms\n",
              rounds, platform_name.c_str());
  std::printf("  %-22s %10s %10s %16s %16s\n", "", "median ms", "min ms", "peak RSS MiB",
              "own VmHWM MiB");
  std::vector<bench::Figures> time, rss, hwm;
  for (Side& side : sides) {
    time.push_back(bench::figures(side.ms));
    rss.push_back(bench::figures(side.wait4_mib));
    hwm.push_back(bench::figures(side.hwm_mib));
    std::printf("  %-22s %10.1f %10.1f %16.1f %16.1f\n", side.label, time.back().median,
                time.back().min, rss.back().median, hwm.back().median);
  }
  std::printf("  (peak RSS: wait4 ru_maxrss, median; own VmHWM: the child's /proc/self/status)\n");
  for (std::size_t i = 1; i < sides.size(); ++i) {
    std::printf("  gmtool / %-21s time %.2fx  peak RSS %.2fx  VmHWM %.2fx   (target: at most "
                "2x in time and in peak memory)\n",
                sides[i].label, time[0].median / time[i].median, rss[0].median / rss[i].median,
                hwm[0].median / hwm[i].median);
  }
  std::printf("  HTTP requests served on 127.0.0.1: %zu\n", requests);
  return 0;
}

#endif  // BENCH_STARTUP_MINIMAL_ONLY

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "minimal") run_minimal(argc, argv);
#ifdef BENCH_STARTUP_MINIMAL_ONLY
  std::fprintf(stderr, "usage: %s minimal (run by bench_startup)\n", argv[0]);
  return 2;
#else
  if (mode == "gmtool") run_gmtool();
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  return parent_main(rounds > 0 ? rounds : 15);
#endif
}
