// The login window: the run's effect number, the machine identity, the remembered credentials and
// the version gate.
#include "access/login.h"

#include "access/prompt.h"
#include "app/settings.h"
#include "app/state.h"
#include "app/texts.h"
#include "app/version.h"
#include "platform/platform.h"
#include "text/gbk.h"
#include "text/numbers.h"
#include "ui/runtime.h"

using namespace text::literals;

namespace {

// The remembered password is protected for this user; a value that does not decode and open is a
// password an earlier version left in the clear.
std::string remembered_password(const std::string& stored) {
  if (auto sealed = platform::base64_decode(stored))
    if (auto plain = platform::unprotect(*sealed)) return *plain;
  return stored;
}

// The published version is the text before the first "-". The text yields no piece only when it is
// empty (no answer, an empty body or one that begins with a zero byte); then there is nothing to
// compare and the run goes on, so a version service that is down never locks administrators out.
bool version_expired(const std::string& version_text) {
  if (version_text.empty()) return false;
  const std::string first_piece = version_text.substr(0, version_text.find('-'));
  const float published = static_cast<float>(text::text_to_number(first_piece));
  return static_cast<double>(published) - app::kVersion > 1e-7;
}

}  // namespace

std::string fetch_public_ip() {
  const std::string url = app::settings().public_ip_url;
  if (url.empty()) return {};
  return platform::http_get(url);
}

void on_login_window_created() {
  platform::seed_random(platform::tick_count_ms());
  effect_seed = platform::random_between(1, 7);
  MachineIdentity.public_ip = fetch_public_ip();
  MachineIdentity.mac = platform::first_mac_address();

  auto& login = login::window();
  const std::string path = platform::credentials_path();
  login[login::kAccountBox].set_text(platform::ini_read(path, "gmtool", "username"));
  login[login::kPasswordBox].set_text(
      remembered_password(platform::ini_read(path, "gmtool", "userpassword")));

  login.play_effect(-effect_seed, 1);

  const app::Settings settings = app::settings();
  if (settings.version_url.empty()) return;  // no published version to compare with
  if (version_expired(platform::http_get(settings.version_url))) {
    show_prompt(texts::kNotice,
                "该版本已过期，请下载最新版本！\r\n作者QQ："_gbk + settings.author_contact);
    ui::end_program(0);
  }
}

void on_login_close_clicked() {
  login::window().play_effect(-effect_seed, 2);
  ui::end_program(0);
}

// The close bar does what the round close button does.
void on_login_close_bar_clicked() { on_login_close_clicked(); }

void on_login_minimise_clicked() { login::window().minimise(); }

void on_register_label_clicked() {
  ui::load_modal(ui::WindowId::Register, &login::window());
}
