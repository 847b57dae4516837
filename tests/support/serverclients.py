"""Clients of one database on a private Firebird server (tools/fbserver), for the server
load tests (tests/serverload) and the server benchmark (bench/server).

Every client is a real postvault-cli process with a home, temporary, XDG, data and lock
folder of its own; the database password goes through PV_DB_PASSWORD. Counts are read with
isql-fb through the server, and the file is checked with gfix -v -full.
Runs with /usr/bin/python3 (standard library only).
"""

import json
import os
import re
import signal
import subprocess
import time


class Server:
    """The server of tools/fbserver in DIR."""

    def __init__(self, repo, folder):
        self.tool = os.path.join(repo, "tools", "fbserver")
        self.folder = os.path.abspath(folder)

    def _run(self, verb):
        subprocess.run([self.tool, verb, self.folder], check=True, stdout=subprocess.DEVNULL)

    def start(self):
        self._run("start")

    def stop(self):
        self._run("stop")

    def kill(self):
        self._run("kill")

    def restart(self):
        self._run("restart")

    def _read(self, name):
        with open(os.path.join(self.folder, name)) as f:
            return f.read().strip()

    @property
    def port(self):
        return int(self._read("port"))

    @property
    def password(self):
        return self._read("password")

    @property
    def host(self):
        return "127.0.0.1/%d" % self.port

    def database(self, name):
        return os.path.join(self.folder, "data", name)

    def sql(self, database, statement):
        """Runs one statement through the server with isql-fb; its output lines."""
        env = dict(os.environ, ISC_USER="SYSDBA", ISC_PASSWORD=self.password)
        out = subprocess.run(
            ["isql-fb", "-q", "-ch", "UTF8", "%s:%s" % (self.host, database)],
            input=statement + ";\n", capture_output=True, text=True, env=env, timeout=120)
        if out.returncode != 0 or out.stderr.strip():
            raise RuntimeError("isql: %s %s" % (out.stdout, out.stderr))
        return [line for line in out.stdout.splitlines() if line.strip()]

    def count(self, database, table):
        lines = self.sql(database, "select count(*) from %s" % table)
        return int(lines[-1].strip())

    def gfix_full(self, database):
        """gfix -v -full through the server: (errors, warnings, output). gfix prints
        nothing for a clean file, else a summary of "Number of ... errors|warnings : N"."""
        env = dict(os.environ, ISC_USER="SYSDBA", ISC_PASSWORD=self.password)
        out = subprocess.run(["gfix", "-v", "-full", "%s:%s" % (self.host, database)],
                             capture_output=True, text=True, env=env, timeout=300)
        text = (out.stdout + out.stderr).strip()
        errors = warnings = 0
        for line in text.splitlines():
            m = re.match(r"\s*Number of .*?(errors|warnings)\s*:\s*(\d+)", line)
            if m and m.group(1) == "errors":
                errors += int(m.group(2))
            elif m:
                warnings += int(m.group(2))
        if out.returncode != 0 and errors == 0:
            errors = 1
        return errors, warnings, text


class Clients:
    """Starts postvault-cli processes against one server database, each in its own folders."""

    def __init__(self, cli, server, database, work):
        self.cli = cli
        self.server = server
        self.database = database
        self.work = os.path.abspath(work)
        self.serial = 0

    def env(self, name):
        self.serial += 1
        base = os.path.join(self.work, "client-%s-%d" % (name, self.serial))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("POSTVAULT_", "XDG_", "ISC_", "FIREBIRD"))}
        folders = {}
        for sub in ("home", "tmp", "config", "data", "cache", "runtime", "lock", "pvdata"):
            folders[sub] = os.path.join(base, sub)
            os.makedirs(folders[sub], mode=0o700, exist_ok=True)
        env.update(HOME=folders["home"], TMPDIR=folders["tmp"],
                   XDG_CONFIG_HOME=folders["config"], XDG_DATA_HOME=folders["data"],
                   XDG_CACHE_HOME=folders["cache"], XDG_RUNTIME_DIR=folders["runtime"],
                   FIREBIRD_LOCK=folders["lock"], POSTVAULT_USER_DATA_DIR=folders["pvdata"],
                   LC_ALL="C.UTF-8")
        if self.server:  # None: an embedded database
            env["PV_DB_PASSWORD"] = self.server.password
        return env

    def args(self, command, *rest):
        return [self.cli, command, "--db", self.database, "--host", self.server.host] + list(rest)

    def start(self, name, command, *rest):
        """A client running in the background; stdout and stderr to files of its own."""
        env = self.env(name)
        log = os.path.join(self.work, "%s-%d" % (name, self.serial))
        out = open(log + ".out", "wb")
        err = open(log + ".err", "wb")
        p = subprocess.Popen(self.args(command, *rest), stdout=out, stderr=err, env=env,
                             stdin=subprocess.DEVNULL)
        p.log = log
        p.name = name
        out.close()
        err.close()
        return p

    def create_database(self):
        """init-db on the server: (exit code, stdout, stderr)."""
        out = subprocess.run([self.cli, "init-db", self.database, "--host", self.server.host],
                             capture_output=True, text=True, env=self.env("init"), timeout=120)
        return out.returncode, out.stdout, out.stderr

    def start_loop(self, name, args, stop_file=None):
        """A client that runs one command again and again until it fails (or stop_file
        appears): its exit code and stderr are those of the failing run."""
        env = self.env(name)
        log = os.path.join(self.work, "%s-%d" % (name, self.serial))
        script = ('while [ -z "$STOP" ] || [ ! -e "$STOP" ]; do "$@" > "$LOG.last" '
                  '2> "$LOG.lasterr" || { rc=$?; cat "$LOG.lasterr" >&2; exit $rc; }; '
                  'echo ok >> "$LOG.out"; done')
        env.update(LOG=log, STOP=stop_file or "")
        err = open(log + ".err", "wb")
        open(log + ".out", "wb").close()
        p = subprocess.Popen(["bash", "-c", script, "loop"] + self.args(*args), stderr=err,
                             stdout=subprocess.DEVNULL, env=env, stdin=subprocess.DEVNULL)
        err.close()
        p.log = log
        p.name = name
        return p

    def run(self, name, command, *rest, timeout=300):
        """Runs a client to its end: (exit code, stdout, stderr)."""
        out = subprocess.run(self.args(command, *rest), capture_output=True, text=True,
                             env=self.env(name), timeout=timeout, stdin=subprocess.DEVNULL)
        return out.returncode, out.stdout, out.stderr

    def search_rows(self, *criteria, scan=False):
        """The Message-IDs a search lists, sorted (a message listed twice stays twice), and
        how it answered ("index" or "scan")."""
        extra = ["--scan"] if scan else []
        code, out, err = self.run("search", "search", *criteria, *extra, "--timing")
        if code != 0:
            raise RuntimeError("search %s: %s" % (criteria, err))
        rows = sorted(json.loads(line)["MESSAGE_ID"] for line in out.splitlines() if line)
        how = "index" if "(index" in err else "scan" if "(scan" in err else "?"
        return rows, how


def log_text(process, which):
    with open(process.log + "." + which, encoding="utf-8", errors="replace") as f:
        return f.read()


def wait_all(processes, timeout):
    """Waits for every process; kills (and names) the ones still running after timeout."""
    deadline = time.monotonic() + timeout
    hung = []
    for p in processes:
        left = max(0.1, deadline - time.monotonic())
        try:
            p.wait(timeout=left)
        except subprocess.TimeoutExpired:
            hung.append(p.name)
            p.send_signal(signal.SIGKILL)
            p.wait()
    return hung


def corpus_message_ids(folder):
    """Message-IDs of a gen_corpus.py folder, from its manifest."""
    ids = []
    with open(os.path.join(folder, "manifest.tsv"), encoding="utf-8") as f:
        next(f)
        for line in f:
            ids.append(line.split("\t")[1])
    return ids


# What a client says when the server it was working with went away.
LOST_TEXT = "データベースサーバーとの接続が切れました"
UNREACHABLE_TEXT = "データベースサーバーに接続できません"
GEN_CORPUS = os.environ.get("PV_GEN_CORPUS", os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "tools",
    "gen_corpus.py"))


class Corpus:
    """A gen_corpus.py folder: its Message-IDs and, per needle, those of its bodies."""

    def __init__(self, folder):
        self.folder = folder
        self.ids = []
        by_file = {}
        with open(os.path.join(folder, "manifest.tsv"), encoding="utf-8") as f:
            next(f)
            for line in f:
                fields = line.split("\t")
                self.ids.append(fields[1])
                by_file[os.path.basename(fields[0])] = fields[1]
        with open(os.path.join(folder, "needles.json"), encoding="utf-8") as f:
            needles = json.load(f)["needles"]
        self.needles = {n: sorted(by_file[os.path.basename(p)] for p in files)
                        for n, files in needles.items()}
        self.keys = set(self.ids)


def find_gen_corpus():
    for candidate in (GEN_CORPUS, "/work/shared/tools/gen_corpus.py"):
        if os.path.isfile(candidate):
            return candidate
    return None


def make_corpora(folder, seeds, count):
    """One corpus per seed (different Message-IDs), written by gen_corpus.py."""
    tool = find_gen_corpus()
    procs = []
    for seed in seeds:
        out = os.path.join(folder, "seed%d" % seed)
        procs.append((out, subprocess.Popen(
            ["/usr/bin/python3", tool, out, "--count", str(count), "--seed", str(seed),
             "--quiet"])))
    corpora = []
    for out, p in procs:
        if p.wait() != 0:
            raise RuntimeError("gen_corpus.py failed for " + out)
        corpora.append(Corpus(out))
    return corpora


def expected_needle_rows(corpora, gone=()):
    """Per needle, the sorted Message-IDs of every corpus body holding it, less gone."""
    out = {}
    for c in corpora:
        for needle, ids in c.needles.items():
            out.setdefault(needle, []).extend(i for i in ids if i not in gone)
    return {n: sorted(ids) for n, ids in out.items()}


def stored_keys(clients):
    """The Message-IDs the database lists, as a set; raises when one is listed twice."""
    code, out, err = clients.run("list", "list")
    if code != 0:
        raise RuntimeError("list: " + err)
    ids = [json.loads(line)["MESSAGE_ID"] for line in out.splitlines() if line]
    if len(ids) != len(set(ids)):
        raise RuntimeError("a message is listed twice")
    return set(ids)


def wait_for_count(server, database, table, at_least, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if server.count(database, table) >= at_least:
                return
        except RuntimeError:
            pass
        time.sleep(0.2)
    raise RuntimeError("%s did not reach %d rows in %d s" % (table, at_least, timeout))
