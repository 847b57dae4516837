#!/usr/bin/env python3
"""Body search as whole processes: `postvault-cli search` beside mu and notmuch, same corpus,
same run, alternating. For each query: the time to the last row and to the 50th row (the
first page, read from the process's output as it comes), median and fastest of the rounds;
then the recall: Postvault's rows against the engine's own scan (`--scan`, identical output
required) and every tool's rows against the planted needles of needles.json.

    bench/search/search_compare.py --cli build/release/src/cli/postvault-cli \\
        --corpus DIR --work WORKDIR [--rounds 5] [--prepare]

--prepare imports the corpus (postvault-cli init-db + import), indexes it with mu and notmuch
into WORKDIR (once; kept for later runs) and prints those times. mu and notmuch are
benchmark peers (packages maildir-utils and notmuch).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

FIRST_PAGE = 50


def fresh_env(root):
    env = dict(os.environ)
    for name in ("TMPDIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                 "FIREBIRD_LOCK"):
        path = os.path.join(root, "env", name.lower())
        os.makedirs(path, exist_ok=True)
        env[name] = path
    env["POSTVAULT_USER_DATA_DIR"] = os.path.join(root, "env", "data")
    env["XDG_RUNTIME_DIR"] = os.path.join(root, "env", "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    env["NOTMUCH_CONFIG"] = os.path.join(root, "notmuch", "config")
    return env


def prepare(a, env):
    work = a.work
    db = os.path.join(work, "postvault.fdb")
    if not os.path.exists(db):
        subprocess.run([a.cli, "init-db", db], env=env, check=True, stdout=subprocess.DEVNULL)
        t = time.perf_counter()
        subprocess.run([a.cli, "import", a.corpus, "--db", db], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        print(f"prepare: postvault-cli import {time.perf_counter() - t:.1f} s")
    muhome = os.path.join(work, "mu")
    if not os.path.exists(muhome):
        subprocess.run(["mu", "init", "--muhome", muhome, "--maildir", a.corpus], env=env,
                       check=True, stdout=subprocess.DEVNULL)
        t = time.perf_counter()
        subprocess.run(["mu", "index", "--muhome", muhome, "--quiet"], env=env, check=True)
        print(f"prepare: mu index {time.perf_counter() - t:.1f} s")
    nm = os.path.join(work, "notmuch")
    if not os.path.exists(os.path.join(nm, "config")):
        os.makedirs(os.path.join(nm, "db"), exist_ok=True)
        with open(os.path.join(nm, "config"), "w") as f:
            f.write(f"[database]\npath={nm}/db\nmail_root={a.corpus}\n[new]\ntags=unread;\n"
                    "[user]\nname=bench\nprimary_email=b@example.com\n")
        t = time.perf_counter()
        subprocess.run(["notmuch", "new", "--quiet"], env=env, check=True,
                       stderr=subprocess.DEVNULL)
        print(f"prepare: notmuch new {time.perf_counter() - t:.1f} s")


def timed(cmd, env):
    """Whole process: (seconds to the FIRST_PAGE-th line or the end, seconds to the end,
    output lines, stderr)."""
    start = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lines = []
    first = None
    for line in p.stdout:
        lines.append(line)
        if len(lines) == FIRST_PAGE:
            first = time.perf_counter() - start
    err = p.stderr.read()  # small: the timing line or an error
    p.wait()
    end = time.perf_counter() - start
    if p.returncode != 0:
        sys.stderr.write(f"{cmd[0]} exited {p.returncode}: {err.decode(errors='replace')}\n")
    return (first if first is not None else end), end, lines, err.decode(errors="replace")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--prepare", action="store_true")
    ap.add_argument("--no-scan", action="store_true", help="skip the recall check by the scan")
    a = ap.parse_args()
    a.corpus = os.path.abspath(a.corpus)
    os.makedirs(a.work, exist_ok=True)
    env = fresh_env(a.work)
    if a.prepare:
        prepare(a, env)
    db = os.path.join(a.work, "postvault.fdb")
    muhome = os.path.join(a.work, "mu")

    # (name, postvault search arguments or a whole command, mu query, notmuch query)
    queries = [
        ("rare word zebrafish", ["--body", "zebrafish"], "zebrafish", "zebrafish"),
        ("稟議書", ["--body", "稟議書"], "稟議書", "稟議書"),
        ("two characters 会議", ["--body", "会議"], "会議", "会議"),
        ("half the bodies: meeting", ["--body", "meeting"], "meeting", "meeting"),
        ("half the bodies: the", ["--body", "the"], "the", "the"),
        ("start-up: one row", None, None, None),
    ]
    tools = ["postvault", "mu", "notmuch"]

    def command(tool, q):
        name, pv, muq, nmq = q
        if tool == "postvault":
            if pv is None:
                return [a.cli, "list", "--db", db, "--limit", "1"]
            return [a.cli, "search", "--db", db] + pv + ["--timing"]
        if tool == "mu":
            if muq is None:
                return ["mu", "find", "--muhome", muhome, "--maxnum", "1", "date:1970..2100"]
            # mu's own fields of a row (date, sender, subject) and the path, for the recall
            return ["mu", "find", "--muhome", muhome, "--fields", "l d f s", muq]
        if nmq is None:
            return ["notmuch", "search", "--limit=1", "*"]
        return ["notmuch", "search", "--output=files", nmq]

    results = {}
    outputs = {}
    timing_lines = {}
    for r in range(a.rounds + 1):  # the first round warms the caches and is not counted
        order = tools if r % 2 == 0 else list(reversed(tools))
        for q in queries:
            for tool in order:
                first, end, lines, err = timed(command(tool, q), env)
                if r == 0:
                    outputs[(q[0], tool)] = lines
                    continue
                results.setdefault((q[0], tool), []).append((first, end))
                if tool == "postvault" and err.strip():
                    timing_lines[q[0]] = err.strip().splitlines()[-1]

    print(f"corpus {a.corpus}, {a.rounds} rounds (median, fastest), whole processes")
    print("| query | tool | rows | first page (ms) | all rows (ms) | postvault's route |")
    print("|---|---|---|---|---|---|")
    for q in queries:
        for tool in tools:
            xs = results[(q[0], tool)]
            firsts = sorted(x[0] * 1000 for x in xs)
            ends = sorted(x[1] * 1000 for x in xs)
            rows = len(outputs[(q[0], tool)])
            route = timing_lines.get(q[0], "") if tool == "postvault" else ""
            print(f"| {q[0]} | {tool} | {rows} | {statistics.median(firsts):.1f} "
                  f"({firsts[0]:.1f}) | {statistics.median(ends):.1f} ({ends[0]:.1f}) | {route} |")

    # Recall against the planted needles, and Postvault's rows against the engine's scan.
    with open(os.path.join(a.corpus, "needles.json")) as f:
        needles = json.load(f)["needles"]
    ids = {}
    with open(os.path.join(a.corpus, "manifest.tsv")) as f:
        next(f)
        for line in f:
            cols = line.rstrip("\n").split("\t")
            ids[cols[0]] = cols[1]
    print("\n| needle | planted | postvault | mu | notmuch |")
    print("|---|---|---|---|---|")
    for word, files in needles.items():
        q = next(q for q in queries if q[2] == word)
        pv_ids = {json.loads(l)["MESSAGE_ID"] for l in outputs[(q[0], "postvault")]}
        want_ids = {ids[f] for f in files}
        # By file name: the peers print the paths they were given, links resolved or not.
        want_files = {os.path.basename(f) for f in files}
        mu_files = {os.path.basename(l.decode().split(" ")[0]) for l in outputs[(q[0], "mu")]}
        nm_files = {os.path.basename(l.decode().strip()) for l in outputs[(q[0], "notmuch")]}
        n = len(files)
        print(f"| {word} | {n} | {len(pv_ids & want_ids) / n:.2f} | "
              f"{len(mu_files & want_files) / n:.2f} | {len(nm_files & want_files) / n:.2f} |")
    if not a.no_scan:
        print()
        for q in queries:
            if q[1] is None:
                continue
            t = time.perf_counter()
            scan = subprocess.run([a.cli, "search", "--db", db] + q[1] + ["--scan"], env=env,
                                  stdout=subprocess.PIPE, check=True).stdout.splitlines(True)
            same = scan == outputs[(q[0], "postvault")]
            print(f"{q[0]}: rows {'equal' if same else 'DIFFER from'} the scan's "
                  f"({len(scan)} rows; the scan took {(time.perf_counter() - t) * 1000:.0f} ms)")


if __name__ == "__main__":
    main()
