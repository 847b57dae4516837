#!/usr/bin/env bash
# postvault-cli as mu and notmuch users expect it: --version, COMMAND --help, --opt=value, text
# or JSON output, one set of database options; the default place before and after the first
# database; a data folder left open to others is the user's alone again at the next start.
set -euo pipefail
cli=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share TMPDIR=$work/tmp
export FIREBIRD_LOCK=$work/firebird POSTVAULT_COMMON_DATA_DIR=$work/common
unset POSTVAULT_USER_DATA_DIR POSTVAULT_EXE_DIR
mkdir -p "$HOME" "$TMPDIR" "$FIREBIRD_LOCK"
data=$XDG_DATA_HOME/Kirvane/PostvaultDB
run() { # EXPECTED-EXIT ARGS...: runs the program, output in $work/out and $work/err
  local want=$1 rc=0
  shift
  "$cli" "$@" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = "$want" ] || fail "postvault-cli $*: exit $rc, not $want: $(cat "$work/err")"
}

# --version and -V, without the commands module.
run 0 --version
grep -qx "postvault-cli (Postvault) [0-9][0-9.]*" "$work/out" || fail "--version: $(cat "$work/out")"
run 0 -V
# COMMAND --help / -h / help COMMAND: the command's help on standard output, exit 0, even
# where the rest of the line does not fit (show without --id).
for args in "list --help" "list -h" "help list" "show --db=x.fdb --help" "tnef -h"; do
  # shellcheck disable=SC2086
  run 0 $args
  grep -q "^usage: postvault-cli ${args##* }" "$work/out" ||
    grep -q "^usage: postvault-cli $(echo "$args" | awk '{print ($1=="help") ? $2 : $1}')" "$work/out" ||
    fail "$args: $(head -2 "$work/out")"
  [ -s "$work/err" ] && fail "$args wrote to stderr: $(cat "$work/err")"
done
run 0 list --help
grep -q -- "--format text|json" "$work/out" || fail "list --help names --format"
grep -q -- "--db DB" "$work/out" || fail "list --help names --db"
# A value taken by an option is not a help request.
run 2 search --subject -h --bogus
grep -q "unknown option --bogus" "$work/err" || fail "value -h"
run 2 list --limit=x
grep -q -- "--limit needs a whole number of at least 0, not 'x'" "$work/err" || fail "--limit=x"
run 2 search --and=yes
grep -q -- "--and takes no value" "$work/err" || fail "--and=yes"
run 2 list --format xml
grep -q -- "--format takes text or json, not 'xml'" "$work/err" || fail "--format xml"

# Before any database: reading commands say so and how to make one, and create nothing.
for cmd in list "search --subject x" "show --id <a@b> --date 2024/01/01" "search-index status"; do
  # shellcheck disable=SC2086
  run 1 $cmd
  grep -q "not found: there is no database yet at $data/Postvault.fdb; create it with \"postvault-cli init-db\"" \
    "$work/err" || fail "$cmd: $(cat "$work/err")"
done
[ -e "$data" ] && fail "a reading command created the data folder"
run 1 list --db "$work/none.fdb"
grep -q "not found: no database at $work/none.fdb" "$work/err" || fail "named missing db: $(cat "$work/err")"

# init-db without a path makes the data folder (owner-only) and its database, once.
run 0 init-db
grep -qx "created: $data/Postvault.fdb" "$work/out" || fail "init-db: $(cat "$work/out")"
[ "$(stat -c %a "$data")" = 700 ] || fail "data folder mode $(stat -c %a "$data")"
[ "$(stat -c %a "$XDG_DATA_HOME/Kirvane")" = 700 ] || fail "Kirvane folder mode"
[ "$(stat -c %a "$data/Postvault.fdb")" = 600 ] || fail "database mode"
run 1 init-db
grep -q "exists: " "$work/err" || fail "second init-db: $(cat "$work/err")"
run 0 list
[ -s "$work/out" ] && fail "an empty database lists nothing"

# The default database takes mail and lists it in both forms.
db=$data/Postvault.fdb
run 0 store --db="$db" "$fixtures/first.eml" "$fixtures/SECOND.EML"
run 0 list
[ "$(wc -l <"$work/out")" = 2 ] || fail "list: two JSON lines"
python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1])]' "$work/out" || fail "JSON lines"
run 0 list --format text
[ "$(wc -l <"$work/out")" = 3 ] || fail "text list: heading and two rows"
# The subject column starts at the same terminal column on every line, wide characters
# counted twice (髙橋 and 日時 are two columns a character).
python3 - "$work/out" <<'PY' || fail "text columns are not aligned: $(cat "$work/out")"
import sys, unicodedata
def width(s):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
starts = set()
for line, subject in zip(lines, ["題目", "Capital extension", "件名テスト"]):
    assert line.endswith(subject), line
    starts.add(width(line[: len(line) - len(subject)]))
assert len(starts) == 1, starts
PY
head -1 "$work/out" | grep -q "^日時  *送信者  *題目$" || fail "heading"
grep -q "^2024/03/05 05:07:09  髙橋 " "$work/out" || fail "row: $(cat "$work/out")"
run 0 search --format=text --subject "件名*"
[ "$(wc -l <"$work/out")" = 2 ] || fail "search text: $(cat "$work/out")"
grep -q "件名テスト" "$work/out" || fail "search text row"
run 0 search --body=zzznothing
[ -s "$work/out" ] && fail "search --body=: nothing matches"
date=$("$cli" list | python3 -c 'import json,sys; print([json.loads(l) for l in sys.stdin if "first@" in l][0]["MESSAGE_DATE"])')
run 0 show --id "<first@example.jp>" --date "$date" --format text
grep -qx "題目: 件名テスト" "$work/out" || fail "show text: $(cat "$work/out")"
grep -qx "送信者: 髙橋 <taka@example.jp>" "$work/out" || fail "show text sender"
run 0 show --id "<first@example.jp>" --date "$date"
python3 -c 'import json,sys; o=json.load(open(sys.argv[1])); assert o["Message_Subject"]=="件名テスト"' \
  "$work/out" || fail "show JSON"

# search and search-index take the database options every database command takes: a server
# that is not there is an error of the connection, not a usage error.
for cmd in "search --subject x" "search-index status" list; do
  # shellcheck disable=SC2086
  run 1 $cmd --host 127.0.0.1/1 --user nobody --db /srv/x.fdb
  grep -q "127.0.0.1" "$work/err" || fail "$cmd --host: $(cat "$work/err")"
  grep -q "usage" "$work/err" && fail "$cmd --host: a usage error"
done
run 0 search --host localhost --db "$db" --subject "件名*"
[ "$(wc -l <"$work/out")" = 1 ] || fail "search --host localhost"

# store at the default place makes the data folder and its database, as import does.
rm -rf "$XDG_DATA_HOME"
run 0 store "$fixtures/first.eml"
grep -qx "stored: $fixtures/first.eml" "$work/out" || fail "store at the default place: $(cat "$work/out")"
[ "$(stat -c %a "$data")" = 700 ] || fail "data folder made by store"
[ "$(stat -c %a "$data/Postvault.fdb")" = 600 ] || fail "database made by store"

# An import into a database elsewhere makes the data folder for its log owner-only too.
rm -rf "$XDG_DATA_HOME"
"$cli" init-db "$work/elsewhere.fdb" >/dev/null
run 0 import --db "$work/elsewhere.fdb" "$fixtures/first.eml"
[ "$(stat -c %a "$data")" = 700 ] || fail "data folder made by import: $(stat -c %a "$data")"
[ -e "$data/Postvault.fdb" ] && fail "import --db made the default database"
[ "$(stat -c %a "$data/import.log")" = 600 ] || fail "import.log mode"

# A data folder an older version left open is the user's alone after any command starts.
chmod 755 "$data"
run 0 list --limit 1 --db "$work/elsewhere.fdb"
[ "$(stat -c %a "$data")" = 700 ] || fail "data folder not tightened: $(stat -c %a "$data")"
echo "command-line conventions OK"
