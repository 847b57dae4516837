#!/usr/bin/env python3
"""Batch import of the generated corpus by postvault-cli beside mu (and notmuch), in one run.

Each tool runs on the same maildir, in turn, `--rounds` times (alternating, so machine load
hits all of them alike). For every run: wall time, messages per second, bytes the process
wrote to storage (write_bytes of /proc/PID/io, sampled until it exits), bytes the device
holding the work folder wrote meanwhile (/sys/block/DEV/stat; every process on the machine
counts there, so it is an upper bound on a shared machine), peak resident memory (VmHWM)
and, for postvault, the database file's size. Prints a table and the medians.

    bench/store/import_compare.py --cli build/rel/src/cli/postvault-cli \
        --corpus build/rel/bench-corpus/store-10000 [--count 10000] [--batch 200] [--rounds 3]
        [--scenario new|existing|free --second CORPUS] [--command import|store]

Scenarios (postvault's timed part, and mu's beside it):
  new       init-db, then import the corpus; time and bytes since init-db (init-db included).
            mu: init and index of the corpus.
  existing  a database holding --second (imported before, not timed), then the corpus.
            mu: the index of --second made before, then the corpus's files added to its
            maildir and indexed (only that is timed).
  free      a database that held --second, all of its messages deleted (the space freed by
            a read, the search index brought up to date), then the corpus. mu: as in new.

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


def device_of(path):
    """The block device (its /sys/block name) of the file system holding path, or None."""
    dev = os.stat(path).st_dev
    major, minor = os.major(dev), os.minor(dev)
    try:
        real = os.path.realpath(f"/sys/dev/block/{major}:{minor}")
    except OSError:
        return None
    if os.path.exists(os.path.join(real, "partition")):
        real = os.path.dirname(real)
    name = os.path.basename(real)
    return name if os.path.exists(f"/sys/block/{name}/stat") else None


DEVICE = None


def device_written():
    if not DEVICE:
        return 0
    with open(f"/sys/block/{DEVICE}/stat") as f:
        return int(f.read().split()[6]) * 512


def measured(cmd, env=None, stdout=subprocess.DEVNULL, state=None):
    """Runs cmd, sampling its io and memory every 20 ms; returns (seconds, state, rc)."""
    state = {} if state is None else state
    base = state.get("write", 0)
    state["write"] = 0
    dev0 = device_written()
    start = time.monotonic()
    p = subprocess.Popen(cmd, env=env, stdout=stdout, stderr=subprocess.PIPE)
    while p.poll() is None:
        sample(p.pid, state)
        time.sleep(0.02)
    secs = time.monotonic() - start
    state["write"] += base
    state["device"] = state.get("device", 0) + device_written() - dev0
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


def isql(db, sql, env):
    exe = shutil.which("isql-fb") or shutil.which("isql") or "/usr/bin/isql-fb"
    subprocess.run([exe, "-q", "-user", "SYSDBA", db], input=sql.encode(), env=env, check=True,
                   stdout=subprocess.DEVNULL)


def postvault_load(cli, command, db, corpus, files, batch, jobs, root, env, state=None):
    if command == "import":
        cmd = [cli, "import", corpus, "--db", db, "--batch", str(batch), "--jobs", str(jobs)]
    else:
        listfile = os.path.join(root, "files.txt")
        with open(listfile, "w") as f:
            f.write("\n".join(files) + "\n")
        cmd = [cli, "store", "--db", db, "--batch", str(batch), "--jobs", str(jobs),
               "--files-from", listfile]
    return measured(cmd, env=env, state=state)


def run_postvault(a, corpus, files, root):
    env = fresh_env(root)
    db = os.path.join(root, "bench.fdb")
    pre = None
    if a.scenario in ("existing", "free"):
        subprocess.run([a.cli, "init-db", db], env=env, check=True, stdout=subprocess.DEVNULL)
        second = os.path.abspath(a.second)
        s2, _, rc = postvault_load(a.cli, "import", db, second, [], a.batch, a.jobs, root, env)
        if rc != 0:
            return s2, {}, rc
        if a.scenario == "free":
            # Every message deleted, then read once in a later transaction: the engine frees
            # the pages of the deleted rows and their blobs.
            isql(db, "delete from Message_IdxTbl; delete from Message_DatTBL; commit;\n"
                     "select count(*) from Message_IdxTbl; select count(*) from Message_DatTBL;"
                     " commit;\n", env)
            # The search index applies the deletions its trigger noted, as it would before
            # the next import in use; not timed.
            subprocess.run([a.cli, "search-index", "update", "--db", db], env=env, check=True,
                           stdout=subprocess.DEVNULL)
        pre = os.path.getsize(db)
    st = {}
    secs0 = 0.0
    if a.scenario == "new":
        secs0, st, _ = measured([a.cli, "init-db", db], env=env, state=st)
    secs, st, rc = postvault_load(a.cli, a.command, db, os.path.abspath(corpus), files, a.batch,
                                  a.jobs, root, env, state=st)
    st["dbsize"] = os.path.getsize(db)
    if pre is not None:
        st["grown"] = st["dbsize"] - pre
    st["forced"] = forced_writes(db, env)
    return secs0 + secs, st, rc


def forced_writes(db, env):
    exe = shutil.which("isql-fb") or shutil.which("isql") or "/usr/bin/isql-fb"
    out = subprocess.run([exe, "-q", "-user", "SYSDBA", db], env=env, capture_output=True,
                         input=b"set heading off;\nselect MON$FORCED_WRITES from MON$DATABASE;\n")
    return out.stdout.decode().strip()


def run_mu(maildir, root, before=None):
    env = fresh_env(root)
    muhome = os.path.join(root, "mu")
    if before:
        # An index holding `before`, then the corpus's files added beside them: only the
        # second index is timed. Links, so the files are the same bytes on the same disk.
        both = os.path.join(root, "maildir")
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(both, sub))
        for n in os.listdir(os.path.join(before, "cur")):
            os.link(os.path.join(before, "cur", n), os.path.join(both, "cur", n))
        subprocess.run(["mu", "init", "--muhome", muhome, "--maildir", both], env=env,
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["mu", "index", "--muhome", muhome, "--quiet"], env=env, check=True)
        for n in os.listdir(os.path.join(maildir, "cur")):
            os.link(os.path.join(maildir, "cur", n), os.path.join(both, "cur", "b-" + n))
        return measured(["mu", "index", "--muhome", muhome, "--quiet"], env=env)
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
    ap.add_argument("--batch", type=int, default=200)
    ap.add_argument("--command", choices=["import", "store"], default="import")
    ap.add_argument("--scenario", choices=["new", "existing", "free"], default="new")
    ap.add_argument("--second", help="the other corpus (existing, free)")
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
    if a.scenario != "new" and not a.second:
        ap.error("--second CORPUS is needed for this scenario")
    base = a.workdir or os.path.dirname(os.path.abspath(a.corpus))
    global DEVICE
    DEVICE = device_of(base)
    print(f"corpus: {n} messages, {corpus_bytes / 1e6:.0f} MB; scenario {a.scenario}, "
          f"{a.command}, batch {a.batch}, jobs {a.jobs}; device {DEVICE}; "
          f"load average {os.getloadavg()[0]:.1f}")

    tools = a.only or (["postvault", "mu"] + ([] if a.no_notmuch else ["notmuch"]))
    results = {t: [] for t in tools}
    for r in range(a.rounds):
        for t in tools:
            root = tempfile.mkdtemp(prefix=f"import-{t}-", dir=base)
            try:
                if t == "postvault":
                    secs, st, rc = run_postvault(a, a.corpus, files, root)
                elif t == "mu":
                    before = os.path.abspath(a.second) if a.scenario == "existing" else None
                    secs, st, rc = run_mu(os.path.abspath(a.corpus), root, before)
                else:
                    secs, st, rc = run_notmuch(os.path.abspath(a.corpus), root)
            finally:
                shutil.rmtree(root, ignore_errors=True)
            results[t].append((secs, st))
            extra = f", db {st['dbsize'] / 1e6:.0f} MB" if "dbsize" in st else ""
            if "grown" in st:
                extra += f" (grew {st['grown'] / 1e6:.0f} MB)"
            if "forced" in st:
                extra += f", forced writes {st['forced']}"
            print(f"round {r + 1} {t:9s} {secs:7.1f} s {n / secs:7.0f} msg/s  written "
                  f"{st.get('write', 0) / 1e6:7.0f} MB ({st.get('write', 0) / corpus_bytes:.2f} x "
                  f"corpus; device {st.get('device', 0) / corpus_bytes:.2f} x)  peak RSS "
                  f"{st.get('hwm', 0) / 1e6:5.0f} MB{extra}  rc {rc}", flush=True)
    print("\nmedians:")
    med = {}
    for t in tools:
        secs = statistics.median(s for s, _ in results[t])
        wr = statistics.median(st.get("write", 0) for _, st in results[t])
        dv = statistics.median(st.get("device", 0) for _, st in results[t])
        hwm = statistics.median(st.get("hwm", 0) for _, st in results[t])
        med[t] = n / secs
        print(f"  {t:9s} {n / secs:7.0f} msg/s  written {wr / corpus_bytes:.2f} x corpus "
              f"(device {dv / corpus_bytes:.2f} x)  peak RSS {hwm / 1e6:.0f} MB")
    if "postvault" in med and "mu" in med:
        print(f"  postvault / mu speed: {med['postvault'] / med['mu']:.2f}")


if __name__ == "__main__":
    main()
