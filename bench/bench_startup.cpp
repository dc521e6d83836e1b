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
#include <sys/stat.h>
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
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef BENCH_STARTUP_MINIMAL_ONLY
#include "app/state.h"
#include "bench_support.h"
#include "http_server.h"
#include "program/program.h"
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

// Moments of the child's start, on the clock the parent reads too (CLOCK_MONOTONIC), so that the
// parent can tell where the time between its spawn and the ready byte went.
std::vector<std::pair<const char*, long long>>& marks() {
  static std::vector<std::pair<const char*, long long>> m;
  return m;
}
void mark(const char* stage) {
  marks().emplace_back(stage, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
}

long own_peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Runs events until |window| is visible, exposed and painted, then writes the ready byte (and,
// after it, the process's own VmHWM in KiB and the marks) and leaves without tearing anything
// down.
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
  mark("painted");
  std::string report = "hwm " + std::to_string(own_peak_kib()) + "\n";
  for (const auto& [stage, ns] : marks())
    report += std::string(stage) + " " + std::to_string(ns) + "\n";
  if (write(fd, report.data(), report.size()) < 0) std::_Exit(4);
  std::_Exit(0);
}

[[noreturn]] void run_minimal(int argc, char** argv) {
  auto* app = new QApplication(argc, argv);
  (void)app;
  mark("application");
  auto* window = new QWidget;
  window->setFixedSize(530, 428);
  auto* label = new QLabel(QString::fromUtf8("管理员账号："), window);
  QFont font(QStringLiteral("WenQuanYi Micro Hei"), 9);
  font.setBold(true);
  label->setFont(font);
  label->setGeometry(52, 201, 104, 32);
  window->show();
  mark("shown");
  signal_when_shown(window);
}

#ifndef BENCH_STARTUP_MINIMAL_ONLY

// What program_main does up to and including the login window.
[[noreturn]] void run_gmtool() {
  ui::start();
  mark("application");
  register_layouts();
  init_globals();
  ui::set_exit_hook(release_globals);
  // The effect starts once the window is built and the public address and the MAC are known.
  ui::set_effect_start_observer([](ui::WindowId, int, int) { mark("effect"); });
  mark("globals");
  ui::Window* login = ui::load(ui::WindowId::Login);
  mark("shown");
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
  // Each stage's length: from the previous mark (the spawn for the first) to its own mark.
  std::vector<std::pair<std::string, double>> stages;
};

std::string self_path() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) bench::die("cannot read /proc/self/exe");
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string read_all(int fd) {
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

Sample spawn_and_time(const std::string& program, const char* mode,
                      const std::vector<std::string>& base_env, const std::string& log) {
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
  // Qt's warnings (the offscreen platform has no window masks) go to a log, shown on failure.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  pid_t pid = 0;
  const auto start = bench::Clock::now();
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
    bench::die("posix_spawn failed for " + program);
  close(fds[1]);
  posix_spawn_file_actions_destroy(&actions);

  auto fail = [&](const std::string& what) {
    std::ifstream in(log);
    std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    bench::die(std::string("child ") + mode + ": " + what);
  };
  Sample sample;
  pollfd p{fds[0], POLLIN, 0};
  char byte = 0;
  if (poll(&p, 1, 30000) != 1 || read(fds[0], &byte, 1) != 1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    fail("no ready byte");
  }
  sample.ms = bench::ms_between(start, bench::Clock::now());
  const std::string report = read_all(fds[0]);
  close(fds[0]);

  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("failed");
  sample.wait4_kib = usage.ru_maxrss;

  std::istringstream lines(report);
  std::string name;
  long long value = 0;
  long long previous =
      std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
  while (lines >> name >> value) {
    if (name == "hwm") {
      sample.hwm_kib = static_cast<long>(value);
      continue;
    }
    sample.stages.emplace_back(name, static_cast<double>(value - previous) / 1e6);
    previous = value;
  }
  return sample;
}

struct Side {
  const char* label;
  std::string program;
  const char* mode;
  std::vector<double> ms, wait4_mib, hwm_mib;
  std::vector<std::string> stage_order;
  std::map<std::string, std::vector<double>> stages;
};

// What each mark ends.
const char* stage_text(const std::string& stage) {
  static const std::map<std::string, const char*> texts = {
      {"main", "spawn to main() (exec, dynamic linking)"},
      {"application", "QApplication (gmtool: and skin, resources)"},
      {"globals", "layouts, handlers, globals"},
      {"effect", "login built, public IP, MAC, remembered"},
      {"shown", "to shown (gmtool: effect, version check)"},
      {"painted", "events until exposed and painted"},
  };
  auto it = texts.find(stage);
  return it == texts.end() ? stage.c_str() : it->second;
}

int parent_main(int rounds) {
  TestHttpServer http;
  http.set("/dyndns/getip", 200, "203.0.113.7");
  http.set("/gmtool.ini", 200, "1.0");
  const std::string config_home = bench::make_temp_dir("startup");
  bench::write_settings(config_home, {{"public_ip_url", http.url("/dyndns/getip")},
                                      {"version_url", http.url("/gmtool.ini")}});
  const std::string runtime_dir = config_home + "/runtime";  // Qt wants one, private
  mkdir(runtime_dir.c_str(), 0700);
  const std::string log = config_home + "/child-stderr.log";

  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string platform_name = platform && *platform ? platform : "offscreen";
  auto overridden = [](const std::string& entry) {
    for (const char* name : {"QT_QPA_PLATFORM=", "GMTOOL_EFFECT_MS=", "XDG_CONFIG_HOME=",
                             "XDG_RUNTIME_DIR=", kReadyFd})
      if (entry.rfind(name, 0) == 0) return true;
    return false;
  };
  std::vector<std::string> base_env;
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) base_env.push_back(*e);
  base_env.push_back("QT_QPA_PLATFORM=" + platform_name);
  base_env.push_back("GMTOOL_EFFECT_MS=1");
  base_env.push_back("XDG_CONFIG_HOME=" + config_home);
  base_env.push_back("XDG_RUNTIME_DIR=" + runtime_dir);

  const std::string self = self_path();
  const std::string qt_only = self.substr(0, self.rfind('/') + 1) + "bench_startup_minimal";
  std::vector<Side> sides;
  sides.push_back({"gmtool login", self, "gmtool", {}, {}, {}, {}, {}});
  sides.push_back({"minimal (this binary)", self, "minimal", {}, {}, {}, {}, {}});
  if (access(qt_only.c_str(), X_OK) == 0)
    sides.push_back({"minimal (Qt only)", qt_only, "minimal", {}, {}, {}, {}, {}});

  // One unrecorded start of each warms the page cache and fontconfig's cache.
  for (Side& side : sides) spawn_and_time(side.program, side.mode, base_env, log);
  for (int r = 0; r < rounds; ++r) {
    // Alternate the order so that neither side always follows the other.
    for (std::size_t i = 0; i < sides.size(); ++i) {
      Side& side = sides[(r % 2 == 0) ? i : sides.size() - 1 - i];
      const Sample s = spawn_and_time(side.program, side.mode, base_env, log);
      side.ms.push_back(s.ms);
      side.wait4_mib.push_back(bench::mib(s.wait4_kib));
      side.hwm_mib.push_back(bench::mib(s.hwm_kib));
      for (const auto& [stage, ms] : s.stages) {
        if (!side.stages.count(stage)) side.stage_order.push_back(stage);
        side.stages[stage].push_back(ms);
      }
    }
  }
  const auto requests = http.requests().size();
  bench::remove_tree(config_home);

  std::printf(
      "start-up to a fully shown window, %d rounds interleaved, QT_QPA_PLATFORM=%s, "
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
    std::printf(
        "  gmtool / %-21s time %.2fx  peak RSS %.2fx   (target: at most 2x in time "
        "and in peak memory)\n",
        sides[i].label, time[0].median / time[i].median, rss[0].median / rss[i].median);
  }
  std::printf(
      "  where the time goes (median ms of each stage; stages do not add up to the "
      "median total exactly):\n");
  for (Side& side : sides) {
    std::printf("    %s\n", side.label);
    for (const std::string& stage : side.stage_order)
      std::printf("      %-48s %8.1f\n", stage_text(stage),
                  bench::figures(side.stages[stage]).median);
  }
  std::printf("  HTTP requests served on 127.0.0.1: %zu\n", requests);
  return 0;
}

#endif  // BENCH_STARTUP_MINIMAL_ONLY

}  // namespace

int main(int argc, char** argv) {
  mark("main");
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
