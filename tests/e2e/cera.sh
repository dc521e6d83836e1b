#!/usr/bin/env bash
# The real binary under Xvfb: a person signs in, clicks the first player of the online list, sees
# the character's details, tops the account's cera up, closes the prompt, and the balance and the
# audit row are in the database.
#   tests/e2e/cera.sh BUILD_DIR/gmtool
set -euo pipefail
gmtool="$(readlink -f "$1")"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

setup_database
# The console lists the online accounts in the order the server returns them; its first row is
# the first account of this statement.
first="$(sql "SELECT m_id FROM taiwan_login.login_account_3 WHERE login_status = 1" | head -1)"
[ -n "$first" ] || fail "the demo data has nobody online"
before="$(sql "SELECT cera FROM taiwan_billing.cash_cera WHERE account = $first")"
[ -n "$before" ] || fail "the first online account ($first) has no cera row in the demo data"
name="$(sql "SELECT accountname FROM d_taiwan.accounts WHERE UID = $first")"
sql "SELECT account, cera FROM taiwan_billing.cash_cera ORDER BY account" >"$work/cera-before"

write_settings
start_x
start_gmtool
find_login
sign_in
sleep 2.5  # the title animation and the list

# The details' value labels stand at 380+87, 48+32 in the console, 136 wide, down to the state.
details_ink() {
  import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "140x190+$((cx + 380 + 86))+$((cy + 48 + 30))" +repage \
    -colorspace Gray -threshold 60% -format '%[fx:1-mean]' info:
}
empty_ink="$(details_ink)"

# The list stands at 12+8, 48+72; its header is 24 high and each row 22.
xdotool mousemove $((cx + 20 + 60)) $((cy + 120 + 24 + 11)) click 1
sleep 0.5
import -window root "$artifacts/console_details.png"
filled_ink="$(details_ink)"
echo "details ink: $empty_ink before the selection, $filled_ink after"
awk -v a="$empty_ink" -v b="$filled_ink" 'BEGIN { exit !(b > a + 0.02) }' ||
  fail "the details did not fill ($empty_ink -> $filled_ink)"

# The amount box at 656+7, 472+32 (130 x 24); the top-up button at 656+4, 472+64 (65 x 24).
xdotool mousemove $((cx + 656 + 7 + 65)) $((cy + 472 + 32 + 12)) click 1
xdotool key ctrl+a
xdotool type --delay 20 "1234"
xdotool mousemove $((cx + 656 + 4 + 32)) $((cy + 472 + 64 + 12)) click 1
wait_for_window 310x195 >/dev/null || fail "no prompt after the top-up"
sleep 0.3
import -window root "$artifacts/cera_prompt.png"
close_prompt "after the top-up"
import -window root "$artifacts/console_topped_up.png"

after="$(sql "SELECT cera FROM taiwan_billing.cash_cera WHERE account = $first")"
[ "$after" -eq $((before + 1234)) ] || fail "the balance is $after, not $before + 1234"
sql "SELECT account, cera FROM taiwan_billing.cash_cera ORDER BY account" >"$work/cera-after"
changed="$(diff "$work/cera-before" "$work/cera-after" | grep -c '^>' || true)"
[ "$changed" -eq 1 ] || fail "$changed balances changed, not one"
audit="$(sql "SELECT gm_name, wj_id, Ddian FROM gm.chongzhi")"
[ "$audit" = "$(printf 'E2E\t%s\t1234' "$name")" ] || fail "the audit rows are: $audit"
time="$(sql "SELECT time FROM gm.chongzhi")"
[[ $time =~ ^[0-9]{4}-[1-9][0-9]?-[1-9][0-9]?\ [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}$ ]] ||
  fail "the audit time is '$time'"

close_console
echo "e2e cera: passed ($name: $before -> $after)"
