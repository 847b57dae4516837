#!/usr/bin/env bash
# postvault-cli init-db, store, list and export through the private test server
# (tools/fbserver, directory in PV_FBSERVER_DIR).
set -euo pipefail
cli=$1
fixtures=$2
dir=${PV_FBSERVER_DIR:?run through ctest (fixture store_fbserver)}
fail() { echo "FAIL: $*" >&2; exit 1; }
host="127.0.0.1/$(cat "$dir/port")"
PV_DB_PASSWORD=$(cat "$dir/password")
export PV_DB_PASSWORD
db="$dir/data/cli-$$.fdb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" init-db "$db" --host "$host" | grep -q created || fail "init-db on the server"
if "$cli" init-db "$db" --host "$host" 2>/dev/null; then fail "server init-db overwrote"; fi
out=$("$cli" store --db "$db" --host "$host" "$fixtures/first.eml")
[ "$out" = "stored: $fixtures/first.eml" ] || fail "store: $out"
list=$("$cli" list --db "$db" --host "$host")
echo "$list" | grep -q '"MESSAGE_SUBJECT":"件名テスト"' || fail "list: $list"
date=$(echo "$list" | sed 's/.*"MESSAGE_DATE":"\([^"]*\)".*/\1/')
"$cli" export --db "$db" --host "$host" --id "<first@example.jp>" --date "$date" "$work/out.eml" >/dev/null
cmp "$work/out.eml" "$fixtures/first.eml" || fail "export differs"
if PV_DB_PASSWORD=wrong "$cli" list --db "$db" --host "$host" 2>"$work/err"; then
  fail "wrong password accepted"
fi
grep -q "password" "$work/err" || fail "no engine text for a wrong password"
echo "cli server test passed"
