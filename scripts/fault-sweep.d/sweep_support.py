"""What every kind of the fault sweep needs: processes with time limits that are ended by their
ids, the tally of one kind, the tenant databases, the simulator and the small loopback servers
the cases talk to."""

import dataclasses
import hashlib
import http.client
import http.server
import os
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import threading
import time
import urllib.parse

class SweepError(Exception):
    """The sweep itself cannot go on (a missing program, a simulator that does not start)."""


# ---------------------------------------------------------------------------------------------
# Processes


@dataclasses.dataclass
class Exit:
    """How a process ended."""

    status: int  # as wait4 gives it
    max_rss_kib: int
    timed_out: bool

    @property
    def code(self):
        return os.WEXITSTATUS(self.status) if os.WIFEXITED(self.status) else None

    @property
    def signal(self):
        return os.WTERMSIG(self.status) if os.WIFSIGNALED(self.status) else None

    @property
    def core_dumped(self):
        return os.WIFSIGNALED(self.status) and os.WCOREDUMP(self.status)

    def describe(self):
        if self.timed_out:
            return "timed out (killed)"
        if self.signal is not None:
            name = signal.Signals(self.signal).name
            return f"killed by {name}" + (" (core dumped)" if self.core_dumped else "")
        return f"exit {self.code}"


@dataclasses.dataclass
class Result:
    exit: Exit
    out: bytes
    err: bytes

    @property
    def code(self):
        return self.exit.code

    def text(self):
        return (self.out + self.err).decode("utf-8", "replace")


class LineFollower:
    """Reads a process's stdout line by line in a thread, so that a case can wait for a line."""

    def __init__(self, stream):
        self.lines = []
        self._changed = threading.Condition()
        self._ended = False
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in iter(stream.readline, b""):
            with self._changed:
                self.lines.append(line.rstrip(b"\n"))
                self._changed.notify_all()
        with self._changed:
            self._ended = True
            self._changed.notify_all()

    def wait_for(self, predicate, timeout):
        """Waits until predicate(lines) holds or the output ends; True when it holds."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while not predicate(self.lines):
                left = deadline - time.monotonic()
                if self._ended or left <= 0:
                    return False
                self._changed.wait(left)
            return True

    def wait_for_line(self, text, timeout):
        return self.wait_for(lambda lines: any(line.startswith(text) for line in lines), timeout)

    def wait_for_count(self, count, timeout):
        return self.wait_for(lambda lines: len(lines) >= count, timeout)

    def output(self, timeout=5):
        self._thread.join(timeout)
        with self._changed:
            return b"".join(line + b"\n" for line in self.lines)


class Processes:
    """Every process the sweep starts, each in a session of its own, so that each can be ended
    by its id (and nothing else) when its case or the sweep ends."""

    def __init__(self):
        self._started = []

    def start(self, argv, *, env, cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL, limits=None, new_session=True):
        """new_session False: a process group of its own in the sweep's session instead (one
        that job-control signals stop)."""
        if limits:
            # prlimit executes the program in its own place, so the id stays the program's.
            argv = ["prlimit", *(f"--{name}={value}" for name, value in limits.items()), "--",
                    *argv]
        process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=stdin, stdout=stdout,
                                   stderr=stderr, start_new_session=new_session,
                                   process_group=None if new_session else 0)
        self._started.append(process)
        return process

    def wait(self, process, timeout):
        """Waits up to `timeout` seconds, then kills; returns how the process ended."""
        deadline = time.monotonic() + timeout
        timed_out = False
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid == process.pid:
                break
            if time.monotonic() > deadline:
                timed_out = True
                self.kill(process)
                pid, status, usage = os.wait4(process.pid, 0)
                break
            time.sleep(0.005)
        process.returncode = os.waitstatus_to_exitcode(status)
        return Exit(status, usage.ru_maxrss, timed_out)

    def kill(self, process, how=signal.SIGKILL):
        """Signals the process group of a process this sweep started and has not reaped yet."""
        if process.returncode is None:
            try:
                os.killpg(process.pid, how)
            except ProcessLookupError:
                pass

    def run(self, argv, *, env, cwd, stdin=b"", timeout=30, limits=None):
        """Runs to the end (or the timeout) with stdout and stderr kept in files."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            if isinstance(stdin, bytes):
                with tempfile.TemporaryFile() as given:
                    given.write(stdin)
                    given.seek(0)
                    process = self.start(argv, env=env, cwd=cwd, stdin=given, stdout=out,
                                         stderr=err, limits=limits)
            else:
                process = self.start(argv, env=env, cwd=cwd, stdin=stdin, stdout=out,
                                     stderr=err, limits=limits)
            ended = self.wait(process, timeout)
            out.seek(0)
            err.seek(0)
            return Result(ended, out.read(), err.read())

    def follow(self, argv, *, env, cwd, stdin=b"", limits=None):
        """Starts with stdout followed line by line (stderr goes to a file); returns the
        process, its follower and the stderr file."""
        err = tempfile.TemporaryFile()
        with tempfile.TemporaryFile() as given:
            given.write(stdin)
            given.seek(0)
            process = self.start(argv, env=env, cwd=cwd, stdin=given, stdout=subprocess.PIPE,
                                 stderr=err, limits=limits)
        return process, LineFollower(process.stdout), err

    def stop_all(self):
        for process in self._started:
            if process.returncode is None and process.poll() is None:
                self.kill(process)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    pass


def read_back(err_file):
    err_file.seek(0)
    data = err_file.read()
    err_file.close()
    return data


# ---------------------------------------------------------------------------------------------
# The tally of one kind


class Tally:
    """The cases of one kind: each held or a fault, with counters for the detail line."""

    def __init__(self, kind, budget_seconds, verbose):
        self.kind = kind
        self.held = 0
        self.faults = []
        self.counters = {}
        self.notes = []
        self._verbose = verbose
        self._deadline = time.monotonic() + budget_seconds
        self._started = time.monotonic()

    def case(self, label, held, why=""):
        """Counts one case; `why` says what went wrong (or, for a held case, what was seen)."""
        if held:
            self.held += 1
        else:
            self.faults.append((label, why))
        if self._verbose:
            print(f"  [{self.kind}] {'held ' if held else 'FAULT'} {label}"
                  + (f": {why}" if why else ""), flush=True)

    def declare(self, *counters):
        """Counters shown even when they stay 0, in this order."""
        for counter in counters:
            self.counters.setdefault(counter, 0)

    def count(self, counter, add=1):
        self.counters[counter] = self.counters.get(counter, 0) + add

    def out_of_time(self, left_out=0):
        if time.monotonic() < self._deadline:
            return False
        if left_out:
            self.notes.append(f"time budget reached, {left_out} cases not run")
        return True

    def count_line(self):
        cases = self.held + len(self.faults)
        return f"{self.kind}: {cases} cases, {self.held} held, {len(self.faults)} faults"

    def summary(self, faults_shown):
        """The count line, the counters, the notes and the first `faults_shown` faults."""
        lines = [f"{self.count_line()}  ({time.monotonic() - self._started:.0f} s)"]
        if self.counters:
            lines.append("    " + ", ".join(f"{value} {name}"
                                            for name, value in self.counters.items()))
        lines.extend(f"    note: {note}" for note in self.notes)
        lines.extend(f"    fault: {label}" + (f": {why}" if why else "")
                     for label, why in self.faults[:faults_shown])
        if len(self.faults) > faults_shown:
            lines.append(f"    ... {len(self.faults) - faults_shown} more faults (-v lists all)")
        return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# Output checks


def control_bytes(data):
    """The control characters in program output other than the line break: C0, DEL, C1 written
    as UTF-8 (U+0080..U+009F), and bytes 0x80..0x9F that are not part of a UTF-8 sequence."""
    found = 0
    text = data.decode("utf-8", "surrogateescape")
    for char in text:
        code = ord(char)
        if char == "\n":
            continue
        if code < 0x20 or code == 0x7F or 0x80 <= code <= 0x9F:
            found += 1
        elif 0xDC80 <= code <= 0xDC9F:  # a lone byte 0x80..0x9F, kept by surrogateescape
            found += 1
    return found


def is_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def file_holds(path, needles):
    """Which of the byte strings in `needles` occur in the file (read in pieces)."""
    found = set()
    overlap = max(len(needle) for needle in needles)
    tail = b""
    with open(path, "rb") as file:
        while piece := file.read(1 << 22):
            window = tail + piece
            found.update(needle for needle in needles if needle in window)
            tail = window[-overlap:]
    return found


# ---------------------------------------------------------------------------------------------
# Tenant databases

KEY_COLUMNS = {
    "unternehmen": ("MANDANT", "KENNUNGUNTERNEHMEN"),
    "EMailUnternehmen": ("MANDANT", "KENNUNGUNTERNEHMEN"),
    "firmen": ("MANDANT", "KENNUNGUNTERNEHMEN", "PARTNERNUMMER"),
    "optionen": ("MANDANT", "USERNAME", "OPTIONID"),
}

# The columns a run writes, compared against what the fixture says.
COMPARED_COLUMNS = {
    "unternehmen": ("MANDANT", "KENNUNGUNTERNEHMEN"),
    "EMailUnternehmen": ("MANDANT", "KENNUNGUNTERNEHMEN", "EMAILADRESSE", "MESSAGEQUEUENAME"),
    "firmen": ("MANDANT", "KENNUNGUNTERNEHMEN", "PARTNERNUMMER", "KURZNAME", "MESSAGEQUEUENAME",
               "MESSAGEQUEUEUSERNAME", "MESSAGEQUEUEPASSWORD", "ZIPWAREPASSWORT", "EMAILPIN"),
    "optionen": ("MANDANT", "USERNAME", "OPTIONID", "WERT"),
}


@dataclasses.dataclass
class DatabaseState:
    intact: bool  # integrity_check says ok
    duplicates: int  # rows beyond the first with the same lookup key
    rows: dict  # table -> frozenset of compared tuples (texts as bytes)
    problem: str = ""


def database_state(path):
    """Opens the file as the next session would (which also replays its WAL)."""
    try:
        connection = sqlite3.connect(f"file:{path}?mode=rw", uri=True, timeout=10)
    except sqlite3.Error as error:
        return DatabaseState(False, 0, {}, f"cannot open: {error}")
    connection.text_factory = bytes
    try:
        check = [row[0] for row in connection.execute("PRAGMA integrity_check")]
        intact = check == [b"ok"]
        duplicates = 0
        rows = {}
        for table, keys in KEY_COLUMNS.items():
            duplicates += connection.execute(
                f"SELECT coalesce(sum(n - 1), 0) FROM (SELECT count(*) AS n FROM {table} "
                f"GROUP BY {', '.join(keys)})").fetchone()[0]
            columns = COMPARED_COLUMNS[table]
            rows[table] = frozenset(connection.execute(
                f"SELECT {', '.join(columns)} FROM {table}").fetchall())
        return DatabaseState(intact, duplicates, rows,
                             "" if intact else f"integrity_check: {check[:3]}")
    except sqlite3.Error as error:
        return DatabaseState(False, 0, {}, f"cannot read: {error}")
    finally:
        connection.close()


def rows_of_tenant(path, tenant):
    """How many rows of the four written tables belong to `tenant`."""
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)
    try:
        return sum(connection.execute(f"SELECT count(*) FROM {table} WHERE MANDANT = ?",
                                      (tenant,)).fetchone()[0] for table in KEY_COLUMNS)
    finally:
        connection.close()


class WriteLockHolder:
    """A second connection holding the file's write lock (BEGIN IMMEDIATE), or with
    `exclusive`, a lock that keeps readers out as well."""

    def __init__(self, path, exclusive=False):
        self._connection = sqlite3.connect(path, isolation_level=None, timeout=5,
                                           check_same_thread=False)
        if exclusive:
            self._connection.execute("PRAGMA locking_mode=EXCLUSIVE")
            self._connection.execute("BEGIN EXCLUSIVE")
            self._connection.execute("UPDATE mandanten SET LOGINOK = LOGINOK")
        else:
            self._connection.execute("BEGIN IMMEDIATE")
        self.held = True

    def release(self):
        if self.held:
            self.held = False
            self._connection.execute("ROLLBACK")
            self._connection.close()


# ---------------------------------------------------------------------------------------------
# Loopback servers


class LoopbackServer:
    """A threaded HTTP server on 127.0.0.1 on a port the system picks."""

    def __init__(self, handler_class):
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_class)
        self._server.daemon_threads = True
        self._server.owner = self
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()


class _QuietHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 10

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def reply(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True


class _ProxyHandler(_QuietHandler):
    def _record(self):
        body = self.read_body() if self.command != "CONNECT" else b""
        with self.server.owner.lock:
            self.server.owner.requests.append((self.command, self.path, self.headers.get("Host"),
                                               body))
        self.reply(502, b"fault-sweep proxy: recorded, not forwarded\n")

    do_GET = do_POST = do_PUT = do_HEAD = do_CONNECT = do_OPTIONS = _record


class RecordingProxy(LoopbackServer):
    """Stands in as http_proxy: records every request that reaches it and forwards nothing."""

    def __init__(self):
        self.requests = []
        self.lock = threading.Lock()
        super().__init__(_ProxyHandler)

    def take(self):
        with self.lock:
            taken, self.requests = self.requests, []
            return taken


class _FrontHandler(_QuietHandler):
    def do_POST(self):
        front = self.server.owner
        body = self.read_body()
        # /<transform>/onboarding: the case is named in the address the client is given.
        parts = [part for part in urllib.parse.urlsplit(self.path).path.split("/") if part]
        transform = front.transforms.get(parts[0] if len(parts) > 1 else "", None)
        with front.lock:
            front.requests.append(body)
        forwarded = http.client.HTTPConnection("127.0.0.1", front.sim_port, timeout=20)
        try:
            headers = {name: self.headers[name] for name in ("Content-Type", "SOAPAction")
                       if self.headers.get(name) is not None}
            forwarded.request("POST", "/onboarding", body, headers)
            answer = forwarded.getresponse()
            status, answer_body = answer.status, answer.read()
            content_type = answer.getheader("Content-Type", "text/xml; charset=utf-8")
        finally:
            forwarded.close()
        if transform:
            answer_body, content_type = transform(answer_body)
        self.reply(status, answer_body, content_type)


class ServiceFront(LoopbackServer):
    """The service address for cases that must see what reaches the service or change the
    answer: records each request body and forwards it to the plain-HTTP simulator; an address
    /NAME/onboarding passes the answer through transforms[NAME]."""

    def __init__(self, sim_port):
        self.sim_port = sim_port
        self.transforms = {}
        self.requests = []
        self.lock = threading.Lock()
        super().__init__(_FrontHandler)

    def url(self, transform=""):
        return f"http://127.0.0.1:{self.port}/{transform + '/' if transform else ''}onboarding"

    def take(self):
        with self.lock:
            taken, self.requests = self.requests, []
            return taken


# ---------------------------------------------------------------------------------------------
# The world the cases run in


API_KEY = "SWEEP-API-KEY-0000-0000-0000-00001"
INTERNAL_PASSWORD = "sweep-internal-pw-7Qx"
DEFAULT_LOGON_PASSWORD = "sweep-default-pw-9Kd"
ACCOUNT_PASSWORD = "sweep-sysdba-pw-3Lm"
PIN = "2468"
TENANT = 7
USER = "SYSDBA"


class World:
    """The built programs, a work folder, the certificates, a template tenant database and the
    two simulators (HTTPS for the direct cases, plain HTTP behind the service front)."""

    def __init__(self, top, build, fixture, keep, procs):
        self.top = top
        self.procs = procs
        self.tool = os.path.join(build, "cli", "zarno-onboard")
        self.wizard = os.path.join(build, "app", "ZARNOOnboaringTool")
        self.sim = os.path.join(build, "tools", "datahub-sim", "datahub-sim")
        if shutil.which("prlimit") is None:
            raise SweepError("prlimit (util-linux) is needed for the memory and core limits")
        for program in (self.tool, self.wizard, self.sim):
            if not os.access(program, os.X_OK):
                raise SweepError(f"{program} is missing; build it with "
                                 "scripts/build release")
        self.keep = keep
        self.dir = tempfile.mkdtemp(prefix="fault-sweep.")
        self._cases = 0
        self._servers = []
        try:
            self._set_up(top, fixture)
        except BaseException:
            self.close()
            raise

    def _set_up(self, top, fixture):
        self.certs = os.path.join(self.dir, "certs")
        made = subprocess.run([os.path.join(top, "scripts", "make-test-certs"), self.certs],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        if made.returncode != 0:
            raise SweepError(f"make-test-certs failed: {made.stderr.decode(errors='replace')}")
        self.fixture_file = os.path.join(self.dir, "fixture.json")
        with open(self.fixture_file, "w", encoding="utf-8") as file:
            file.write(fixture)
        self.sim_https_port = self._start_sim("sim-https", tls=True)
        self.sim_http_port = self._start_sim("sim-http", tls=False)
        self.front = self.serve(ServiceFront(self.sim_http_port))
        self.template = os.path.join(self.dir, "template.db")
        self.make_tenant_db(self.template)

    # -- folders, settings, environment

    def case_dir(self, name):
        self._cases += 1
        path = os.path.join(self.dir, f"{self._cases:04d}-{name}")
        os.makedirs(path)
        return path

    @property
    def service_url(self):
        return f"https://127.0.0.1:{self.sim_https_port}/onboarding"

    def settings(self, folder, databases=None, url=None, name="ZARNOOnboaringTool.ini",
                 mode=0o600, extra_lines=()):
        """Writes a settings file into `folder`; databases maps alias -> file."""
        path = os.path.join(folder, name)
        lines = ["[Onboarding]",
                 f"OnboardingServiceURL={url if url is not None else self.service_url}",
                 f"ServiceAPIKey={API_KEY}",
                 f"InternalLogonPassword={INTERNAL_PASSWORD}",
                 f"DefaultLogonPassword={DEFAULT_LOGON_PASSWORD}",
                 f"ServiceCAFile={os.path.join(self.certs, 'ca.pem')}",
                 *extra_lines,
                 "[Databases]"]
        lines += [f"{alias}=sqlite:{file}" for alias, file in (databases or {}).items()]
        with open(path, "wb") as file:
            file.write(("\n".join(lines) + "\n").encode("utf-8", "surrogateescape"))
        os.chmod(path, mode)
        return path

    def env(self, settings, **extra):
        """A small, fixed environment: no proxy (except what a case sets), the settings given,
        no configuration of the user running the sweep."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": self.dir,
            "XDG_CONFIG_HOME": os.path.join(self.dir, "no-config"),
            "NO_PROXY": "127.0.0.1,localhost",
            "no_proxy": "127.0.0.1,localhost",
            "ZARNO_ONBOARDING_SETTINGS": settings,
        }
        for name, value in extra.items():  # None: the variable is not set
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def run_env(self, settings, key, pin=PIN, password=ACCOUNT_PASSWORD, **extra):
        return self.env(settings, ZARNO_ONBOARDING_KEY=key, ZARNO_ONBOARDING_PIN=pin,
                        ZARNO_PASSWORD=password, **extra)

    # -- tenant databases

    def make_tenant_db(self, path, tenants=((TENANT, "Muster"),), users=((TENANT, USER),)):
        folder = os.path.dirname(path)
        settings = self.settings(folder, name="make-db.ini")
        env = self.env(settings, ZARNO_PASSWORD=ACCOUNT_PASSWORD)
        steps = [["create", path], ["account", path, USER]]
        steps += [["tenant", path, str(number), name] for number, name in tenants]
        steps += [["user", path, str(number), user] for number, user in users]
        for step in steps:
            result = self.procs.run([self.tool, "tenantdb", *step], env=env, cwd=folder,
                                    timeout=30)
            if result.code != 0:
                raise SweepError(f"tenantdb {' '.join(step)} failed: "
                                 f"{result.text()}")
        os.remove(settings)

    def fresh_db(self, folder, name="tenant.db"):
        path = os.path.join(folder, name)
        shutil.copyfile(self.template, path)
        os.chmod(path, 0o600)
        return path

    # -- the programs

    def run_tool(self, args, env, cwd, stdin=b"", timeout=30, limits=None):
        return self.procs.run([self.tool, *args], env=env, cwd=cwd, stdin=stdin,
                              timeout=timeout, limits=limits)

    @staticmethod
    def run_args(alias="XE", tenant=TENANT, user=USER):
        return ["run", "--database", alias, "--mandant", str(tenant), "--user", user]

    # -- servers

    def serve(self, server):
        self._servers.append(server)
        return server

    def _start_sim(self, name, tls):
        port_file = os.path.join(self.dir, f"{name}.port")
        log = open(os.path.join(self.dir, f"{name}.log"), "wb")
        argv = [self.sim, "--fixture", self.fixture_file, "--port-file", port_file, "--quiet"]
        if tls:
            argv += ["--cert", os.path.join(self.certs, "server.pem"),
                     "--key", os.path.join(self.certs, "server.key")]
        process = self.procs.start(argv, env={"PATH": os.environ.get("PATH", "")},
                                   cwd=self.dir, stdout=log, stderr=log)
        log.close()
        setattr(self, f"_{name.replace('-', '_')}", process)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise SweepError(f"datahub-sim ({name}) ended at start; see its log")
            try:
                with open(port_file, encoding="ascii") as file:
                    return int(file.read().strip())
            except (FileNotFoundError, ValueError):
                time.sleep(0.02)
        raise SweepError(f"datahub-sim ({name}) did not start within 15 s")

    def simulators_alive(self):
        return all(process.poll() is None for process in (self._sim_https, self._sim_http))

    def close(self):
        for server in self._servers:
            server.close()
        for process in (getattr(self, "_sim_https", None), getattr(self, "_sim_http", None)):
            if process is not None and process.returncode is None:
                self.procs.kill(process, signal.SIGTERM)
                self.procs.wait(process, 5)
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)
