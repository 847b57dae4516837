#!/usr/bin/env python3
"""Bulk import speed and memory: postvault-cli import of a Maildir and of the same messages
as one mbox file, beside postvault-cli store (the store's own batch path) and mu on the same
Maildir, in one run; then mbox files of growing size to show that peak memory stays flat.

    bench/import/import_bench.py --cli build/dev/src/cli/postvault-cli \
        --workdir build/dev/bench-corpus [--count 5000] [--rounds 2] [--sizes 1,4]

The corpus comes from the shared gen_corpus.py (generated once into WORKDIR/import-COUNT);
the mbox is written by Python's mailbox module. --sizes N,M builds mbox files holding the
corpus N and M times over (each copy with its own Message-ID) for the memory figure.
mu is a benchmark peer only (package maildir-utils).
"""
import argparse
import mailbox
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "store"))
from import_compare import fresh_env, measured, run_mu, run_postvault  # noqa: E402


def build_mbox(maildir, path, copies):
    if os.path.exists(path):
        return
    box = mailbox.mbox(path + ".part")
    cur = os.path.join(maildir, "cur")
    names = sorted(os.listdir(cur))
    for c in range(copies):
        for name in names:
            with open(os.path.join(cur, name), "rb") as f:
                data = f.read()
            if c:
                data = data.replace(b"Message-ID: <", b"Message-ID: <copy%d." % c, 1)
            box.add(data)
    box.flush()
    box.close()
    os.rename(path + ".part", path)


def run_import(cli, paths, root, batch=None):
    env = fresh_env(root)
    db = os.path.join(root, "bench.fdb")
    subprocess.run([cli, "init-db", db], env=env, check=True, stdout=subprocess.DEVNULL)
    cmd = [cli, "import", "--db", db] + paths + (["--batch", str(batch)] if batch else [])
    secs, st, rc = measured(cmd, env=env)
    st["dbsize"] = os.path.getsize(db)
    return secs, st, rc


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--workdir", required=True)
    ap.add_argument("--count", type=int, default=5000)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--sizes", default="1,4")
    ap.add_argument("--jobs", type=int, default=4, help="store command: connections at once")
    a = ap.parse_args()

    gen = os.environ.get("PV_GEN_CORPUS", "/work/shared/tools/gen_corpus.py")
    os.makedirs(a.workdir, exist_ok=True)
    maildir = os.path.abspath(os.path.join(a.workdir, f"import-{a.count}"))
    if not os.path.isdir(os.path.join(maildir, "cur")):
        subprocess.run([sys.executable, gen, maildir, "--count", str(a.count), "--quiet"],
                       check=True)
        for side in ("needles.json", "manifest.tsv"):
            os.remove(os.path.join(maildir, side))
    cur = os.path.join(maildir, "cur")
    files = sorted(os.path.join(cur, n) for n in os.listdir(cur))
    n = len(files)
    corpus_bytes = sum(os.path.getsize(f) for f in files)
    mbox1 = os.path.join(a.workdir, f"import-{a.count}-x1.mbox")
    build_mbox(maildir, mbox1, 1)
    print(f"corpus: {n} messages, {corpus_bytes / 1e6:.0f} MB; mbox {os.path.getsize(mbox1) / 1e6:.0f}"
          f" MB; load average {os.getloadavg()[0]:.1f}", flush=True)

    runs = {
        "import Maildir": lambda root: run_import(a.cli, [maildir], root),
        "import mbox": lambda root: run_import(a.cli, [mbox1], root),
        f"store --batch 100 --jobs {a.jobs}": lambda root: run_postvault(a.cli, files, 100, root, a.jobs),
        "mu index": lambda root: run_mu(maildir, root),
    }
    results = {k: [] for k in runs}
    for r in range(a.rounds):
        for name, run in runs.items():
            root = tempfile.mkdtemp(prefix="import-bench-", dir=a.workdir)
            try:
                secs, st, rc = run(root)
            finally:
                shutil.rmtree(root, ignore_errors=True)
            results[name].append((secs, st))
            print(f"round {r + 1} {name:28s} {secs:7.1f} s {n / secs:6.0f} msg/s  peak RSS "
                  f"{st.get('hwm', 0) / 1e6:5.0f} MB  rc {rc}", flush=True)
    print("\nmedians:")
    med = {}
    for name in runs:
        secs = statistics.median(s for s, _ in results[name])
        hwm = statistics.median(st.get("hwm", 0) for _, st in results[name])
        med[name] = n / secs
        print(f"  {name:28s} {n / secs:6.0f} msg/s  peak RSS {hwm / 1e6:.0f} MB")
    store = [k for k in med if k.startswith("store")][0]
    for k in ("import Maildir", "import mbox"):
        print(f"  {k} / {store}: {med[k] / med[store]:.2f}; / mu: {med[k] / med['mu index']:.2f}")

    print("\nmemory by mbox size:")
    for copies in (int(s) for s in a.sizes.split(",")):
        path = os.path.join(a.workdir, f"import-{a.count}-x{copies}.mbox")
        build_mbox(maildir, path, copies)
        root = tempfile.mkdtemp(prefix="import-bench-", dir=a.workdir)
        try:
            secs, st, rc = run_import(a.cli, [path], root)
        finally:
            shutil.rmtree(root, ignore_errors=True)
        print(f"  mbox {os.path.getsize(path) / 1e6:6.0f} MB, {n * copies} messages: {secs:6.1f} s "
              f"{n * copies / secs:5.0f} msg/s  peak RSS {st.get('hwm', 0) / 1e6:.0f} MB  rc {rc}",
              flush=True)


if __name__ == "__main__":
    main()
