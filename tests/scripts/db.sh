#!/usr/bin/env bash
# scripts/db on its own: servers started at the same moment keep apart, a data directory that a
# start left half-made is made again and never started as it is.
#   tests/scripts/db.sh
set -euo pipefail
# A normal user's PATH on Debian, without /usr/sbin where mariadbd lives.
export PATH=/usr/local/bin:/usr/bin:/bin
db="$(cd "$(dirname "$0")/../.." && pwd)/scripts/db"
work="$(mktemp -d /tmp/gmtool-dbtest.XXXXXX)"
dirs=()
cleanup() {
  local d
  for d in "${dirs[@]}"; do "$db" stop "$d" >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "scripts_db: $*" >&2
  exit 1
}

# One statement as the directory's administrator, over TCP with the account of DIR/env.
sql() { mariadb --defaults-file="$1/admin.cnf" -N -B -e "$2"; }

# A server that runs: its own port, its own temporary directory, whole system tables.
check_server() {
  local dir="$1"
  "$db" status "$dir" >/dev/null || fail "$dir: no server runs"
  [ -f "$dir/data/gmtool-whole" ] || fail "$dir: the data directory has no mark"
  [ "$(sql "$dir" "SELECT @@tmpdir")" = "$dir/tmp" ] || fail "$dir: tmpdir is not $dir/tmp"
  [ "$(sql "$dir" "SELECT COUNT(*) > 0 FROM mysql.global_priv")" = 1 ] ||
    fail "$dir: no accounts in mysql.global_priv"
  [ "$(sql "$dir" "SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = 'gm'")" = 1 ] ||
    fail "$dir: no gm schema"
}

port_of() { sed -n 's/^export GMTOOL_TEST_DB_PORT=//p' "$1/env"; }

# ---- Three starts at the same moment: two directories, one of them twice.
a="$work/a" b="$work/b"
dirs+=("$a" "$b")
"$db" start "$a" >"$work/a1.out" 2>&1 &
p1=$!
"$db" start "$b" >"$work/b.out" 2>&1 &
p2=$!
"$db" start "$a" >"$work/a2.out" 2>&1 &
p3=$!
for p in $p1 $p2 $p3; do
  wait "$p" || { cat "$work"/*.out >&2; fail "a start at the same moment failed"; }
done
check_server "$a"
check_server "$b"
[ "$(port_of "$a")" != "$(port_of "$b")" ] || fail "both servers have port $(port_of "$a")"
grep -q "already running" "$work/a1.out" "$work/a2.out" ||
  fail "the second start of $a did not find the first one's server"
"$db" stop "$a" >/dev/null
"$db" stop "$b" >/dev/null
echo "three starts at once: passed"

# ---- What an interrupted start leaves: each is made again, then the server starts.
half_made() {
  local dir="$1"
  case "$2" in
    empty) mkdir -p "$dir/data" ;;
    # What the check before this script's mark accepted as whole.
    system-schema-only) mkdir -p "$dir/data/mysql" && touch "$dir/data/mysql/db.frm" ;;
    unmarked) cp -a "$a/data" "$dir/data" && rm "$dir/data/gmtool-whole" ;;
    new-beside-it) mkdir -p "$dir/data.new.Xy12ab/mysql" ;;
    a-file) touch "$dir/data" ;;
  esac
}
for shape in empty system-schema-only unmarked new-beside-it a-file; do
  dir="$work/$shape"
  dirs+=("$dir")
  mkdir -p "$dir"
  half_made "$dir" "$shape"
  [ -d "$dir/data" ] && touch "$dir/data/planted"
  "$db" start "$dir" >"$work/$shape.out" 2>&1 || { cat "$work/$shape.out" >&2; fail "$shape: start failed"; }
  [ -e "$dir/data/planted" ] && fail "$shape: the half-made directory was started as it was"
  compgen -G "$dir/data.new.*" >/dev/null && fail "$shape: the half-made new directory is still there"
  if [ "$shape" != new-beside-it ]; then
    grep -q "$dir/data is not known to be whole" "$work/$shape.out" ||
      fail "$shape: start did not name the directory it made again"
  fi
  check_server "$dir"
  "$db" stop "$dir" >/dev/null
done
echo "half-made directories made again: passed"

# ---- A start killed while mariadb-install-db runs, then started again.
k="$work/killed"
dirs+=("$k")
mkdir -p "$k"
setsid "$db" start "$k" >"$work/killed.out" 2>&1 &
group=$!
for _ in $(seq 600); do
  compgen -G "$k/data.new.*/mysql" >/dev/null && break
  sleep 0.05
done
compgen -G "$k/data.new.*/mysql" >/dev/null || fail "mariadb-install-db never began to fill $k"
kill -KILL -- "-$group" 2>/dev/null || true
wait "$group" 2>/dev/null || true
[ -e "$k/data" ] && fail "an interrupted start left $k/data in place"
"$db" start "$k" >"$work/killed-again.out" 2>&1 || { cat "$work/killed-again.out" >&2; fail "the start after the kill failed"; }
check_server "$k"
echo "start killed during initialisation: passed"

# ---- A restart refuses a data directory without its mark, naming it; a start makes it again.
"$db" stop "$k" >/dev/null
rm "$k/data/gmtool-whole"
if "$db" restart "$k" >"$work/restart.out" 2>&1; then fail "restart started an unmarked $k/data"; fi
grep -q "$k/data is not known to be whole" "$work/restart.out" || fail "restart did not name $k/data"
"$db" status "$k" >/dev/null && fail "a server runs on the unmarked $k/data"
"$db" start "$k" >/dev/null 2>&1 || fail "start did not make $k/data again"
check_server "$k"
echo "restart of an unmarked directory refused: passed"
echo "scripts_db: passed"
