#!/usr/bin/env bash
# A bulk import killed with SIGKILL at several points, with one writer and with four, then
# run again once: the re-run exits 0 with no refusal, every message is stored exactly once,
# sampled messages export byte-identical, and the body search's rows equal the plain scan's.
# Then SIGTERM: the run ends between messages with "中止しました" and its counts, never with
# a flood of refusals, and the next run stores the rest.
set -euo pipefail
cli=$1
gen=$2
isql=${ISQL:-$(command -v isql-fb || command -v isql || echo /usr/bin/isql-fb)}
[ -x "$isql" ] || { echo "SKIP: isql-fb missing"; exit 77; }
[ -f "$gen" ] || { echo "SKIP: gen_corpus.py missing"; exit 77; }
work=$(mktemp -d)
trap 'kill -9 "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" FIREBIRD_LOCK="$work/lock" POSTVAULT_USER_DATA_DIR="$work/pv"
mkdir -p "$HOME" "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$FIREBIRD_LOCK"

count=1200
python3 "$gen" "$work/mail" --count $count --seed 11 --quiet
rows() {
    printf 'set heading off;\nselect count(*) from %s;\n' "$2" | "$isql" -q -user SYSDBA "$1" | tr -d ' \n'
}
distinct() {
    printf 'set heading off;\nselect count(distinct Message_ID) from Message_IdxTbl;\n' |
        "$isql" -q -user SYSDBA "$1" | tr -d ' \n'
}

check_complete() { # DB LABEL
    local db=$1 label=$2
    [ "$(rows "$db" Message_IdxTbl)" = $count ] || fail "$label: $(rows "$db" Message_IdxTbl) index rows for $count messages"
    [ "$(rows "$db" Message_DatTBL)" = $count ] || fail "$label: $(rows "$db" Message_DatTBL) file rows for $count messages"
    [ "$(distinct "$db")" = $count ] || fail "$label: a message is stored twice"
    [ "$(printf 'set heading off;\nselect MON$FORCED_WRITES from MON$DATABASE;\n' | "$isql" -q -user SYSDBA "$db" | tr -d ' \n')" = 1 ] ||
        fail "$label: forced writes are off"
    # Five stored messages, exported, are the corpus files byte for byte.
    "$cli" list --db "$db" | python3 -c '
import json, sys
rows = [json.loads(l) for l in sys.stdin]
for r in rows[::len(rows) // 5][:5]:
    print(r["MESSAGE_ID"] + "\t" + r["MESSAGE_DATE"] + "\t" + r["MESSAGE_FILENAME"])
' >"$work/sample.tsv"
    [ "$(wc -l <"$work/sample.tsv")" = 5 ] || fail "$label: list gave no sample"
    while IFS=$'\t' read -r id date name; do
        "$cli" export --db "$db" --id "$id" --date "$date" "$work/out.eml" --force >/dev/null ||
            fail "$label: export of $id"
        base=${name%.eml}
        original=$(ls "$work/mail"/cur/"$base"* "$work/mail"/new/"$base"* 2>/dev/null | head -1 || true)
        [ -n "$original" ] || fail "$label: no corpus file for $name"
        cmp -s "$work/out.eml" "$original" || fail "$label: $id exports other bytes than $original"
    done <"$work/sample.tsv"
    for word in zebrafish 稟議書; do
        "$cli" search --db "$db" --body "$word" >"$work/index.txt"
        "$cli" search --db "$db" --body "$word" --scan >"$work/scan.txt"
        cmp -s "$work/index.txt" "$work/scan.txt" || fail "$label: the search for $word differs from the scan"
        [ -s "$work/scan.txt" ] || fail "$label: the scan finds no $word"
    done
}

trial=0
for jobs in 1 4; do
    for delay in 0.5 1.0 1.6; do
        trial=$((trial + 1))
        db="$work/crash$trial.fdb"
        "$cli" init-db "$db" >/dev/null
        "$cli" import "$work/mail" --db "$db" --jobs $jobs --batch 50 >"$work/first.txt" 2>&1 &
        pid=$!
        sleep $delay
        if ! kill -0 $pid 2>/dev/null; then
            echo "trial $trial: the import ended before ${delay}s; nothing to kill"
            wait $pid || true
        else
            kill -9 $pid
            wait $pid 2>/dev/null || true
        fi
        pid=
        set +e
        "$cli" import "$work/mail" --db "$db" --jobs $jobs --batch 50 >"$work/again.txt" 2>&1
        rc=$?
        set -e
        echo "trial $trial (--jobs $jobs, killed after ${delay}s): $(sed -n 2p "$work/again.txt")"
        [ $rc = 0 ] || fail "trial $trial: the re-run exits $rc: $(cat "$work/again.txt")"
        grep -q '^refused:' "$work/again.txt" && fail "trial $trial: the re-run refused mail: $(grep -m3 '^refused:' "$work/again.txt")"
        stored=$(sed -n 2p "$work/again.txt" | sed 's/stored \([0-9]*\), updated \([0-9]*\), unchanged \([0-9]*\).*/\1 \3/')
        read -r s u <<<"$stored"
        [ $((s + u)) = $count ] || fail "trial $trial: stored $s + unchanged $u is not $count"
        check_complete "$db" "trial $trial"
    done
done
# No temporary folder of the killed runs is left once a later run has started.
left=$(find "$TMPDIR" -maxdepth 1 -name 'postvault-import-*' | wc -l)
[ "$left" = 0 ] || fail "$left temporary folders of killed runs are left"

# SIGTERM: the run ends between messages with its summary.
db="$work/term.fdb"
"$cli" init-db "$db" >/dev/null
"$cli" import "$work/mail" --db "$db" --jobs 4 >"$work/term.txt" 2>&1 &
pid=$!
sleep 1
kill -0 $pid 2>/dev/null || fail "the import ended before it could be stopped"
kill -TERM $pid
set +e
wait $pid
rc=$?
set -e
pid=
cat "$work/term.txt" | head -5
[ $rc = 1 ] || fail "a stopped import exits $rc"
grep -q '^中止しました: 保存 [0-9]*、更新 0、変更なし 0、未処理 [0-9]*' "$work/term.txt" || fail "no cancel line"
grep -q 'shutdown' "$work/term.txt" && fail "the stop shut the connections down: $(grep -m2 shutdown "$work/term.txt")"
grep -q '^refused:' "$work/term.txt" && fail "the stop refused mail"
"$cli" import "$work/mail" --db "$db" >"$work/after.txt" 2>&1 || fail "the run after the stop: $(cat "$work/after.txt")"
check_complete "$db" "after SIGTERM"
echo "ok"
