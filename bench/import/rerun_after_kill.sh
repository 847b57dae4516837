#!/usr/bin/env bash
# The re-run of an import after the first run was killed with SIGKILL, beside a clean import of
# the same source into a new database, in the same run (and the peak memory of one message).
#   bench/import/rerun_after_kill.sh CLI SOURCE [KILL_AFTER_SECONDS] [JOBS]
# SOURCE is a Maildir or mbox (e.g. from ../shared/tools/gen_corpus.py). Prints one line each.
set -euo pipefail
cli=$1 source=$2 after=${3:-2} jobs=${4:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export FIREBIRD_LOCK="$work/lock" TMPDIR="$work/tmp" HOME="$work/home" POSTVAULT_USER_DATA_DIR="$work/pv"
mkdir -p "$FIREBIRD_LOCK" "$TMPDIR" "$HOME"
seconds() { local s e; s=$(date +%s.%N); "$@" >"$work/out.txt" 2>&1 || true; e=$(date +%s.%N); echo "$e - $s" | bc; }

"$cli" init-db "$work/clean.fdb" >/dev/null
clean=$(seconds "$cli" import "$source" --db "$work/clean.fdb" --jobs "$jobs")
echo "clean run:            ${clean} s  $(sed -n 2p "$work/out.txt")"

"$cli" init-db "$work/killed.fdb" >/dev/null
"$cli" import "$source" --db "$work/killed.fdb" --jobs "$jobs" >/dev/null 2>&1 &
pid=$!
sleep "$after"
kill -9 $pid 2>/dev/null || echo "(the first run ended before ${after} s)"
wait $pid 2>/dev/null || true
rerun=$(seconds "$cli" import "$source" --db "$work/killed.fdb" --jobs "$jobs")
echo "re-run after SIGKILL: ${rerun} s  $(sed -n 2p "$work/out.txt")"
