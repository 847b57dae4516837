#!/usr/bin/env bash
# postvault-cli init-db, store, list and export on an embedded database in a temp folder.
set -euo pipefail
cli=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

db="$work/cli.fdb"
"$cli" init-db "$db" | grep -q "created" || fail "init-db"
[ -s "$db" ] || fail "no database file"
size=$(stat -c %s "$db")
if "$cli" init-db "$db" 2>/dev/null; then fail "init-db overwrote an existing file"; fi
[ "$(stat -c %s "$db")" = "$size" ] || fail "existing file changed"

out=$("$cli" store --db "$db" "$fixtures/first.eml" "$fixtures/SECOND.EML" "$fixtures/noid.eml" || true)
echo "$out"
echo "$out" | grep -qx "stored: $fixtures/first.eml" || fail "first not stored"
echo "$out" | grep -qx "stored: $fixtures/SECOND.EML" || fail "second not stored"
echo "$out" | grep -qx "refused: $fixtures/noid.eml: このメールデータはDB更新できません" || fail "noid not refused"
# The same bytes again are left alone; other bytes under the same key pair overwrite.
again=$("$cli" store --db "$db" --batch 10 "$fixtures/first.eml")
[ "$again" = "unchanged: $fixtures/first.eml" ] || fail "the same file again was not left alone: $again"
{ cat "$fixtures/first.eml"; printf 'one more line\r\n'; } >"$work/first-changed.eml"
changed=$("$cli" store --db "$db" "$work/first-changed.eml")
[ "$changed" = "updated: $work/first-changed.eml" ] || fail "other bytes did not update: $changed"
back=$("$cli" store --db "$db" "$fixtures/first.eml")
[ "$back" = "updated: $fixtures/first.eml" ] || fail "the first bytes did not come back: $back"

# A long subject is cut for the index row and said so on the file's one line; an over-long
# id is refused with its own text; a file that is no mail is refused; one line per file.
long=$(printf 'あ%.0s' $(seq 300))
printf 'Message-Id: <long@example.jp>\r\nDate: Tue, 5 Mar 2024 00:00:00 +0000\r\nSubject: %s\r\n\r\nbody\r\n' "$long" >"$work/long.eml"
printf 'Message-Id: <%s>\r\nDate: Tue, 5 Mar 2024 00:00:00 +0000\r\nSubject: s\r\n\r\nbody\r\n' "$(printf 'x%.0s' $(seq 300))" >"$work/longid.eml"
: >"$work/empty.eml"
set +e
out=$("$cli" store --db "$db" "$work/long.eml" "$work/longid.eml" "$work/empty.eml")
rc=$?
set -e
echo "$out"
[ "$rc" = 1 ] || fail "store with refused files: exit $rc"
[ "$(echo "$out" | wc -l)" = 3 ] || fail "store: one line per file"
echo "$out" | grep -qx "stored: $work/long.eml (長すぎる項目を一覧用に切り詰めました: 題目)" || fail "long subject"
echo "$out" | grep -qx "refused: $work/longid.eml: メッセージIDが長すぎるため(256文字まで)、このメールデータはDB更新できません" || fail "long id"
echo "$out" | grep -qx "refused: $work/empty.eml: メールファイルではありません" || fail "empty file"
row=$("$cli" list --db "$db" | grep '<long@example.jp>') || fail "long subject not listed"
echo "$row" | python3 -c 'import json,sys; assert len(json.loads(sys.stdin.read())["MESSAGE_SUBJECT"]) == 256' ||
  fail "listed subject is not cut at 256 characters"
d=$(echo "$row" | sed 's/.*"MESSAGE_DATE":"\([^"]*\)".*/\1/')
"$cli" delete --db "$db" --id "<long@example.jp>" --date "$d" >/dev/null

list=$("$cli" list --db "$db")
echo "$list"
[ "$(echo "$list" | wc -l)" = 2 ] || fail "list should have two rows"
echo "$list" | head -1 | grep -q '"MESSAGE_ID":"<second@example.jp>"' || fail "newest first"
echo "$list" | grep -q '"MESSAGE_SUBJECT":"件名テスト"' || fail "Japanese subject"
echo "$list" | grep -q 'MAILBODY' && fail "list must not carry MAILBODY"
date=$(echo "$list" | grep first@ | sed 's/.*"MESSAGE_DATE":"\([^"]*\)".*/\1/')

"$cli" export --db "$db" --id "<first@example.jp>" --date "$date" "$work/out.eml" >/dev/null
cmp "$work/out.eml" "$fixtures/first.eml" || fail "export differs"
set +e
"$cli" export --db "$db" --id "<none@x>" --date "$date" "$work/none.eml" 2>"$work/err"
rc=$?
set -e
[ "$rc" = 1 ] || fail "export of a missing message: exit $rc"
grep -q "^postvault-cli export: not found: " "$work/err" || fail "missing message: $(cat "$work/err")"

# An existing file is replaced only with --force.
printf 'keep me' >"$work/taken.eml"
set +e
"$cli" export --db "$db" --id "<first@example.jp>" --date "$date" "$work/taken.eml" 2>"$work/err"
rc=$?
set -e
[ "$rc" = 1 ] || fail "export over an existing file: exit $rc"
[ "$(cat "$work/taken.eml")" = "keep me" ] || fail "export replaced a file without --force"
grep -q "^postvault-cli export: exists: " "$work/err" || fail "existing file: $(cat "$work/err")"
"$cli" export --db "$db" --id "<first@example.jp>" --date "$date" --force "$work/taken.eml" >/dev/null
cmp "$work/taken.eml" "$fixtures/first.eml" || fail "export --force did not replace"

# list --limit, show, export --dir with the template, delete.
[ "$("$cli" list --db "$db" --limit 1 | wc -l)" = 1 ] || fail "--limit 1"
"$cli" list --db "$db" --limit x 2>/dev/null && fail "--limit x accepted"
shown=$("$cli" show --db "$db" --id "<first@example.jp>" --date "$date")
echo "$shown" | grep -q '"Message_ID":"<first@example.jp>"' || fail "show: id"
echo "$shown" | grep -q '"MailBody":' || fail "show: body"
mkdir "$work/out"
"$cli" export --db "$db" --id "<first@example.jp>" --date "$date" --dir "$work/out" \
  --template "[Date]_[Subject]" >/dev/null || fail "export --dir"
exported=$(ls "$work/out")
echo "exported as: $exported"
case "$exported" in 20*_*.eml) ;; *) fail "template name: $exported" ;; esac
cmp "$work/out/$exported" "$fixtures/first.eml" || fail "export --dir differs"
"$cli" export --db "$db" --id "<first@example.jp>" --date "$date" 2>/dev/null && fail "export without target"
"$cli" delete --db "$db" --id "<first@example.jp>" --date "$date" | grep -q deleted || fail "delete"
[ "$("$cli" list --db "$db" | wc -l)" = 1 ] || fail "one row after delete"
"$cli" delete --db "$db" --id "<first@example.jp>" --date "$date" 2>/dev/null && fail "second delete succeeded"
"$cli" show --db "$db" --id "<first@example.jp>" --date "$date" 2>/dev/null && fail "show of a deleted message"

# Without --db: the database of the settings in force (here the data folder's first database).
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" POSTVAULT_USER_DATA_DIR="$work/data"
mkdir -p "$work/data" "$HOME"
"$cli" init-db "$work/data/Postvault.fdb" >/dev/null
"$cli" store --db "$work/data/Postvault.fdb" "$fixtures/first.eml" >/dev/null
"$cli" list | grep -q '<first@example.jp>' || fail "list without --db"
echo "cli store test passed"
