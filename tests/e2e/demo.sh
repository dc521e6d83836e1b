#!/usr/bin/env bash
# scripts/demo as a newcomer meets it, with an empty home and a display: the first run sets up its
# database and signs in with the account and password it prints; the second run signs in by
# pressing the sign-in button with what the login window shows.
#   tests/e2e/demo.sh BUILD_DIR/gmtool
set -euo pipefail
gmtool="$(readlink -f "$1")"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

export HOME="$work/home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_STATE_HOME
mkdir -p "$HOME"
state="$HOME/.local/share/gmtool-demo"
# The demo's server outlives the console: stopped here, before the directories go.
stop_demo_server() {
  "$root/scripts/db" stop "$state/db" >/dev/null 2>&1 || true
  cleanup
}
trap stop_demo_server EXIT

# Runs scripts/demo with the programs of this build; the console it starts is then gm_pid, and
# what it printed is in $work/gmtool.log, its password in demo_password.
run_demo() {
  GMTOOL_DEMO_BUILD_DIR="$bin_dir" "$root/scripts/demo" >"$work/gmtool.log" 2>&1 &
  gm_pid=$!
  pids+=("$gm_pid")
  # Its own database first: made, started and filled on the first run.
  for _ in $(seq 3000); do
    grep -q "^  password: " "$work/gmtool.log" && break
    kill -0 "$gm_pid" 2>/dev/null || fail "scripts/demo ended before it started the console"
    sleep 0.1
  done
  demo_password="$(sed -n 's/^  password: //p' "$work/gmtool.log")"
  [ -n "$demo_password" ] || fail "scripts/demo printed no password"
}

start_x

run_demo
first_password="$demo_password"
[ "$(stat -c %a "$state/admin-password")" = 600 ] || fail "the password file is not mode 0600"
[ "$(cat "$state/admin-password")" = "$first_password" ] || fail "the password file holds another"
find_login
sign_in demo "$first_password"
close_console
"$root/scripts/db" status "$state/db" >/dev/null || fail "the demo's server stopped with the console"
echo "first run: signed in with the printed password"

mv "$work/gmtool.log" "$work/first-run.log"
run_demo
[ "$demo_password" = "$first_password" ] || fail "the second run printed another password"
find_login
press_sign_in
close_console
echo "second run: signed in with what the login window showed"
echo "e2e demo: passed"
