#!/usr/bin/env bash
# Starts and stops the test SMTP servers of smtp_servers.py (ctest fixture pair).
#   smtp_fixture.sh start DIR   fresh DIR, servers running, DIR/ports.json written, DIR/pid
#   smtp_fixture.sh stop DIR    stops the servers started in DIR, by their process id
set -euo pipefail
cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
case $cmd in
  start)
    if [ -f "$dir/pid" ]; then kill "$(cat "$dir/pid")" 2>/dev/null || true; fi
    rm -rf "$dir"; mkdir -p "$dir"
    /usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null || { echo "aiosmtpd missing for /usr/bin/python3" >&2; exit 1; }
    setsid /usr/bin/python3 "$here/smtp_servers.py" "$dir" >"$dir/server.log" 2>&1 < /dev/null &
    echo $! > "$dir/pid"
    for _ in $(seq 300); do
      [ -f "$dir/ports.json" ] && exit 0
      kill -0 "$(cat "$dir/pid")" 2>/dev/null || { cat "$dir/server.log" >&2; exit 1; }
      sleep 0.1
    done
    echo "SMTP servers did not start" >&2; cat "$dir/server.log" >&2; exit 1 ;;
  stop)
    [ -f "$dir/pid" ] || exit 0
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/pid" ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
