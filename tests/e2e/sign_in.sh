#!/usr/bin/env bash
# The real binary under Xvfb: a person types the account and a wrong password, closes the prompt,
# types the right password, sees the console with the players online, then closes it with its red
# button.
#   tests/e2e/sign_in.sh BUILD_DIR/gmtool
set -euo pipefail
gmtool="$(readlink -f "$1")"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

setup_database
online="$(sql "SELECT COUNT(*) FROM taiwan_login.login_account_3 WHERE login_status = 1")"
[ "$online" -gt 0 ] || fail "the demo data has nobody online"
write_settings
start_x
start_gmtool
find_login

# A wrong password first: the prompt stands over the login window; its button closes it.
account_box
xdotool type --delay 20 "e2eadmin"
password_box
xdotool type --delay 20 "not-the-password"
sign_in_button
prompt="$(wait_for_window 310x195)" || fail "no prompt for a wrong password"
wait_for_effect_end "$prompt" || fail "the prompt's show effect did not end"
sleep 0.3
import -window root "$artifacts/login_prompt.png"
eval "$(xdotool getwindowgeometry --shell "$prompt")"
[ "$X" -eq $((lx + 110)) ] && [ "$Y" -eq $((ly + 116)) ] ||
  fail "the prompt stands at $X,$Y, not 110,116 from the login window's $lx,$ly"
close_prompt

import -window root "$artifacts/login.png"
sign_in
sleep 2.5  # the title animation and the list
import -window root "$artifacts/console.png"
window_of_size 530x428 >/dev/null && fail "the login window is still shown"

# The player list stands at 12+8, 48+72 (352 x 440): filled rows darken its area.
convert "$artifacts/console.png" -crop "340x380+$((cx + 22))+$((cy + 150))" +repage \
  -colorspace Gray -threshold 60% -format '%[fx:1-mean]' info: >"$work/ink"
ink="$(cat "$work/ink")"
awk -v ink="$ink" 'BEGIN { exit !(ink > 0.01) }' || fail "the player list looks empty (ink $ink)"
echo "player list ink: $ink"

close_console
echo "e2e sign-in: passed"
