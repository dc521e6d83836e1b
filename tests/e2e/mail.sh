#!/usr/bin/env bash
# The real binary under Xvfb: a person signs in, selects the first player, picks an item from the
# catalogue, fills in gold, levels and a red-letter bonus, sends the mail, closes the prompt and
# finds its three rows; then clears the player's mail.
#   tests/e2e/mail.sh BUILD_DIR/gmtool
set -euo pipefail
gmtool="$(readlink -f "$1")"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

setup_database
# The rows the console lists first: the first online account's first character, and the third
# item of the catalogue.
charac_no="$(sql "SELECT charac_no FROM taiwan_cain.charac_info WHERE delete_flag <> 1 AND m_id =
  (SELECT MIN(m_id) FROM taiwan_login.login_account_3 WHERE login_status = 1) LIMIT 1")"
code="$(sql "SELECT daima FROM gm.daima_biao WHERE kyong = 1 LIMIT 2, 1")"
items="$(sql "SELECT COUNT(*) FROM gm.daima_biao WHERE kyong = 1")"
if [ -z "$charac_no" ] || [ -z "$code" ]; then
  fail "the demo data has no online character or no items"
fi
mails_before="$(sql "SELECT COUNT(*) FROM taiwan_cain_2nd.postal WHERE receive_charac_no = $charac_no")"
[ "$mails_before" -gt 0 ] || fail "the demo data has no mail for character $charac_no"
last_letter="$(sql "SELECT MAX(letter_id) FROM taiwan_cain_2nd.postal")"
write_settings
start_x
start_gmtool
find_login
sign_in
sleep 3  # the title animation and the player list; the catalogue goes on loading meanwhile
echo "catalogue: $items items"

# Window coordinates of a point in a control inside a group box: group + control + offset.
at() { xdotool mousemove $((cx + $1)) $((cy + $2)) click 1; }
# Types into a box after selecting what it holds.
type_into() {
  at "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 20 "$3"
}

# The player list (group 12,48; list 8,72; a 24-pixel header, 22-pixel rows): the first row.
at $((12 + 8 + 60)) $((48 + 72 + 24 + 11))
# The catalogue (group 657,48; list 9,25): the third row copies its code and the quantity 1.
at $((657 + 9 + 40)) $((48 + 25 + 24 + 22 * 2 + 11))
# The mail panel (group 382,272): gold, strengthening, forging, the red-letter switch, its choice
# (the popup opens on the first, 力量; two steps down is 体力, option 1) and the bonus.
type_into $((382 + 81 + 24)) $((272 + 182 + 12)) 5000
type_into $((382 + 200 + 29)) $((272 + 148 + 12)) 12
type_into $((382 + 200 + 29)) $((272 + 182 + 12)) 7
at $((382 + 51 + 8)) $((272 + 214 + 12))
at $((382 + 104 + 36)) $((272 + 214 + 12))
sleep 0.3
xdotool key Down Down Return
type_into $((382 + 185 + 34)) $((272 + 214 + 12)) 25
sleep 0.5
import -window root -crop "918x580+$cx+$cy" +repage "$artifacts/mail_panel.png"

# Send, and close the prompt.
at $((382 + 14 + 54)) $((272 + 246 + 20))
close_prompt "after sending the mail"

letter="$(sql "SELECT MAX(letter_id) FROM taiwan_cain_2nd.postal")"
[ "$letter" -eq $((last_letter + 1)) ] || fail "the mail took letter $letter, not $((last_letter + 1))"
postal="$(sql "SELECT receive_charac_no, item_id, add_info, gold, upgrade, seperate_upgrade,
  amplify_option, amplify_value, seal_flag, HEX(send_charac_name), delete_flag
  FROM taiwan_cain_2nd.postal WHERE letter_id = $letter")"
want="$(printf '%s\t' "$charac_no" "$code" 1 5000 12 7 1 25 0 546F76696EE7AEA1E79086E59198 0)"
[ "$postal" = "${want%$'\t'}" ] || fail "postal row: $postal, not ${want%$'\t'}"
letter_row="$(sql "SELECT charac_no, HEX(send_charac_name), stat FROM taiwan_cain_2nd.letter
  WHERE letter_id = $letter")"
[ "$letter_row" = "$charac_no"$'\t'"E7AEA1E79086E59198"$'\t'"1" ] || fail "letter row: $letter_row"
# The audit row's time is the mail's time in the console's form (no leading zeros).
audit="$(sql "SELECT gm_name, yj_zhangh, yj_jingbi, wp_daima, wp_shuliang, wp_duanzao, wp_hongzi,
  wp_qianghua, tiem = (SELECT CONCAT(YEAR(occ_time), '-', MONTH(occ_time), '-', DAY(occ_time), ' ',
  HOUR(occ_time), ':', MINUTE(occ_time), ':', SECOND(occ_time)) FROM taiwan_cain_2nd.postal
  WHERE letter_id = $letter) FROM gm.charac WHERE letter_id = $letter")"
want="$(printf '%s\t' E2E "$charac_no" 5000 "$code" 1 7 1 12 1)"
[ "$audit" = "${want%$'\t'}" ] || fail "audit row: $audit, not ${want%$'\t'}"
echo "mail $letter to character $charac_no: postal, letter and audit rows as sent"

# Clear the character's mail: every one of its postal rows is marked, its letters stay.
at $((525 + 54)) $((518 + 20))
close_prompt "after clearing the mail"
left="$(sql "SELECT COUNT(*) FROM taiwan_cain_2nd.postal WHERE receive_charac_no = $charac_no
  AND delete_flag <> 1")"
[ "$left" -eq 0 ] || fail "$left mails of character $charac_no are not marked"
letters="$(sql "SELECT COUNT(*) FROM taiwan_cain_2nd.letter WHERE charac_no = $charac_no")"
[ "$letters" -eq $((mails_before + 1)) ] || fail "the letters changed: $letters"
import -window root -crop "918x580+$cx+$cy" +repage "$artifacts/mail_console.png"

close_console
echo "e2e mail: passed"
