// Item mail. (a) One mail as the send button writes it (the server lock with the count of audit
// rows alike to the mail's, the highest letter number, the three inserts in one transaction, the
// commit, the lock released) through the console's session, against the same eight statements
// from a plain Connector/C program; on the local server and through a proxy that adds 20 ms to
// every round trip, where the proxy also counts the round trips of one mail. (b) 8 consoles
// sending 250 mails each at once, each on its own connection and thread: mails per second, letter
// numbers drawn twice, and rows without their partners.
//
// Usage: source DIR/env; bench_mail [mails=100] [rounds=7] [consoles=8] [per_console=250]
// Resets the six schemas (the tests reset them anyway) and leaves them empty.
#include <mysql.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "console/mail.h"
#include "delay_proxy.h"
#include "plain.h"

namespace {

// Each mail of a run has a title of its own, as mails sent a second or more apart have a time of
// their own: the common case, in which nothing alike to a mail is there before it.
console::ItemMail a_mail(int receiver) {
  static int sent = 0;
  console::ItemMail mail;
  mail.stamp = "2024-5-9 8:3:7";
  mail.title_utf8 =
      "Tovin\xE7\xAE\xA1\xE7\x90\x86\xE5\x91\x98 " + std::to_string(++sent);  // Tovin管理员
  mail.text_utf8 = "\xE6\xAC\xA2\xE8\xBF\x8E\r\n\r\n\xE7\xA5\x9D";            // 欢迎 祝
  mail.charac_no = std::to_string(receiver);
  mail.option = "3";
  mail.bonus = "25";
  mail.forging = "7";
  mail.code = "27098";
  mail.quantity = "1";
  mail.strengthening = "12";
  mail.gold = "5000";
  mail.admin_name_gbk = "\xD5\xC5\xC8\xFD";  // 张三 in GBK
  return mail;
}

// ---- the plain side: the same statements by hand, prepared once, texts bound

class Plain {
 public:
  explicit Plain(const db::ConnectParams& p) : mysql_(bench::plain_connect(p)) {
    lock_ = prepare(
        "SELECT GET_LOCK(?, 5) AS got, (SELECT COUNT(*) FROM gm.charac WHERE gm_name = ? AND "
        "yj_zhangh = ? AND yj_name = ? AND tiem = ?) AS alike");
    last_ = prepare("SELECT letter_id FROM taiwan_cain_2nd.postal ORDER BY letter_id DESC LIMIT 1");
    postal_ = prepare(
        "INSERT INTO taiwan_cain_2nd.postal (occ_time, send_charac_name, receive_charac_no, "
        "amplify_option, amplify_value, seperate_upgrade, seal_flag, item_id, add_info, "
        "upgrade, gold, letter_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    letter_ = prepare(
        "INSERT INTO taiwan_cain_2nd.letter (letter_id, charac_no, send_charac_name, "
        "letter_text, reg_date, stat) VALUES (?, ?, ?, ?, ?, ?)");
    audit_ = prepare(
        "INSERT INTO gm.charac (letter_id, gm_name, yj_zhangh, yj_name, yj_text, yj_jingbi, "
        "wp_daima, wp_shuliang, wp_duanzao, wp_hongzi, wp_qianghua, tiem) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    release_ = prepare("DO RELEASE_LOCK(?)");
  }
  ~Plain() {
    for (MYSQL_STMT* s : {lock_, last_, postal_, letter_, audit_, release_}) mysql_stmt_close(s);
    mysql_close(mysql_);
  }
  Plain(const Plain&) = delete;
  Plain& operator=(const Plain&) = delete;

  bool send(const console::ItemMail& m) {
    const std::string name = "taiwan_cain_2nd.letter_id";
    if (fetch_one(lock_, {name, m.admin_name_gbk, m.charac_no, m.title_utf8, m.stamp}) != "1")
      return false;
    bool ok = mysql_query(mysql_, "START TRANSACTION") == 0;
    std::string last = fetch_one(last_, {});
    const std::string id = std::to_string(std::strtoll(last.c_str(), nullptr, 10) + 1);
    ok = ok &&
         run(postal_, {m.stamp, m.title_utf8, m.charac_no, m.option, m.bonus, m.forging, "0",
                       m.code, m.quantity, m.strengthening, m.gold, id}) &&
         run(letter_, {id, m.charac_no, "\xE7\xAE\xA1\xE7\x90\x86\xE5\x91\x98", m.text_utf8,
                       m.stamp, "1"}) &&
         run(audit_, {id, m.admin_name_gbk, m.charac_no, m.title_utf8, m.text_utf8, m.gold, m.code,
                      m.quantity, m.forging, m.option, m.strengthening, m.stamp}) &&
         mysql_query(mysql_, "COMMIT") == 0;
    if (!ok) mysql_query(mysql_, "ROLLBACK");
    run(release_, {name});
    return ok;
  }

 private:
  MYSQL_STMT* prepare(const char* sql) {
    MYSQL_STMT* s = mysql_stmt_init(mysql_);
    if (s == nullptr || mysql_stmt_prepare(s, sql, std::strlen(sql)) != 0)
      bench::die(std::string("plain: cannot prepare ") + sql);
    return s;
  }
  static bool bind(MYSQL_STMT* s, const std::vector<std::string>& values,
                   std::vector<MYSQL_BIND>& binds, std::vector<unsigned long>& lengths) {
    binds.assign(values.size(), MYSQL_BIND{});
    lengths.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      lengths[i] = static_cast<unsigned long>(values[i].size());
      binds[i].buffer_type = MYSQL_TYPE_STRING;
      binds[i].buffer = const_cast<char*>(values[i].data());
      binds[i].buffer_length = lengths[i];
      binds[i].length = &lengths[i];
    }
    return values.empty() || mysql_stmt_bind_param(s, binds.data()) == 0;
  }
  bool run(MYSQL_STMT* s, const std::vector<std::string>& values) {
    std::vector<MYSQL_BIND> binds;
    std::vector<unsigned long> lengths;
    return bind(s, values, binds, lengths) && mysql_stmt_execute(s) == 0;
  }
  // The first field of the first row as text ("" when there is none).
  std::string fetch_one(MYSQL_STMT* s, const std::vector<std::string>& values) {
    std::vector<MYSQL_BIND> binds;
    std::vector<unsigned long> lengths;
    if (!bind(s, values, binds, lengths) || mysql_stmt_execute(s) != 0 ||
        mysql_stmt_store_result(s) != 0)
      return {};
    // Every column gets a buffer; only the first is read.
    const unsigned int columns = mysql_stmt_field_count(s);
    std::vector<std::array<char, 64>> buffers(columns);
    std::vector<unsigned long> out_lengths(columns);
    std::vector<my_bool> nulls(columns);
    std::vector<MYSQL_BIND> out(columns, MYSQL_BIND{});
    for (unsigned int i = 0; i < columns; ++i) {
      out[i].buffer_type = MYSQL_TYPE_STRING;
      out[i].buffer = buffers[i].data();
      out[i].buffer_length = buffers[i].size();
      out[i].length = &out_lengths[i];
      out[i].is_null = &nulls[i];
    }
    std::string value;
    if (columns > 0 && mysql_stmt_bind_result(s, out.data()) == 0 && mysql_stmt_fetch(s) == 0 &&
        !nulls[0])
      value.assign(buffers[0].data(), out_lengths[0]);
    mysql_stmt_free_result(s);
    return value;
  }

  MYSQL* mysql_;
  MYSQL_STMT *lock_, *last_, *postal_, *letter_, *audit_, *release_;
};

void empty_mail_tables(db::Session& admin) {
  for (const char* table : {"taiwan_cain_2nd.postal", "taiwan_cain_2nd.letter", "gm.charac"})
    bench::exec(admin, std::string("TRUNCATE TABLE ") + table);
}

// One mail, console against plain, |mails| per round, rounds interleaved; per-mail milliseconds.
void one_mail(const char* where, const db::ConnectParams& params, int mails, int rounds,
              db::Session& admin) {
  auto session = bench::connect(params);
  Plain plain(params);
  std::string letter_id;
  std::vector<double> t_console, t_plain;
  auto console_round = [&](bool record) {
    std::vector<console::ItemMail> batch;
    for (int i = 0; i < mails; ++i) batch.push_back(a_mail(10));
    const auto start = bench::Clock::now();
    for (const console::ItemMail& mail : batch)
      if (console::post_item_mail(session.get(), mail, letter_id) != console::MailOutcome::Sent)
        bench::die("console: refused");
    if (record) t_console.push_back(bench::ms_between(start, bench::Clock::now()) / mails);
  };
  auto plain_round = [&](bool record) {
    std::vector<console::ItemMail> batch;
    for (int i = 0; i < mails; ++i) batch.push_back(a_mail(10));
    const auto start = bench::Clock::now();
    for (const console::ItemMail& mail : batch)
      if (!plain.send(mail)) bench::die("plain: refused");
    if (record) t_plain.push_back(bench::ms_between(start, bench::Clock::now()) / mails);
  };
  bench::interleave(rounds, console_round, plain_round);
  const bench::Figures c = bench::figures(t_console), p = bench::figures(t_plain);
  std::printf("one item mail, %s: %d mails a round, %d rounds interleaved\n", where, mails, rounds);
  std::printf("  %-44s %9s %9s\n", "", "median ms", "min ms");
  std::printf("  %-44s %9.3f %9.3f\n", "console (post_item_mail over db::Session)", c.median,
              c.min);
  std::printf("  %-44s %9.3f %9.3f\n", "plain Connector/C, the same statements", p.median, p.min);
  std::printf("  ratio console / plain (medians): %.3f   (target: at most 1.3)\n",
              c.median / p.median);
  empty_mail_tables(admin);
}

// The round trips of one mail, each side on a connection that has sent one before (its statements
// prepared), counted by the proxy.
void round_trips(bench::DelayProxy& proxy, const db::ConnectParams& far, db::Session& admin) {
  auto session = bench::connect(far);
  Plain plain(far);
  std::string letter_id;
  if (console::post_item_mail(session.get(), a_mail(10), letter_id) != console::MailOutcome::Sent ||
      !plain.send(a_mail(10)))
    bench::die("a mail was refused");
  proxy.reset_round_trips();
  if (console::post_item_mail(session.get(), a_mail(10), letter_id) != console::MailOutcome::Sent)
    bench::die("console: refused");
  const long console_trips = proxy.round_trips();
  proxy.reset_round_trips();
  if (!plain.send(a_mail(10))) bench::die("plain: refused");
  const long plain_trips = proxy.round_trips();
  std::printf("round trips of one mail: console %ld, plain Connector/C %ld\n", console_trips,
              plain_trips);
  empty_mail_tables(admin);
}

// |consoles| sessions on threads, |per_console| mails each, all at once.
void many_consoles(const char* where, const db::ConnectParams& params, int consoles,
                   int per_console, db::Session& admin) {
  empty_mail_tables(admin);
  std::vector<std::unique_ptr<db::Session>> sessions;
  for (int c = 0; c < consoles; ++c) sessions.push_back(bench::connect(params));
  std::atomic<int> refused{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < consoles; ++c) {
    threads.emplace_back([&, c] {
      std::vector<console::ItemMail> batch;
      {
        static std::mutex numbering;  // a_mail numbers the titles
        std::lock_guard lock(numbering);
        for (int i = 0; i < per_console; ++i) batch.push_back(a_mail(100 + c));
      }
      std::string letter_id;
      while (!go) std::this_thread::yield();
      for (const console::ItemMail& mail : batch)
        if (console::post_item_mail(sessions[c].get(), mail, letter_id) !=
            console::MailOutcome::Sent)
          ++refused;
    });
  }
  const auto start = bench::Clock::now();
  go = true;
  for (std::thread& t : threads) t.join();
  const double took = bench::ms_between(start, bench::Clock::now());
  const int total = consoles * per_console;

  auto number = [&admin](const char* sql) {
    std::string value;
    admin.query(sql).read("n", value);
    return value;
  };
  const std::string rows = number("SELECT COUNT(*) AS n FROM taiwan_cain_2nd.postal");
  const std::string twice =
      number("SELECT COUNT(*) - COUNT(DISTINCT letter_id) AS n FROM taiwan_cain_2nd.postal");
  const std::string orphans = number(
      "SELECT "
      "(SELECT COUNT(*) FROM taiwan_cain_2nd.postal p WHERE "
      "  (SELECT COUNT(*) FROM taiwan_cain_2nd.letter l WHERE l.letter_id = p.letter_id) <> 1 OR "
      "  (SELECT COUNT(*) FROM gm.charac a WHERE a.letter_id = p.letter_id) <> 1) + "
      "(SELECT COUNT(*) FROM taiwan_cain_2nd.letter l WHERE NOT EXISTS "
      "  (SELECT 1 FROM taiwan_cain_2nd.postal p WHERE p.letter_id = l.letter_id)) + "
      "(SELECT COUNT(*) FROM gm.charac a WHERE NOT EXISTS "
      "  (SELECT 1 FROM taiwan_cain_2nd.postal p WHERE p.letter_id = a.letter_id)) AS n");
  std::printf("%d consoles x %d mails at once, %s\n", consoles, per_console, where);
  std::printf("  %d mails in %.0f ms: %.0f mails per second; refused: %d\n", total, took,
              total / took * 1000.0, refused.load());
  std::printf(
      "  postal rows: %s; letter numbers drawn twice: %s (must be 0); rows without "
      "their partners: %s (must be 0)\n",
      rows.c_str(), twice.c_str(), orphans.c_str());
  empty_mail_tables(admin);
}

}  // namespace

int main(int argc, char** argv) {
  auto arg = [&](int i, int fallback) {
    return argc > i && std::atoi(argv[i]) > 0 ? std::atoi(argv[i]) : fallback;
  };
  const int mails = arg(1, 100), rounds = arg(2, 7), consoles = arg(3, 8),
            per_console = arg(4, 250);
  bench::reset_schemas();
  auto admin = bench::connect(bench::admin_params());
  const db::ConnectParams local = bench::login_params();

  one_mail("local server", local, mails, rounds, *admin);
  many_consoles("local server", local, consoles, per_console, *admin);

  bench::DelayProxy proxy(local.host, static_cast<int>(local.port), 10);
  db::ConnectParams far = local;
  far.port = static_cast<unsigned>(proxy.port());
  one_mail("through the proxy (20 ms more per round trip)", far, std::max(2, mails / 20), rounds,
           *admin);
  round_trips(proxy, far, *admin);
  many_consoles("through the proxy (20 ms more per round trip)", far, consoles,
                std::max(2, per_console / 25), *admin);

  admin.reset();
  bench::reset_schemas();
  std::fflush(stdout);
  return 0;
}
