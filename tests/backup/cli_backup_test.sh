#!/usr/bin/env bash
# postvault-cli backup: names, skips, overwrite only with --force, a consistent copy of an
# embedded database, and with PV_FBSERVER_DIR a database the private test server holds.
set -euo pipefail
cli=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$work/lock" "$work/src" "$work/out"

db="$work/src/MAIL.FDB"
"$cli" init-db "$db" >/dev/null || fail "init-db"
printf 'notes\n' > "$work/src/notes.txt"

out=$("$cli" backup "$db" "$work/src/notes.txt" --to "$work/out" --id 【完了】 --date 20240131)
echo "$out" | grep -qx "copied: $db -> $work/out/【完了】_MAIL_20240131.FDB" || fail "database name: $out"
echo "$out" | grep -qx "copied: $work/src/notes.txt -> $work/out/【完了】_notes_20240131.txt" || fail "file name: $out"
echo "$out" | tail -n 1 | grep -qx "バックアップ: 2件コピー、0件スキップ、0件失敗" || fail "summary: $out"
gfix -v -full "$work/out/【完了】_MAIL_20240131.FDB" -user SYSDBA || fail "copy does not check clean"
"$cli" list --db "$work/out/【完了】_MAIL_20240131.FDB" >/dev/null || fail "copy does not open"

# An existing copy is kept unless --force; then it is replaced.
printf 'older\n' > "$work/out/notes.txt"
out=$("$cli" backup "$work/src/notes.txt" --to "$work/out")
echo "$out" | grep -q "^skipped: " || fail "existing copy not skipped: $out"
[ "$(cat "$work/out/notes.txt")" = older ] || fail "existing copy replaced without --force"
"$cli" backup "$work/src/notes.txt" --to "$work/out" --force >/dev/null
[ "$(cat "$work/out/notes.txt")" = notes ] || fail "--force did not replace"

# A name already bearing the identifier is skipped; delimiter 無し.
cp "$work/src/notes.txt" "$work/src/【完了】B.txt"
out=$("$cli" backup "$work/src/【完了】B.txt" "$work/src/notes.txt" --to "$work/out" --id 【完了】 --delimiter 無し)
echo "$out" | grep -q "^skipped: $work/src/【完了】B.txt" || fail "prefixed file copied: $out"
[ -f "$work/out/【完了】notes.txt" ] || fail "delimiter 無し: $out"

# Usage and failures.
set +e
"$cli" backup "$db" --to "$work/out" --id ../x >/dev/null 2>&1; [ $? -eq 2 ] || fail "identifier ../x accepted"
"$cli" backup "$db" --to "$work/missing" >/dev/null 2>&1; [ $? -eq 1 ] || fail "missing backup folder"
"$cli" backup "$db" --to "$work/out" --delimiter x >/dev/null 2>&1; [ $? -eq 2 ] || fail "bad delimiter"
"$cli" backup "$db" --to "$work/src" >/dev/null 2>&1; [ $? -eq 0 ] || fail "same folder must skip, not fail"
set -e

if [ -n "${PV_FBSERVER_DIR:-}" ]; then
  dir=$PV_FBSERVER_DIR
  host="127.0.0.1/$(cat "$dir/port")"
  PV_DB_PASSWORD=$(cat "$dir/password")
  export PV_DB_PASSWORD
  sdb="$dir/data/backup-$$.fdb"
  "$cli" init-db "$sdb" --host "$host" >/dev/null || fail "server init-db"
  # A client keeps the database open on the server while the backup runs.
  mkfifo "$work/hold"
  isql-fb -q -user SYSDBA -password "$PV_DB_PASSWORD" "$host:$sdb" <"$work/hold" >/dev/null 2>&1 &
  holder=$!
  exec 7>"$work/hold"
  echo "select 1 from rdb\$database;" >&7
  sleep 1
  # Without --host the database the server holds cannot be frozen: reported, not copied.
  if "$cli" backup "$sdb" --to "$work/out" >"$work/held" 2>&1; then fail "held database copied"; fi
  grep -q "^failed: " "$work/held" || fail "held database not reported: $(cat "$work/held")"
  "$cli" backup "$sdb" --to "$work/out" --host "$host" >/dev/null || fail "server backup"
  gfix -v -full "$work/out/$(basename "$sdb")" -user SYSDBA || fail "server copy does not check clean"
  exec 7>&-
  wait "$holder" || true
  rm -f "$sdb"
fi
echo "cli backup test passed"
