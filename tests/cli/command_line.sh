#!/usr/bin/env bash
# The command line of both programs, without a display: gmtool answers --help and --version,
# says in one line that it needs a display and ends without an abort, still takes Qt's own
# options; gmtool_hash answers --help without reading and refuses an empty password.
#   tests/cli/command_line.sh BUILD_DIR/gmtool BUILD_DIR/gmtool_hash
set -euo pipefail
gmtool="$(readlink -f "$1")"
hash="$(readlink -f "$2")"
work="$(mktemp -d /tmp/gmtool-cli.XXXXXX)"
gm_pid=""
cleanup() {
  [ -n "$gm_pid" ] && kill "$gm_pid" 2>/dev/null && wait "$gm_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "cli: $*" >&2
  for f in "$work"/out "$work"/err; do [ -s "$f" ] && sed "s|^|$(basename "$f"): |" "$f" >&2; done
  exit 1
}

# Never the user's own files, and no display of any kind unless a case gives one.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_RUNTIME_DIR
mkdir -p "$HOME"
log="$XDG_STATE_HOME/gmtool/gmtool.log"

# A display number that nothing serves.
unused_display=""
for n in $(seq 500 600); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { unused_display=":$n"; break; }
done
[ -n "$unused_display" ] || fail "no unused display number"

# run EXPECTED_STATUS [VAR=VALUE ...] -- PROGRAM ARGS... (standard input from $work/in)
run() {
  local expected="$1" status=0
  shift
  local vars=()
  while [ "$1" != "--" ]; do vars+=("$1"); shift; done
  shift
  env "${vars[@]}" timeout 60 "$@" <"$work/in" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq "$expected" ] || fail "$* (${vars[*]}): status $status, not $expected"
}
lines() { if [ -s "$1" ]; then wc -l <"$1"; else echo 0; fi; }

# ---- gmtool: what needs no display
: >"$work/in"
for vars in "" "DISPLAY=$unused_display" "QT_QPA_PLATFORM=wayland"; do
  for arg in --help -h; do
    run 0 ${vars:+"$vars"} -- "$gmtool" "$arg"
    grep -q "^Usage: gmtool \[Qt options\]" "$work/out" || fail "$arg ($vars): no usage"
  done
  for arg in --version -v; do
    run 0 ${vars:+"$vars"} -- "$gmtool" "$arg"
    [ "$(cat "$work/out")" = "gmtool 1.0" ] || fail "$arg ($vars): not the version"
  done
done
echo "gmtool --help and --version: passed"

# ---- gmtool without a display it can open: one line, status 1, nothing written
check_no_display() {
  local wanted="$1"
  shift
  run 1 "$@"
  [ ! -s "$work/out" ] || fail "$*: printed on standard output"
  [ "$(lines "$work/err")" -eq 1 ] || fail "$*: $(lines "$work/err") lines, not one"
  grep -qF "$wanted" "$work/err" || fail "$*: the line does not say: $wanted"
  [ ! -e "$log" ] || fail "$*: wrote its log before it had a display"
}
check_no_display "gmtool: needs a graphical display, and neither DISPLAY nor WAYLAND_DISPLAY is set" \
  -- "$gmtool"
check_no_display "gmtool: needs a graphical display, and could not open one (DISPLAY=$unused_display)" \
  "DISPLAY=$unused_display" -- "$gmtool"
check_no_display "could not open one (QT_QPA_PLATFORM=wayland" QT_QPA_PLATFORM=wayland -- "$gmtool"
check_no_display "could not open one (DISPLAY=$unused_display, -platform xcb)" \
  "DISPLAY=$unused_display" -- "$gmtool" -platform xcb -style fusion
echo "gmtool without a display: passed"

# ---- Qt's own options pass through: -platform offscreen needs no display. The program runs
# until it is stopped; its log names the settings file once it has started.
"$gmtool" -platform offscreen >"$work/out" 2>"$work/err" </dev/null &
gm_pid=$!
for _ in $(seq 600); do
  grep -q "settings: " "$log" 2>/dev/null && break
  kill -0 "$gm_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$gm_pid" 2>/dev/null || fail "gmtool -platform offscreen ended by itself"
grep -qF "settings: $XDG_CONFIG_HOME/gmtool/settings.ini not found; the defaults are in use" "$log" ||
  fail "the log does not say that there is no settings file: $(cat "$log" 2>/dev/null)"
kill "$gm_pid"
wait "$gm_pid" 2>/dev/null || true
gm_pid=""
echo "gmtool -platform offscreen: passed"

# ---- gmtool_hash
printf 'pw-in-17\n' >"$work/in"
for arg in --help -h; do
  run 0 -- "$hash" "$arg"
  grep -q "^Usage: " "$work/out" || fail "gmtool_hash $arg: no usage"
  grep -q 'argon2' "$work/out" && fail "gmtool_hash $arg: hashed its input"
done
# Something else may be a password given the wrong way: the usage, and it is not repeated.
run 2 -- "$hash" pw-arg-17
grep -q "^Usage: " "$work/err" || fail "gmtool_hash with an argument: no usage"
grep -q "pw-arg-17" "$work/out" "$work/err" && fail "gmtool_hash repeated its argument"

run 0 -- "$hash"
grep -q '^[$]argon2id[$]' "$work/out" || fail "gmtool_hash: no Argon2id hash"

for input in '\n' '\r\n' ''; do
  printf '%b' "$input" >"$work/in"
  run 2 -- "$hash"
  [ ! -s "$work/out" ] || fail "gmtool_hash with input '$input': printed a hash"
  [ "$(lines "$work/err")" -eq 1 ] || fail "gmtool_hash with input '$input': no message"
done
echo "gmtool_hash: passed"
echo "cli: passed"
