#!/usr/bin/env bash
# A batch import killed with SIGKILL in the middle of a batch: every message of a committed
# batch is whole afterwards (index row, file row, file bytes identical), the killed batch left
# nothing behind, and the engine's full validation finds no fault.
set -euo pipefail
cli=$1
gfix=${GFIX:-$(command -v gfix || echo /usr/bin/gfix)}
isql=${ISQL:-$(command -v isql-fb || command -v isql || echo /usr/bin/isql-fb)}
[ -x "$gfix" ] && [ -x "$isql" ] || { echo "SKIP: gfix or isql-fb missing"; exit 77; }
work=$(mktemp -d)
trap 'kill -9 "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" FIREBIRD_LOCK="$work/lock" POSTVAULT_USER_DATA_DIR="$work/pv"
mkdir -p "$HOME" "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$FIREBIRD_LOCK" "$work/mail"

# Messages of about 400 KB each (a base64 attachment), so that a batch takes a while.
head -c 300000 /dev/urandom | base64 -w 76 >"$work/attachment.b64"
for i in $(seq -w 1 240); do
    {
        printf 'Message-ID: <durable-%s@example.jp>\r\n' "$i"
        printf 'Date: Tue, 02 Jun 2020 10:%02d:%02d +0900\r\n' $((10#$i / 60)) $((10#$i % 60))
        printf 'From: sender%s@example.jp\r\nTo: receiver@example.jp\r\n' "$i"
        printf 'Subject: message %s\r\nMIME-Version: 1.0\r\n' "$i"
        printf 'Content-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\n'
        printf 'Content-Type: text/plain; charset=UTF-8\r\n\r\nbody of %s\r\n--b\r\n' "$i"
        printf 'Content-Type: application/octet-stream; name="a%s.bin"\r\n' "$i"
        printf 'Content-Transfer-Encoding: base64\r\n\r\n'
        cat "$work/attachment.b64"
        printf '%s\r\n--b--\r\n' "$i"
    } >"$work/mail/m$i.eml"
done
ls "$work"/mail/m*.eml >"$work/all.txt"
head -20 "$work/all.txt" >"$work/first.txt"
tail -n +21 "$work/all.txt" >"$work/rest.txt"

db="$work/durable.fdb"
"$cli" init-db "$db" >/dev/null || fail "init-db"
"$cli" store --db "$db" --batch 20 --files-from "$work/first.txt" >"$work/out1.txt" ||
    fail "first batch: $(cat "$work/out1.txt")"

# The second run: killed once its first batch is committed and the next one is under way.
"$cli" store --db "$db" --batch 20 --files-from "$work/rest.txt" >"$work/out2.txt" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
    [ "$(grep -c '^stored: ' "$work/out2.txt" || true)" -ge 20 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "the import ended before it could be killed; make batches larger"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=

committed=$(cat "$work/out1.txt" "$work/out2.txt" | grep -c '^stored: ' || true)
[ "$committed" -ge 40 ] || fail "expected at least two committed batches, got $committed"
[ "$committed" -lt 240 ] || fail "the kill came after the whole import"
echo "committed before the kill: $committed of 240"

# The engine's own check of every page and record, twice. Pages the killed transaction had
# taken for its blobs but not yet linked are reported as orphans (page warnings: unused space,
# not damage; a plain validation does not always release them, so the second check may show
# them again); any error, or anything else, is a fault.
for pass in first second; do
    validation=$("$gfix" -v -full -user SYSDBA "$db" 2>&1) || fail "gfix ($pass): $validation"
    echo "$validation"
    faults=$(echo "$validation" | grep -v -e '^Summary of validation errors' -e 'page warnings' -e '^$' || true)
    [ -z "$faults" ] || fail "gfix found faults ($pass check): $validation"
done

count() {
    printf 'set heading off;\nselect count(*) from %s;\n' "$1" |
        "$isql" -q -user SYSDBA "$db" | tr -d ' \n'
}
idx=$(count Message_IdxTbl)
dat=$(count Message_DatTBL)
[ "$idx" = "$dat" ] || fail "half a message: $idx index rows, $dat file rows"
[ $((idx % 20)) = 0 ] || fail "a part of a batch was kept: $idx rows"
[ "$idx" -ge "$committed" ] || fail "committed messages are missing: $idx rows for $committed"

# Each reported message: both rows and the same bytes.
"$cli" list --db "$db" >"$work/list.txt"
cat "$work/out1.txt" "$work/out2.txt" | sed -n 's/^stored: //p' | while read -r file; do
    n=$(basename "$file" .eml | tr -dc 0-9)
    grep "\"MESSAGE_ID\":\"<durable-$n@example.jp>\".*\"MESSAGE_FILENAME\":\"m$n.eml\"" \
        "$work/list.txt" >/dev/null || fail "message $n is not whole in the list"
    date=$(grep "<durable-$n@" "$work/list.txt" | sed 's/.*"MESSAGE_DATE":"\([^"]*\)".*/\1/')
    "$cli" export --db "$db" --id "<durable-$n@example.jp>" --date "$date" "$work/x.eml" \
        >/dev/null || fail "export of message $n"
    cmp -s "$work/x.eml" "$file" || fail "message $n differs after the kill"
    rm -f "$work/x.eml"
done
echo "PASS"
