#!/usr/bin/python3
"""Figures for a shared archive on a Firebird server (a benchmark, not a test).

1. Import throughput of 1, 2 and 4 postvault-cli import runs at once, each of its own
   corpus, into one fresh database on a private server (tools/fbserver on 127.0.0.1), beside
   the embedded import of the same corpora (one run: an embedded database has one writer
   process).
2. Search latency (median, p95) of postvault-cli search --body on that database, idle and
   while 4 importers run: the time the search itself reports (--timing, after connecting)
   and the whole command (process start and connection included).

usage: bench/server/server_bench.py [--count N] [--searches N] [--work DIR]
       (build first: tools/build dev; gen_corpus.py from ../shared/tools)
Writes a Markdown table on standard output.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from serverclients import Clients, Server, make_corpora, wait_all  # noqa: E402

CLI = os.path.join(REPO, "build", "dev", "src", "cli", "postvault-cli")
NEEDLES = ("zebrafish", "稟議書")


def p95(values):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(0.95 * (len(s) - 1))))]


def import_concurrently(clients, folders, label):
    start = time.monotonic()
    runs = [clients.start("%s%d" % (label, i), "import", f) for i, f in enumerate(folders)]
    if wait_all(runs, timeout=3600):
        raise RuntimeError("imports did not end")
    seconds = time.monotonic() - start
    for p in runs:
        if p.returncode != 0:
            raise RuntimeError("%s failed" % p.name)
    return seconds


def embedded_import(work, folders, serial):
    db = os.path.join(work, "embedded-%d.fdb" % serial)
    env_clients = Clients(CLI, None, db, work)
    env = env_clients.env("embedded")
    subprocess.run([CLI, "init-db", db], env=env, check=True, capture_output=True)
    start = time.monotonic()
    subprocess.run([CLI, "import", "--db", db] + folders, env=env, check=True,
                   capture_output=True)
    return time.monotonic() - start


def search_once(clients, needle):
    start = time.monotonic()
    code, _, err = clients.run("search", "search", "--body", needle, "--timing")
    wall = (time.monotonic() - start) * 1000
    if code != 0:
        raise RuntimeError("search: " + err)
    m = re.search(r"in ([0-9.]+) ms \((\w+)", err)
    return float(m.group(1)), wall, m.group(2)


def latency(clients, count):
    inner, wall, how = [], [], {}
    for i in range(count):
        a, b, h = search_once(clients, NEEDLES[i % 2])
        inner.append(a)
        wall.append(b)
        how[h] = how.get(h, 0) + 1
    return inner, wall, how


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=500, help="messages per corpus")
    ap.add_argument("--searches", type=int, default=40)
    ap.add_argument("--work", default=None)
    a = ap.parse_args()
    work = a.work or tempfile.mkdtemp(prefix="pv-server-bench-")
    os.makedirs(work, exist_ok=True)
    corpora = make_corpora(os.path.join(work, "corpus"), range(401, 409), a.count)
    folders = [c.folder for c in corpora]
    sizes = [sum(os.path.getsize(os.path.join(c.folder, "cur", f))
                 for f in os.listdir(os.path.join(c.folder, "cur"))) for c in corpora]
    server = Server(REPO, os.path.join(work, "fbserver"))
    server.start()
    rows = []
    try:
        for k in (1, 2, 4):
            db = server.database("bench-%d.fdb" % k)
            clients = Clients(CLI, server, db, os.path.join(work, "clients-%d" % k))
            os.makedirs(clients.work, exist_ok=True)
            clients.create_database()
            seconds = import_concurrently(clients, folders[:k], "import")
            embedded = embedded_import(work, folders[:k], k)
            mb = sum(sizes[:k]) / 1e6
            rows.append((k, k * a.count, mb, seconds, embedded))
        # Search latency on the database of the 4-importer run: idle, then with 4 importers
        # of 4 more corpora running.
        idle = latency(clients, a.searches)
        busy_inner, busy_wall, busy_how = [], [], {}
        runs = [clients.start("load%d" % i, "import", f) for i, f in enumerate(folders[4:8])]
        i = 0
        while any(p.poll() is None for p in runs):
            x, y, h = search_once(clients, NEEDLES[i % 2])
            busy_inner.append(x)
            busy_wall.append(y)
            busy_how[h] = busy_how.get(h, 0) + 1
            i += 1
        wait_all(runs, timeout=3600)
    finally:
        server.stop()

    print("| importers at once | messages | MB | server: s | server: msg/s | "
          "embedded (one run): s | embedded: msg/s |")
    print("|---|---|---|---|---|---|---|")
    for k, n, mb, s, e in rows:
        print("| %d | %d | %.0f | %.1f | %.0f | %.1f | %.0f |" % (k, n, mb, s, n / s, e, n / e))
    print()
    print("| search --body (%d messages stored) | runs | median ms | p95 ms | "
          "command median ms | command p95 ms | answered by |" % (4 * a.count))
    print("|---|---|---|---|---|---|---|")
    for label, (inner, wall, how) in (("idle", idle),
                                       ("4 importers running", (busy_inner, busy_wall,
                                                                busy_how))):
        print("| %s | %d | %.1f | %.1f | %.0f | %.0f | %s |" % (
            label, len(inner), statistics.median(inner), p95(inner), statistics.median(wall),
            p95(wall), ", ".join("%s %d" % kv for kv in sorted(how.items()))))
    if not a.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
