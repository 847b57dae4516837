#!/usr/bin/env python3
"""Peak memory of the search index for one message with a giant one-line body.

Writes an .eml whose text body is one line of SIZE megabytes (words, no line break, the word
'zebrafish' near its end), stores it in a fresh database without the index objects, then
measures `search-index create` (reads the body and indexes it: the index's own work) and a
body search afterwards, each as a whole process with its peak RSS.

    bench/search/giant_body.py --cli build/release/src/cli/postvault-cli --size 300 [--keep DIR]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def fresh_env(root):
    env = dict(os.environ)
    for name in ("TMPDIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                 "FIREBIRD_LOCK"):
        path = os.path.join(root, name.lower())
        os.makedirs(path, exist_ok=True)
        env[name] = path
    env["POSTVAULT_USER_DATA_DIR"] = os.path.join(root, "data")
    env["XDG_RUNTIME_DIR"] = os.path.join(root, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def write_mail(path, megabytes):
    words = [b"alpha", b"beta", b"gamma", b"delta", b"epsilon", b"report", b"meeting"]
    with open(path, "wb") as f:
        f.write(b"From: a@example.com\r\nTo: b@example.com\r\nSubject: giant\r\n"
                b"Message-ID: <giant@example.com>\r\nDate: Mon, 01 Jan 2024 10:00:00 +0000\r\n"
                b"MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n")
        total = megabytes << 20
        written, i = 0, 0
        block = []
        while written < total:
            w = words[i % len(words)] + str(i % 100003).encode() + b" "
            if total - written < 4096 and b"zebrafish " not in block:
                w = b"zebrafish "
            block.append(w)
            written += len(w)
            i += 1
            if len(block) >= 65536:
                f.write(b"".join(block))
                block = []
        f.write(b"".join(block) + b"\r\n")


def measured(cmd, env):
    start = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, env=env, capture_output=True,
                       text=True)
    secs = time.perf_counter() - start
    rss_kb = int(p.stderr.strip().splitlines()[-1])
    return secs, rss_kb / 1024, p


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--size", type=int, default=300, help="body size in MB")
    ap.add_argument("--keep")
    a = ap.parse_args()
    root = a.keep or tempfile.mkdtemp(prefix="pv-giant-")
    os.makedirs(root, exist_ok=True)
    env = fresh_env(root)
    mail = os.path.join(root, "giant.eml")
    if not os.path.exists(mail):
        write_mail(mail, a.size)
    db = os.path.join(root, "giant.fdb")
    if os.path.exists(db):
        os.remove(db)
    subprocess.run([a.cli, "init-db", db], env=env, check=True, stdout=subprocess.DEVNULL)
    subprocess.run([a.cli, "search-index", "--db", db, "drop"], env=env, check=True)
    secs, rss, p = measured([a.cli, "store", "--db", db, mail], env)
    print(f"store without index: {secs:.1f} s, peak RSS {rss:.0f} MB, exit {p.returncode}")
    secs, rss, p = measured([a.cli, "search-index", "--db", db, "create"], env)
    print(f"search-index create: {secs:.1f} s, peak RSS {rss:.0f} MB, exit {p.returncode}")
    if p.returncode != 0:
        print(p.stderr[-2000:], file=sys.stderr)
    for word in ("zebrafish", "absent"):
        secs, rss, p = measured([a.cli, "search", "--db", db, "--body", word, "--timing"], env)
        rows = len(p.stdout.splitlines())
        timing = [l for l in p.stderr.splitlines() if l.startswith("search:")]
        print(f"search {word}: {rows} rows, {secs:.1f} s, peak RSS {rss:.0f} MB, exit "
              f"{p.returncode}; {timing[0] if timing else ''}")
    status = subprocess.run([a.cli, "search-index", "--db", db, "status"], env=env,
                            capture_output=True, text=True)
    print("index status:", status.stdout.strip())
    if not a.keep:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
