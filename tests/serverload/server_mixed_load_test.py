#!/usr/bin/python3
"""Eight programs at once on one database of a private Firebird server (tools/fbserver, a
folder and port of this test's own): four importers of different corpora, two searchers, a
lister and a deleter, with an index upkeep client beside them and a ninth importer SIGKILLed
in the middle of a batch.

Checks: no client is refused or fails (a lock conflict is waited out or retried); the
killed importer disturbs nobody and its re-run completes; every search during the load lists
each message at most once, at least the messages nobody touches and nothing outside the
corpora; at the end each message is stored exactly once in both tables and every search
(index and scan) equals the corpora's lists. The index upkeep: while one connection holds
the upkeep lock the others' catch-ups say busy and writers go on; once it is free a catch-up
runs while searches go on, and each of those searches is exact. gfix -v -full is clean.

usage: server_mixed_load_test.py CLI REPO WORKDIR
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from serverclients import (Clients, Server, expected_needle_rows, find_gen_corpus,  # noqa: E402
                           log_text, make_corpora, stored_keys, wait_all, wait_for_count)

PER_CORPUS = 150
DELETED = 60
NEEDLES = ("zebrafish", "稟議書")
BUSY_TEXT = "another connection is updating the index"

problems = []


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def problem(text):
    problems.append(text)


class Repeating(threading.Thread):
    """Runs step() again and again until stopped; a step's exception is a problem."""

    def __init__(self, name, step):
        super().__init__(name=name, daemon=True)
        self.step = step
        self.stopping = threading.Event()
        self.runs = 0

    def run(self):
        while not self.stopping.is_set():
            try:
                self.step()
                self.runs += 1
            except Exception as e:  # noqa: BLE001 - every failure is reported
                problem("%s: %s" % (self.name, e))
                return

    def stop(self):
        self.stopping.set()
        self.join(timeout=120)


def main():
    cli, repo, work = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    if not find_gen_corpus():
        print("SKIP: gen_corpus.py not found (set PV_GEN_CORPUS)")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    corpora = make_corpora(os.path.join(work, "corpus"), range(301, 308), PER_CORPUS)
    server = Server(repo, os.path.join(work, "fbserver"))
    server.start()
    try:
        run(cli, server, work, corpora)
    finally:
        server.stop()
    if problems:
        fail("\n".join(problems[:20]))
    shutil.rmtree(work, ignore_errors=True)
    print("server mixed load test passed")


def import_ok(p):
    out = log_text(p, "out")
    if p.returncode != 0 or "refused 0," not in out:
        problem("%s: exit %s\n%s%s" % (p.name, p.returncode, out, log_text(p, "err")))


def run(cli, server, work, corpora):
    db = server.database("mixed.fdb")
    clients = Clients(cli, server, db, os.path.join(work, "clients"))
    os.makedirs(clients.work)
    importing, kept, killed_corpus, late = corpora[:4], corpora[4], corpora[5], corpora[6]
    code, _, err = clients.create_database()
    if code != 0:
        fail("init-db: " + err)
    code, out, err = clients.run("seed", "import", kept.folder)
    if code != 0:
        fail("the first import: %s %s" % (out, err))

    # The deleter's messages: the first of the kept corpus, by the list's own dates.
    code, out, _ = clients.run("list", "list")
    dates = {r["MESSAGE_ID"]: r["MESSAGE_DATE"]
             for r in (json.loads(line) for line in out.splitlines() if line)}
    doomed = sorted(kept.ids)[:DELETED]
    stable = kept.keys - set(doomed)
    everything = set()
    for c in corpora:
        everything |= c.keys

    def search_step(needle):
        def step():
            rows, _ = clients.search_rows("--body", needle)
            if len(rows) != len(set(rows)):
                raise RuntimeError("a row listed twice")
            want = set(kept.needles.get(needle, [])) & stable
            if not want <= set(rows):
                raise RuntimeError("a stored message missing: %s" % (want - set(rows)))
            if not set(rows) <= everything:
                raise RuntimeError("a row from nowhere")
        return step

    def list_step():
        code, _, err = clients.run("list", "list", "--limit", "300")
        if code != 0:
            raise RuntimeError(err)

    upkeep = {"done": 0, "busy": 0}

    def upkeep_step():
        code, _, err = clients.run("upkeep", "search-index", "update")
        if code == 0:
            upkeep["done"] += 1
        elif BUSY_TEXT in err:
            upkeep["busy"] += 1
        else:
            raise RuntimeError(err)

    loops = [Repeating("searcher-%s" % n, search_step(n)) for n in NEEDLES]
    loops += [Repeating("lister", list_step), Repeating("upkeep", upkeep_step)]
    for t in loops:
        t.start()
    importers = [clients.start("import%d" % i, "import", c.folder, "--batch", "20")
                 for i, c in enumerate(importing)]
    # The ninth client: killed once some of its batches are in, while its next one is open.
    victim = clients.start("victim", "import", killed_corpus.folder, "--batch", "25",
                           "--jobs", "1")
    before = server.count(db, "Message_IdxTbl")
    wait_for_count(server, db, "Message_IdxTbl", before + 60, timeout=120)
    victim.send_signal(signal.SIGKILL)
    victim.wait()
    for doomed_id in doomed:
        date = dates[doomed_id].replace("-", "/").replace("T", " ")[:19]
        code, _, err = clients.run("delete", "delete", "--id", doomed_id, "--date", date)
        if code != 0:
            problem("delete %s: %s" % (doomed_id, err))
    hung = wait_all(importers, timeout=240)
    if hung:
        fail("importers did not end: %s" % hung)
    for p in importers:
        import_ok(p)
    print("load: searches %s, lists %d, upkeep %s" % (
        [t.runs for t in loops[:2]], loops[2].runs, upkeep))

    # One catch-up at a time: while a connection of ours holds the upkeep lock, the others'
    # catch-ups are busy and a writer goes on; the log then holds its messages.
    holder = subprocess.Popen(
        ["isql-fb", "-q", "%s:%s" % (server.host, db)], stdin=subprocess.PIPE,
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
        env=dict(os.environ, ISC_USER="SYSDBA", ISC_PASSWORD=server.password))
    holder.stdin.write("set transaction wait;\n"
                       "update PV_SEARCH_STATE set GENERATION = GENERATION + 1 where ID = 1;\n")
    holder.stdin.flush()
    time.sleep(1)
    rerun = clients.start("victim-again", "import", killed_corpus.folder)
    late_import = clients.start("late", "import", late.folder)
    if wait_all([rerun, late_import], timeout=240):
        fail("imports beside the held upkeep lock did not end")
    import_ok(rerun)
    import_ok(late_import)
    code, _, err = clients.run("upkeep", "search-index", "update")
    if code == 0 or BUSY_TEXT not in err:
        problem("a catch-up beside the held upkeep lock: exit %d %s" % (code, err))
    if server.count(db, "PV_SEARCH_LOG") == 0:
        problem("the log is empty although no catch-up could run")
    for t in loops:
        t.stop()
    holder.stdin.write("rollback;\nquit;\n")
    holder.stdin.close()
    holder.wait(timeout=60)

    # A catch-up with searches going on: each of them exact.
    expected = expected_needle_rows(corpora, gone=set(doomed))
    catch_up = clients.start("catch-up", "search-index", "update")
    exact_runs = 0
    while catch_up.poll() is None or exact_runs < 2:
        for needle in NEEDLES:
            rows, _ = clients.search_rows("--body", needle)
            if rows != expected[needle]:
                problem("search %s during the catch-up: %d rows, %d expected" % (
                    needle, len(rows), len(expected[needle])))
        exact_runs += 1
    # A search may have been catching up itself at that moment: busy is the upkeep lock
    # doing its work; the catch-up then ends with the next call.
    if catch_up.returncode != 0 and BUSY_TEXT not in log_text(catch_up, "err"):
        problem("the catch-up: " + log_text(catch_up, "err"))
    for _ in range(20):
        code, _, err = clients.run("upkeep", "search-index", "update")
        if code == 0:
            break
        if BUSY_TEXT not in err:
            problem("search-index update: " + err)
        time.sleep(0.5)
    print("searches during the catch-up: %d rounds" % exact_runs)

    want = everything - set(doomed)
    for table in ("Message_IdxTbl", "Message_DatTBL"):
        n = server.count(db, table)
        if n != len(want):
            problem("%s holds %d rows, %d expected" % (table, n, len(want)))
    if stored_keys(clients) != want:
        problem("the stored messages are not the corpora's less the deleted")
    if server.count(db, "PV_SEARCH_LOG") != 0:
        problem("changes left in the search log")
    for needle in NEEDLES:
        found, how = clients.search_rows("--body", needle)
        scanned, _ = clients.search_rows("--body", needle, scan=True)
        if how != "index" or found != expected[needle] or scanned != expected[needle]:
            problem("search %s at the end: %s %d rows, scan %d, expected %d" % (
                needle, how, len(found), len(scanned), len(expected[needle])))
    errors, warnings, text = server.gfix_full(db)
    if errors or warnings:
        problem("gfix -v -full:\n" + text)


if __name__ == "__main__":
    main()
