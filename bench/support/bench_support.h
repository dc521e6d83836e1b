// What the benchmarks share: the throwaway server's accounts from the GMTOOL_TEST_DB_* variables,
// schema resets and fills, private settings directories, and the median/min of timed rounds.
// A benchmark that cannot set itself up says why on standard error and exits with status 2.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/session.h"

namespace bench {

[[noreturn]] void die(const std::string& message);
std::string env(const char* name);  // dies when unset

db::ConnectParams admin_params();  // all privileges
db::ConnectParams login_params();  // the console's sign-in account
std::unique_ptr<db::Session> connect(const db::ConnectParams& params);  // dies when refused

// Drops gm and the five game schemas and creates them empty from sql/.
void reset_schemas();
// Runs one statement; dies when the server refuses it.
void exec(db::Session& session, const std::string& sql,
          const std::vector<std::string>& params = {});

// |online| accounts online (m_id 1..online) and |offline| more that are not, each with an
// accounts row and 1 to 3 characters (UTF-8 names, one deleted character on every fifth account).
void fill_players(db::Session& admin, int online, int offline);

// A private directory under /tmp, and its removal with everything in it.
std::string make_temp_dir(const char* tag);
void remove_tree(const std::string& dir);
// Writes DIR/gmtool/settings.ini (mode 0600), section "settings".
void write_settings(const std::string& config_home,
                    const std::map<std::string, std::string>& values);

using Clock = std::chrono::steady_clock;
inline double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Figures {
  double median = 0, min = 0;
};
Figures figures(std::vector<double> samples);

// For an in-process window benchmark: the offscreen platform, a private XDG_RUNTIME_DIR under
// |temp_dir|, and Qt's messages on standard error except the offscreen platform's note that it
// cannot mask windows (the effects mask them), which it prints at every effect step.
void prepare_offscreen(const std::string& temp_dir);

// One row of figures under a "median ms  min ms" heading.
void print_row(const char* label, const std::vector<double>& samples, int decimals = 1,
               int width = 50);

// Runs each side once to warm it, then |rounds| times, the side that goes first turning from
// round to round; a side records its figure only when asked.
void interleave(int rounds, const std::function<void(bool record)>& a,
                const std::function<void(bool record)>& b);

// The window runtime with the console's windows, and a signed-in administrator with every right
// and no machine binding, whose console works over |login|. A prompt ends the benchmark: its
// figures would be a prompt's, not the console's.
void start_console_runtime(const db::ConnectParams& login);

// From now on a prompt is answered as a person would (its close bar pressed), its text kept in
// |texts| in UTF-8; refuse_prompts() makes a prompt end the benchmark again.
void answer_prompts(std::vector<std::string>* texts);
void refuse_prompts();

long peak_rss_kib();  // this process, getrusage
double mib(long kib);

}  // namespace bench
