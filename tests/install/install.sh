#!/usr/bin/env bash
# cmake --install puts both programs into a prefix of their own, and they run from there: the
# console answers --help, the hash tool hashes a password read from standard input.
#   install.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d /tmp/gmtool-install.XXXXXX)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in gmtool gmtool_hash; do
  [[ -x "$prefix/bin/$program" ]] || { echo "not installed: bin/$program" >&2; exit 1; }
done

help="$("$prefix/bin/gmtool" --help)"
[[ "$help" == *gmtool* ]] || { echo "installed gmtool --help said: $help" >&2; exit 1; }

hash="$(printf '%s\n' '管理员 密码' | "$prefix/bin/gmtool_hash")"
[[ "$hash" == '$argon2id$'* ]] || { echo "installed gmtool_hash printed: $hash" >&2; exit 1; }
echo "installed and ran: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
