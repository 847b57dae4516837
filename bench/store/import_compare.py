#!/usr/bin/env python3
"""Batch import of the generated corpus by postvault-cli beside mu (and notmuch), in one run.

Each tool runs on the same maildir, in turn, `--rounds` times (alternating, so machine load
hits all of them alike). For every run: wall time, messages per second, bytes the process
wrote to storage (write_bytes of /proc/PID/io, sampled until it exits), peak resident memory
(VmHWM) and, for postvault, the database file's size. Prints a table and the medians.

    bench/store/import_compare.py --cli build/rel/src/cli/postvault-cli \
        --corpus build/rel/bench-corpus/store-10000 [--count 10000] [--batch 100] [--rounds 3]

The corpus is generated with tools' gen_corpus.py when the folder does not exist yet.
mu and notmuch are benchmark peers only (packages maildir-utils and notmuch).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def sample(pid, state):
    try:
        with open(f"/proc/{pid}/io") as f:
            for line in f:
                k, v = line.split(":")
                if k == "write_bytes":
                    state["write"] = max(state.get("write", 0), int(v))
                if k == "read_bytes":
                    state["read"] = max(state.get("read", 0), int(v))
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    state["hwm"] = max(state.get("hwm", 0), int(line.split()[1]) * 1024)
    except (OSError, ValueError):
        pass


def measured(cmd, env=None, stdout=subprocess.DEVNULL):
    """Runs cmd, sampling its io and memory every 20 ms; returns (seconds, state, rc)."""
    state = {}
    start = time.monotonic()
    p = subprocess.Popen(cmd, env=env, stdout=stdout, stderr=subprocess.PIPE)
    while p.poll() is None:
        sample(p.pid, state)
        time.sleep(0.02)
    secs = time.monotonic() - start
    err = p.stderr.read().decode(errors="replace")
    if p.returncode != 0:
        sys.stderr.write(f"{cmd[0]} exited {p.returncode}: {err[-2000:]}\n")
    return secs, state, p.returncode


def fresh_env(root):
    env = dict(os.environ)
    for name in ("HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                 "FIREBIRD_LOCK"):
        path = os.path.join(root, name.lower())
        os.makedirs(path, exist_ok=True)
        env[name] = path
    env["POSTVAULT_USER_DATA_DIR"] = os.path.join(root, "data")
    env["XDG_RUNTIME_DIR"] = os.path.join(root, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def run_postvault(cli, files, batch, root, jobs=1):
    env = fresh_env(root)
    db = os.path.join(root, "bench.fdb")
    subprocess.run([cli, "init-db", db], env=env, check=True, stdout=subprocess.DEVNULL)
    listfile = os.path.join(root, "files.txt")
    with open(listfile, "w") as f:
        f.write("\n".join(files) + "\n")
    secs, st, rc = measured([cli, "store", "--db", db, "--batch", str(batch), "--jobs",
                             str(jobs), "--files-from", listfile], env=env)
    st["dbsize"] = os.path.getsize(db)
    return secs, st, rc


def run_mu(maildir, root):
    env = fresh_env(root)
    muhome = os.path.join(root, "mu")
    subprocess.run(["mu", "init", "--muhome", muhome, "--maildir", maildir], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    return measured(["mu", "index", "--muhome", muhome, "--quiet"], env=env)


def run_notmuch(maildir, root):
    env = fresh_env(root)
    cfg = os.path.join(root, "notmuch-config")
    # The index goes to a private folder, not into the corpus (mail_root is the maildir).
    db = os.path.join(root, "notmuch-db")
    os.makedirs(db)
    with open(cfg, "w") as f:
        f.write(f"[database]\npath={db}\nmail_root={maildir}\n"
                f"[new]\ntags=unread;\n[user]\nname=bench\nprimary_email=b@example.com\n")
    env["NOTMUCH_CONFIG"] = cfg
    return measured(["notmuch", "new", "--quiet"], env=env)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--count", type=int, default=10000)
    ap.add_argument("--batch", type=int, default=100)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=4, help="connections storing at once")
    ap.add_argument("--no-notmuch", action="store_true")
    ap.add_argument("--only", choices=["postvault", "mu", "notmuch"], action="append")
    ap.add_argument("--workdir", default=None, help="where databases go (same disk as corpus)")
    a = ap.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    gen = os.path.join(here, "..", "..", "..", "shared", "tools", "gen_corpus.py")
    gen = os.environ.get("PV_GEN_CORPUS", gen if os.path.exists(gen) else "/work/shared/tools/gen_corpus.py")
    if not os.path.isdir(os.path.join(a.corpus, "cur")):
        subprocess.run([sys.executable, gen, a.corpus, "--count", str(a.count), "--quiet"],
                       check=True)
    cur = os.path.join(a.corpus, "cur")
    files = sorted(os.path.join(cur, n) for n in os.listdir(cur))
    corpus_bytes = sum(os.path.getsize(f) for f in files)
    n = len(files)
    print(f"corpus: {n} messages, {corpus_bytes / 1e6:.0f} MB; batch {a.batch}, jobs {a.jobs}; "
          f"load average {os.getloadavg()[0]:.1f}")

    tools = a.only or (["postvault", "mu"] + ([] if a.no_notmuch else ["notmuch"]))
    results = {t: [] for t in tools}
    base = a.workdir or os.path.dirname(os.path.abspath(a.corpus))
    for r in range(a.rounds):
        for t in tools:
            root = tempfile.mkdtemp(prefix=f"import-{t}-", dir=base)
            try:
                if t == "postvault":
                    secs, st, rc = run_postvault(a.cli, files, a.batch, root, a.jobs)
                elif t == "mu":
                    secs, st, rc = run_mu(os.path.abspath(a.corpus), root)
                else:
                    secs, st, rc = run_notmuch(os.path.abspath(a.corpus), root)
            finally:
                shutil.rmtree(root, ignore_errors=True)
            results[t].append((secs, st))
            extra = f", db {st['dbsize'] / 1e6:.0f} MB" if "dbsize" in st else ""
            print(f"round {r + 1} {t:9s} {secs:7.1f} s {n / secs:7.0f} msg/s  written "
                  f"{st.get('write', 0) / 1e6:7.0f} MB ({st.get('write', 0) / corpus_bytes:.2f} x "
                  f"corpus)  peak RSS {st.get('hwm', 0) / 1e6:5.0f} MB{extra}  rc {rc}",
                  flush=True)
    print("\nmedians:")
    med = {}
    for t in tools:
        secs = statistics.median(s for s, _ in results[t])
        wr = statistics.median(st.get("write", 0) for _, st in results[t])
        hwm = statistics.median(st.get("hwm", 0) for _, st in results[t])
        med[t] = n / secs
        print(f"  {t:9s} {n / secs:7.0f} msg/s  written {wr / corpus_bytes:.2f} x corpus  "
              f"peak RSS {hwm / 1e6:.0f} MB")
    if "postvault" in med and "mu" in med:
        print(f"  postvault / mu speed: {med['postvault'] / med['mu']:.2f}")


if __name__ == "__main__":
    main()
