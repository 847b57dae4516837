#!/usr/bin/env bash
# The first import into a new database reserves its free space with forced writes off while
# the database holds no message. Killed with SIGKILL while reserving, after reserving (forced
# writes still off), once forced writes are on again, and in the middle of the first import:
# one re-run stores every message exactly once, forced writes are on (MON$FORCED_WRITES = 1),
# the scratch table is gone and the engine's full validation finds no fault. A database that
# holds messages and was set to forced writes off by another tool gets them on at the import.
set -euo pipefail
cli=$1
gen=$2
gfix=${GFIX:-$(command -v gfix || echo /usr/bin/gfix)}
isql=${ISQL:-$(command -v isql-fb || command -v isql || echo /usr/bin/isql-fb)}
[ -x "$gfix" ] && [ -x "$isql" ] || { echo "SKIP: gfix or isql-fb missing"; exit 77; }
[ -f "$gen" ] || { echo "SKIP: gen_corpus.py missing"; exit 77; }
work=$(mktemp -d)
trap 'kill -9 "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" FIREBIRD_LOCK="$work/lock" POSTVAULT_USER_DATA_DIR="$work/pv"
mkdir -p "$HOME" "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$FIREBIRD_LOCK"

count=500
python3 "$gen" "$work/mail" --count $count --seed 5 --quiet
query() { # DB SQL: the single value
    printf 'set heading off;\n%s;\n' "$2" | "$isql" -q -user SYSDBA "$1" | tr -d ' \n'
}
forced() { query "$1" 'select MON$FORCED_WRITES from MON$DATABASE'; }

check_complete() { # DB LABEL
    local db=$1 label=$2
    [ "$(query "$db" 'select count(*) from Message_IdxTbl')" = $count ] || fail "$label: index rows"
    [ "$(query "$db" 'select count(*) from Message_DatTBL')" = $count ] || fail "$label: file rows"
    [ "$(query "$db" 'select count(distinct Message_ID) from Message_IdxTbl')" = $count ] ||
        fail "$label: a message is stored twice"
    [ "$(forced "$db")" = 1 ] || fail "$label: forced writes are off after the import"
    [ "$(query "$db" "select count(*) from RDB\$RELATIONS where RDB\$RELATION_NAME = 'PV_FIRST_IMPORT_SPACE'")" = 0 ] ||
        fail "$label: the scratch table is left"
    # Pages a killed transaction had taken and not yet linked are reported as orphans (page
    # warnings: unused space, not damage); any error is a fault.
    validation=$("$gfix" -v -full -user SYSDBA "$db" 2>&1) || fail "$label: gfix: $validation"
    faults=$(grep -v -e '^Summary of validation errors' -e 'page warnings' -e '^$' <<<"$validation" || true)
    [ -z "$faults" ] || fail "$label: gfix found faults: $validation"
}

rerun() { # DB LABEL
    set +e
    "$cli" import "$work/mail" --db "$1" >"$work/again.txt" 2>&1
    local rc=$?
    set -e
    [ $rc = 0 ] || fail "$2: the re-run exits $rc: $(cat "$work/again.txt")"
    grep -q '^refused:' "$work/again.txt" && fail "$2: the re-run refused mail"
    echo "$2: $(sed -n 2p "$work/again.txt") $(grep '^note:' "$work/again.txt" | tr '\n' ' ')"
    check_complete "$1" "$2"
}

# Killed at a step of the preparation (the run stops itself there and waits to be killed).
for step in reserving reserved forced-writes-on; do
    db="$work/$step.fdb"
    "$cli" init-db "$db" >/dev/null
    [ "$(forced "$db")" = 1 ] || fail "init-db made a database with forced writes off"
    POSTVAULT_TEST_IMPORT_PAUSE=$step "$cli" import "$work/mail" --db "$db" >"$work/first.txt" 2>"$work/first.err" &
    pid=$!
    for _ in $(seq 600); do grep -q "^paused: $step" "$work/first.err" && break; sleep 0.1; done
    grep -q "^paused: $step" "$work/first.err" || fail "$step: never paused: $(cat "$work/first.err")"
    kill -9 $pid
    wait $pid 2>/dev/null || true
    pid=
    case $step in
    reserving | reserved)
        [ "$(forced "$db")" = 0 ] || fail "$step: forced writes already on before the first message"
        [ "$(query "$db" 'select count(*) from Message_IdxTbl')" = 0 ] || fail "$step: a message was written"
        ;;
    forced-writes-on)
        [ "$(forced "$db")" = 1 ] || fail "$step: forced writes off after the preparation"
        ;;
    esac
    rerun "$db" "killed at $step"
    case $step in
    reserving | reserved) grep -q '^note: 前回準備の途中で中断された空のデータベースを作り直しました' "$work/again.txt" ||
        fail "$step: the unfinished preparation was not made again" ;;
    esac
done

# Killed in the middle of the first import: the time of a whole one measured first.
db="$work/timing.fdb"
"$cli" init-db "$db" >/dev/null
start=$(date +%s%N)
"$cli" import "$work/mail" --db "$db" >/dev/null 2>&1 || fail "the timing import failed"
full=$((($(date +%s%N) - start) / 1000000))
killed=0
for percent in 50 30 70 15 85; do
    db="$work/mid$percent.fdb"
    "$cli" init-db "$db" >/dev/null
    "$cli" import "$work/mail" --db "$db" --jobs 4 --batch 50 >/dev/null 2>&1 &
    pid=$!
    sleep "$(awk -v ms=$full -v p=$percent 'BEGIN { printf "%.2f", ms * p / 100000 }')"
    kill -9 $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    pid=
    stored=$(query "$db" 'select count(*) from Message_IdxTbl')
    if [ "$stored" -gt 0 ] && [ "$stored" -lt $count ]; then
        [ "$(forced "$db")" = 1 ] || fail "killed at ${percent}%: messages stored with forced writes off"
        rerun "$db" "killed during the first import (${percent}%, $stored stored)"
        killed=1
        break
    fi
done
[ $killed = 1 ] || fail "no kill landed in the middle of the first import (a whole one takes ${full} ms)"

# Forced writes switched off by another tool on a database holding messages: on again.
"$gfix" -write async -user SYSDBA "$db"
[ "$(forced "$db")" = 0 ] || fail "gfix did not switch forced writes off"
rerun "$db" "forced writes off with messages"
grep -q '^note: データベースの強制書き込み (forced writes) が無効だったため有効にしました' "$work/again.txt" ||
    fail "forced writes were switched on without a note"
echo ok
