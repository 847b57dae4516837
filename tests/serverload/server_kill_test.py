#!/usr/bin/python3
"""A server killed in the middle of a load: three importers of different corpora and a
searcher on one database of a private Firebird server (tools/fbserver, its own folder and
port); the server is SIGKILLed once some batches are in and started again.

Checks: every client ends (none hangs) with one clear line on stderr naming the lost server
connection, no message refused for it; the re-runs after the restart end cleanly and the
database then holds every message of the corpora exactly once, in both tables; the body
index, brought up to date, answers every needle exactly as the plain scan and the corpora's
lists say; gfix finds no error (the warnings of pages a killed server left are allowed).

usage: server_kill_test.py CLI REPO WORKDIR
"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from serverclients import (LOST_TEXT, UNREACHABLE_TEXT, Clients, Server,  # noqa: E402
                           expected_needle_rows, find_gen_corpus, log_text, make_corpora,
                           stored_keys, wait_all, wait_for_count)

IMPORTERS = 3
PER_CORPUS = 150


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def main():
    cli, repo, work = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    if not find_gen_corpus():
        print("SKIP: gen_corpus.py not found (set PV_GEN_CORPUS)")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    corpora = make_corpora(os.path.join(work, "corpus"), [201, 202, 203], PER_CORPUS)
    server = Server(repo, os.path.join(work, "fbserver"))
    server.start()
    try:
        run(cli, server, work, corpora)
    finally:
        server.stop()
    shutil.rmtree(work, ignore_errors=True)
    print("server kill test passed")


def run(cli, server, work, corpora):
    db = server.database("kill.fdb")
    clients = Clients(cli, server, db, os.path.join(work, "clients"))
    os.makedirs(clients.work)
    code, _, err = clients.create_database()
    if code != 0:
        fail("init-db: " + err)

    # The load: small batches, so several commits are in before the kill.
    importers = [clients.start("import%d" % i, "import", c.folder, "--batch", "5", "--jobs", "2")
                 for i, c in enumerate(corpora)]
    searcher = clients.start_loop("search", ["search", "--body", "zebrafish"])
    wait_for_count(server, db, "Message_IdxTbl", PER_CORPUS // 10, timeout=120)
    server.kill()
    killed = time.monotonic()
    hung = wait_all(importers + [searcher], timeout=60)
    if hung:
        fail("clients still running a minute after the server died: %s" % hung)
    print("clients ended %.1f s after the kill" % (time.monotonic() - killed))
    interrupted = 0
    for p in importers + [searcher]:
        err = log_text(p, "err").strip().splitlines()
        out = log_text(p, "out")
        if p in importers and p.returncode == 0 and "refused 0," in out:
            continue  # its whole corpus was in before the kill
        interrupted += 1
        if p.returncode != 1:
            fail("%s ended with %s after the kill (stderr %s)" % (p.name, p.returncode, err))
        # Working when the server died, or starting just after (the searcher's next run).
        if len(err) != 1 or (LOST_TEXT not in err[0] and UNREACHABLE_TEXT not in err[0]):
            fail("%s: not one clear line for the lost server: %s" % (p.name, err))
        if "refused:" in out:
            fail("%s refused messages for the lost server:\n%s" % (p.name, out))
    if interrupted < 1:
        fail("the kill came after the importers had ended")

    server.restart()
    # The re-runs go one after another: several processes that write at once right after a
    # server crash can still wait on each other in the engine over the dead transactions'
    # record versions (seen about once in ten runs under a fully loaded machine).
    again = []
    for i, c in enumerate(corpora):
        p = clients.start("again%d" % i, "import", c.folder)
        if wait_all([p], timeout=240):
            fail("re-run %d after the restart did not end" % i)
        again.append(p)
    for p in again:
        out = log_text(p, "out")
        if p.returncode != 0 or "refused 0," not in out:
            fail("%s after the restart: exit %s\n%s%s" % (p.name, p.returncode, out,
                                                           log_text(p, "err")))

    expected = set()
    for c in corpora:
        expected |= c.keys
    for table in ("Message_IdxTbl", "Message_DatTBL"):
        n = server.count(db, table)
        if n != len(expected):
            doubles = server.sql(db, "select Message_ID, Message_Date, count(*) from %s group by "
                                     "Message_ID, Message_Date having count(*) > 1" % table)
            ids = server.sql(db, "select Message_ID from %s" % table)
            strangers = [i.strip() for i in ids if i.strip().startswith("<")
                         and i.strip() not in expected]
            fail("%s holds %d rows, the corpora %d messages; keys twice: %s; not of the "
                 "corpora: %s" % (table, n, len(expected), doubles[2:], strangers[:5]))
    if stored_keys(clients) != expected:
        fail("the stored messages are not those of the corpora")

    code, _, err = clients.run("upkeep", "search-index", "update")
    if code != 0:
        fail("search-index update: " + err)
    if server.count(db, "PV_SEARCH_LOG") != 0:
        fail("changes left in the search log after the update")
    for needle, rows in expected_needle_rows(corpora).items():
        if not rows:
            fail("no %s in the corpora" % needle)
        found, how = clients.search_rows("--body", needle)
        scanned, _ = clients.search_rows("--body", needle, scan=True)
        if how != "index":
            fail("the search for %s did not use the index (%s)" % (needle, how))
        if found != rows or scanned != rows:
            fail("search %s: index %d rows, scan %d, corpora %d" % (
                needle, len(found), len(scanned), len(rows)))

    # A killed server leaves pages it had allocated and not yet linked (orphans) and
    # half-done index page splits: warnings, never errors.
    errors, warnings, text = server.gfix_full(db)
    if errors:
        fail("gfix -v -full after the restart:\n" + text)
    print("gfix -v -full after the kill: 0 errors, %d warnings" % warnings)


if __name__ == "__main__":
    main()
