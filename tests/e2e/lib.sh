# What the end-to-end scripts share: the demo database with an approved administrator, a private
# X server, the program started in it, its windows found by size, and the sign-in typed as a person
# would. Source it from a script that has set `gmtool` to the binary's path.
# Needs the GMTOOL_TEST_DB_* environment of scripts/db. Screenshots go to BUILD_DIR/e2e-artifacts/.

bin_dir="$(dirname "$gmtool")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
artifacts="$bin_dir/e2e-artifacts"
mkdir -p "$artifacts"
: "${GMTOOL_TEST_DB_SOCKET:?run through scripts/test (or source the env file of scripts/db)}"
db_dir="$(dirname "$GMTOOL_TEST_DB_SOCKET")"

work="$(mktemp -d /tmp/gmtool-e2e.XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # Until they have ended: the next script may pick the same display number.
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e: $*" >&2
  [ -f "$work/gmtool.log" ] && tail -60 "$work/gmtool.log" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/failure-$(basename "$0" .sh).png" 2>/dev/null || true
  exit 1
}

# One statement as the test database's administrator; prints the rows tab-separated.
sql() { mariadb --defaults-file="$db_dir/admin.cnf" -N -B -e "$1"; }

# The demo data and an approved administrator with every right: e2eadmin / $password.
setup_database() {
  "$root/scripts/db" reset "$db_dir" >/dev/null
  "$root/scripts/db" demo-data "$db_dir" >/dev/null
  password="e2e-$(date +%s%N)"
  local hash
  hash="$(printf '%s\n' "$password" | "$bin_dir/gmtool_hash")"
  sql "INSERT INTO gm.gmtool (zhangh, mima, name, yxdl, shuxing, jinbi, Ddian, macyanz, mac, ip)
       VALUES ('e2eadmin', '$hash', 'E2E', '1', '1', '1', '1', '0', '', '')"
}

# A private configuration directory with the settings that point at the test database.
write_settings() {
  export XDG_CONFIG_HOME="$work/config"
  export XDG_STATE_HOME="$work/state"
  mkdir -p "$XDG_CONFIG_HOME/gmtool"
  (
    umask 077
    cat >"$XDG_CONFIG_HOME/gmtool/settings.ini" <<INI
[settings]
db_host=$GMTOOL_TEST_DB_HOST
db_port=$GMTOOL_TEST_DB_PORT
login_db_user=$GMTOOL_TEST_DB_LOGIN_USER
login_db_password=$GMTOOL_TEST_DB_LOGIN_PASSWORD
author_contact=10086
INI
  )
}

# A private X server on a free display.
start_x() {
  local n display=""
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  [ -n "$display" ] || fail "no free display"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
  unset QT_QPA_PLATFORM
  export GMTOOL_EFFECT_MS=80
}

start_gmtool() {
  "$gmtool" >"$work/gmtool.log" 2>&1 &
  gm_pid=$!
  pids+=("$gm_pid")
}

# The window whose size is WxH among the program's windows.
window_of_size() {
  local want="$1" id
  for id in $(xdotool search --onlyvisible --pid "$gm_pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "${WIDTH}x${HEIGHT}" = "$want" ]; then echo "$id"; return 0; fi
  done
  return 1
}
# Waits up to $2 tenths of a second, 60 s when not given: under the sanitizers, beside other tests,
# a window can take long to appear; the wait ends as soon as it is there.
wait_for_window() {
  local want="$1" id
  for _ in $(seq "${2:-600}"); do
    id="$(window_of_size "$want")" && { echo "$id"; return 0; }
    kill -0 "$gm_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Until the window's show effect has ended: the effect shapes the window (an X shape mask) and the
# window drops input while it plays. Under the sanitizers the first frames (the fonts being
# loaded) can hold it well past its 80 ms, and a click made meanwhile would be lost.
wait_for_effect_end() {
  for _ in $(seq 150); do
    xwininfo -shape -id "$1" 2>/dev/null | grep -q 'No window shape defined' && return 0
    sleep 0.1
  done
  return 1
}
wait_until_gone() {
  for _ in $(seq 50); do window_of_size "$1" >/dev/null || return 0; sleep 0.1; done
  return 1
}

# The login window's place: lx, ly.
find_login() {
  local login
  login="$(wait_for_window 530x428)" || fail "the login window did not appear"
  wait_for_effect_end "$login" || fail "the login window's show effect did not end"
  eval "$(xdotool getwindowgeometry --shell "$login")"
  lx=$X
  ly=$Y
  sleep 0.3
}
# The group box stands at 145,192; the account box at 9,8 and the password box at 9,48 in it,
# both 220 x 30; the sign-in button at 31,143, 190 x 50.
account_box() { xdotool mousemove $((lx + 145 + 9 + 110)) $((ly + 192 + 8 + 15)) click 1; }
password_box() { xdotool mousemove $((lx + 145 + 9 + 110)) $((ly + 192 + 48 + 15)) click 1; }
sign_in_button() { xdotool mousemove $((lx + 145 + 31 + 95)) $((ly + 192 + 143 + 25)) click 1; }

# Types the account and password (e2eadmin and $password unless given) and signs in; the console's
# place is then cx, cy.
sign_in() {
  account_box
  xdotool key ctrl+a
  xdotool type --delay 20 "${1:-e2eadmin}"
  password_box
  xdotool key ctrl+a
  xdotool type --delay 20 "${2:-$password}"
  press_sign_in
}

# Presses the sign-in button with what the boxes hold and waits for the console (cx, cy).
press_sign_in() {
  sign_in_button
  local console
  # The console opens once the online list is read, and shows while the catalogue loads; under the
  # sanitizers on a loaded machine that takes its time.
  console="$(wait_for_window 918x580 600)" || fail "the console did not open"
  eval "$(xdotool getwindowgeometry --shell "$console")"
  cx=$X
  cy=$Y
}

# Closes the prompt that stands over the login window's place with its button; fails without one.
close_prompt() {
  local prompt
  prompt="$(wait_for_window 310x195)" || fail "no prompt appeared${1:+: $1}"
  wait_for_effect_end "$prompt" || fail "the prompt's show effect did not end"
  eval "$(xdotool getwindowgeometry --shell "$prompt")"
  sleep 0.3
  xdotool mousemove $((X + 4 + 151)) $((Y + 159 + 16)) click 1
  wait_until_gone 310x195 || fail "the prompt's button did not close it"
}

# Closes the console with its red button and checks that the program ended with code 0.
close_console() {
  xdotool mousemove $((cx + 878 + 15)) $((cy + 7 + 15)) click 1
  for _ in $(seq 100); do kill -0 "$gm_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$gm_pid" 2>/dev/null && fail "gmtool did not end after its close button"
  local code=0
  wait "$gm_pid" || code=$?
  [ "$code" -eq 0 ] || fail "gmtool ended with code $code"
}
