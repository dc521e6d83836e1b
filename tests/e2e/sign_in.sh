#!/usr/bin/env bash
# The real binary under Xvfb: a person types the account and password, presses the sign-in button
# and sees the console with the players online; then closes it with its red button.
#   tests/e2e/sign_in.sh BUILD_DIR/gmtool
# Needs the GMTOOL_TEST_DB_* environment of scripts/db. Leaves screenshots in
# BUILD_DIR/e2e-artifacts/.
set -euo pipefail
gmtool="$(readlink -f "$1")"
bin_dir="$(dirname "$gmtool")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
artifacts="$bin_dir/e2e-artifacts"
mkdir -p "$artifacts"
: "${GMTOOL_TEST_DB_SOCKET:?run through scripts/test (or source the env file of scripts/db)}"
db_dir="$(dirname "$GMTOOL_TEST_DB_SOCKET")"

work="$(mktemp -d /tmp/gmtool-e2e.XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e: $*" >&2
  [ -f "$work/gmtool.log" ] && tail -60 "$work/gmtool.log" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/failure.png" 2>/dev/null || true
  exit 1
}

# A game database with players online, and an approved administrator.
"$root/scripts/db" reset "$db_dir" >/dev/null
"$root/scripts/db" demo-data "$db_dir" >/dev/null
online="$(mariadb --defaults-file="$db_dir/admin.cnf" -N -e \
  "SELECT COUNT(*) FROM taiwan_login.login_account_3 WHERE login_status = 1")"
[ "$online" -gt 0 ] || fail "the demo data has nobody online"
password="e2e-$(date +%s%N)"
hash="$(printf '%s\n' "$password" | "$bin_dir/gmtool_hash")"
mariadb --defaults-file="$db_dir/admin.cnf" gm -e \
  "INSERT INTO gmtool (zhangh, mima, name, yxdl, shuxing, jinbi, Ddian, macyanz, mac, ip)
   VALUES ('e2eadmin', '$hash', 'E2E', '1', '1', '1', '1', '0', '', '')"

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/gmtool"
umask 077
cat > "$XDG_CONFIG_HOME/gmtool/settings.ini" <<INI
[settings]
db_host=$GMTOOL_TEST_DB_HOST
db_port=$GMTOOL_TEST_DB_PORT
login_db_user=$GMTOOL_TEST_DB_LOGIN_USER
login_db_password=$GMTOOL_TEST_DB_LOGIN_PASSWORD
author_contact=10086
INI

# A private X server.
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
unset QT_QPA_PLATFORM
export GMTOOL_EFFECT_MS=80

"$gmtool" >"$work/gmtool.log" 2>&1 &
gm_pid=$!
pids+=("$gm_pid")

# The window whose size is WxH among the program's windows.
window_of_size() {
  local want="$1" id
  for id in $(xdotool search --onlyvisible --pid "$gm_pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "${WIDTH}x${HEIGHT}" = "$want" ]; then echo "$id"; return 0; fi
  done
  return 1
}
wait_for_window() {
  local want="$1" id
  for _ in $(seq 150); do
    id="$(window_of_size "$want")" && { echo "$id"; return 0; }
    kill -0 "$gm_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

login="$(wait_for_window 530x428)" || fail "the login window did not appear"
eval "$(xdotool getwindowgeometry --shell "$login")"
lx=$X; ly=$Y
sleep 0.3
# The group box stands at 145,192; the account box at 9,8 and the password box at 9,48 in it,
# both 220 x 30; the sign-in button at 31,143, 190 x 50.
account_box() { xdotool mousemove $((lx + 145 + 9 + 110)) $((ly + 192 + 8 + 15)) click 1; }
password_box() { xdotool mousemove $((lx + 145 + 9 + 110)) $((ly + 192 + 48 + 15)) click 1; }
sign_in_button() { xdotool mousemove $((lx + 145 + 31 + 95)) $((ly + 192 + 143 + 25)) click 1; }

# A wrong password first: the prompt stands over the login window; its button closes it.
account_box
xdotool type --delay 20 "e2eadmin"
password_box
xdotool type --delay 20 "not-the-password"
sign_in_button
prompt="$(wait_for_window 310x195)" || fail "no prompt for a wrong password"
sleep 0.3
import -window root "$artifacts/login_prompt.png"
eval "$(xdotool getwindowgeometry --shell "$prompt")"
[ "$X" -eq $((lx + 110)) ] && [ "$Y" -eq $((ly + 116)) ] ||
  fail "the prompt stands at $X,$Y, not 110,116 from the login window's $lx,$ly"
xdotool mousemove $((X + 4 + 151)) $((Y + 159 + 16)) click 1
for _ in $(seq 50); do window_of_size 310x195 >/dev/null || break; sleep 0.1; done
window_of_size 310x195 >/dev/null && fail "the prompt's button did not close it"

password_box
xdotool key ctrl+a
xdotool type --delay 20 "$password"
import -window root "$artifacts/login.png"
sign_in_button

console="$(wait_for_window 918x580)" || fail "the console did not open"
sleep 2.5  # the title animation and the list
eval "$(xdotool getwindowgeometry --shell "$console")"
cx=$X; cy=$Y
import -window root "$artifacts/console.png"
window_of_size 530x428 >/dev/null && fail "the login window is still shown"

# The player list stands at 12+8, 48+72 (352 x 440): filled rows darken its area.
convert "$artifacts/console.png" -crop "340x380+$((cx + 22))+$((cy + 150))" +repage \
  -colorspace Gray -threshold 60% -format '%[fx:1-mean]' info: >"$work/ink"
ink="$(cat "$work/ink")"
awk -v ink="$ink" 'BEGIN { exit !(ink > 0.01) }' || fail "the player list looks empty (ink $ink)"
echo "player list ink: $ink"

# The red button closes the console and ends the program with code 0.
xdotool mousemove $((cx + 878 + 15)) $((cy + 7 + 15)) click 1
for _ in $(seq 100); do kill -0 "$gm_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$gm_pid" 2>/dev/null && fail "gmtool did not end after its close button"
wait "$gm_pid" && code=0 || code=$?
[ "$code" -eq 0 ] || fail "gmtool ended with code $code"
echo "e2e sign-in: passed"
