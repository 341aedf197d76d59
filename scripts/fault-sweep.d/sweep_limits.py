"""Kinds about time and size limits: a service that stalls after its headers or trickles its
answer (does the call end by itself at ServiceTimeout?), and clients that misbehave towards the
simulator (a huge body, connections that send their head slowly or nothing at all)."""

import os
import resource
import signal
import socket
import threading
import time

from sweep_support import SweepError

# ---------------------------------------------------------------------------------------------
# Stalled service

SERVICE_TIMEOUT_SECONDS = 2
CALL_WAIT_SECONDS = 25  # the sweep's own bound: a call still running then is cut off
ANNOUNCED_ANSWER_BYTES = 100000
PACES = {
    "stalls after its headers": None,
    "trickles a byte every half second": 0.5,
}
FORMS = ("service onboarding-info", "run")


class PacedService:
    """A loopback server that reads each request, sends the headers of a long answer and then
    paces the body: nothing more, or one byte every `every` seconds. Each connection is given up
    after CALL_WAIT_SECONDS, or when the client has gone."""

    def __init__(self, every):
        self.every = every
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._listener.settimeout(0.2)
        self.port = self._listener.getsockname()[1]
        self._stopped = threading.Event()
        self._threads = []
        self._acceptor = threading.Thread(target=self._accept, daemon=True)
        self._acceptor.start()

    def url(self):
        return f"http://127.0.0.1:{self.port}/onboarding"

    def _accept(self):
        while not self._stopped.is_set():
            try:
                conn, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            thread = threading.Thread(target=self._serve, args=(conn,), daemon=True)
            thread.start()
            self._threads.append(thread)

    def _serve(self, conn):
        deadline = time.monotonic() + CALL_WAIT_SECONDS
        with conn:
            conn.settimeout(5)
            try:
                request = b""
                while b"\r\n\r\n" not in request and len(request) < 65536:
                    chunk = conn.recv(4096)
                    if not chunk:
                        return
                    request += chunk
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                             b"Content-Length: %d\r\n\r\n" % ANNOUNCED_ANSWER_BYTES)
                while not self._stopped.is_set() and time.monotonic() < deadline:
                    if self.every is None:
                        self._stopped.wait(0.1)
                        continue
                    self._stopped.wait(self.every)
                    conn.sendall(b" ")
            except OSError:
                return  # the client has gone

    def close(self):
        self._stopped.set()
        self._listener.close()
        self._acceptor.join(5)
        for thread in self._threads:
            thread.join(5)


def stalled_service(world, opts, tally):
    """`service onboarding-info` and `run` against a service that stalls after its headers and
    one that trickles a byte every half second, with ServiceTimeout=2: the call must end by
    itself soon after the deadline, as a service failure whose message names the setting."""
    tally.declare("ended at the deadline", "cut off by the sweep", "ended otherwise",
                  "ServiceTimeout unknown to the settings")
    slowest = 0.0
    for pace, every in PACES.items():
        service = PacedService(every)
        world.serve(service)
        for form in FORMS:
            if tally.out_of_time():
                return
            folder = world.case_dir("stalled")
            db = world.fresh_db(folder)
            timeout_line = f"ServiceTimeout={SERVICE_TIMEOUT_SECONDS}"
            settings = world.settings(folder, databases={"XE": db}, url=service.url(),
                                      extra_lines=(timeout_line,))
            args = world.run_args() if form == "run" else ["service", "onboarding-info"]
            env = world.run_env(settings, "TWO")
            started = time.monotonic()
            result = world.run_tool(args, env, folder, timeout=CALL_WAIT_SECONDS)
            text = result.text()
            note = ""
            if result.code == 3 and "unknown key" in text:
                # A build that does not know the setting: what a stalled call does there.
                tally.count("ServiceTimeout unknown to the settings")
                note = "ServiceTimeout refused as an unknown key; without it: "
                settings = world.settings(folder, databases={"XE": db}, url=service.url())
                started = time.monotonic()
                result = world.run_tool(args, env, folder, timeout=CALL_WAIT_SECONDS)
                text = result.text()
            took = time.monotonic() - started
            named = f"ServiceTimeout={SERVICE_TIMEOUT_SECONDS}" in text
            if result.exit.timed_out:
                tally.count("cut off by the sweep")
                why = f"{note}still running after {CALL_WAIT_SECONDS} s (killed)"
            elif result.code == 1 and named and not note:
                tally.count("ended at the deadline")
                slowest = max(slowest, took)
                why = ""
            else:
                tally.count("ended otherwise")
                why = (f"{note}{result.exit.describe()} after {took:.1f} s"
                       + ("" if named else ", the message does not name ServiceTimeout"))
            tally.case(f"{form}, service {pace}", not why, why or f"{took:.1f} s")
    if slowest:
        tally.notes.append(f"slowest call that ended: {slowest:.1f} s with "
                           f"ServiceTimeout={SERVICE_TIMEOUT_SECONDS}")


# ---------------------------------------------------------------------------------------------
# Simulator limits

BIG_BODY_BYTES = 128 << 20  # sent for real: the simulator's peak memory must not follow it
ANNOUNCED_BODY_BYTES = 1 << 30  # only announced
MEMORY_GROWTH_LIMIT_KIB = 64 << 10
SLOW_HEADER_CONNECTIONS = 40
IDLE_CONNECTIONS = 1000
TRICKLE_EVERY_SECONDS = 0.5
NORMAL_CALL_SECONDS = 10  # the tool's call beside the misbehaving clients


def _peak_rss_kib(pid):
    """VmHWM of a running process (Linux), or None."""
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def _answer_status(conn, seconds):
    """The status code of what the server sends on `conn` within `seconds`, or None."""
    conn.settimeout(seconds)
    answer = b""
    deadline = time.monotonic() + seconds
    try:
        while b"\r\n" not in answer and time.monotonic() < deadline:
            chunk = conn.recv(4096)
            if not chunk:
                break
            answer += chunk
    except OSError:
        return None
    parts = answer.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


def _post_head(length=None, chunked=False):
    framing = "Transfer-Encoding: chunked" if chunked else f"Content-Length: {length}"
    return (f"POST /onboarding HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
            f"{framing}\r\n\r\n").encode()


def _send_body(port, chunked):
    """Sends BIG_BODY_BYTES (chunked or with its length); the status the server answered, or
    None when it closed without one (which is also a refusal)."""
    piece = b"<" * (1 << 20)
    with socket.create_connection(("127.0.0.1", port), timeout=10) as conn:
        try:
            conn.sendall(_post_head(None if chunked else BIG_BODY_BYTES, chunked))
            for _ in range(BIG_BODY_BYTES // len(piece)):
                conn.sendall(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
            if chunked:
                conn.sendall(b"0\r\n\r\n")
        except OSError:
            pass  # the server stopped reading
        return _answer_status(conn, 10)


class _Simulator:
    """A plain-HTTP simulator of this kind's own, so that the others' stay untouched."""

    def __init__(self, world):
        self.world = world
        self.port_file = os.path.join(world.dir, "sim-limits.port")
        self.process = world.procs.start(
            [world.sim, "--fixture", world.fixture_file, "--port-file", self.port_file,
             "--quiet"], env={"PATH": os.environ.get("PATH", "")}, cwd=world.dir)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise SweepError("datahub-sim (limits) ended at start")
            try:
                with open(self.port_file, encoding="ascii") as file:
                    self.port = int(file.read().strip())
                    return
            except (FileNotFoundError, ValueError):
                time.sleep(0.02)
        raise SweepError("datahub-sim (limits) did not start within 15 s")

    def close(self):
        if self.process.returncode is None:
            self.world.procs.kill(self.process, signal.SIGTERM)
            self.world.procs.wait(self.process, 5)


def _normal_call(world, port):
    """`zarno-onboard service onboarding-info` against the simulator: (held, what was seen)."""
    folder = world.case_dir("sim-limits-call")
    settings = world.settings(folder, url=f"http://127.0.0.1:{port}/onboarding")
    started = time.monotonic()
    result = world.run_tool(["service", "onboarding-info"], world.run_env(settings, "TWO"),
                            folder, timeout=NORMAL_CALL_SECONDS)
    took = time.monotonic() - started
    if result.code == 0:
        return True, f"answered in {took:.1f} s"
    return False, f"normal call: {result.exit.describe()} after {took:.1f} s"


def _open(port, count):
    connections = []
    for _ in range(count):
        connections.append(socket.create_connection(("127.0.0.1", port), timeout=10))
    return connections


def _with_slow_headers(world, sim):
    connections = _open(sim.port, SLOW_HEADER_CONNECTIONS)
    stopped = threading.Event()

    def trickle():
        head = b"POST /onboarding HTTP/1.1\r\nX-Slow: " + b"x" * 1000
        for index in range(len(head)):
            for conn in connections:
                try:
                    conn.send(head[index:index + 1])
                except OSError:
                    pass
            if stopped.wait(TRICKLE_EVERY_SECONDS):
                return

    trickler = threading.Thread(target=trickle, daemon=True)
    trickler.start()
    try:
        time.sleep(3 * TRICKLE_EVERY_SECONDS)
        return _normal_call(world, sim.port)
    finally:
        stopped.set()
        trickler.join(5)
        for conn in connections:
            conn.close()


def _with_idle_connections(world, sim, count):
    connections = _open(sim.port, count)
    try:
        time.sleep(0.5)
        return _normal_call(world, sim.port)
    finally:
        for conn in connections:
            conn.close()


def simulator_limits(world, opts, tally):
    """datahub-sim against a body of 128 MiB (with its length and chunked), one announced as
    1 GiB and never sent, 40 connections that send their head a byte every half second and 1000
    that send nothing: the body is refused without the simulator's peak memory following it,
    and a normal call of the tool beside the connections is answered."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < IDLE_CONNECTIONS + 100 and hard > soft:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, IDLE_CONNECTIONS + 200), hard))
    idle = min(IDLE_CONNECTIONS, resource.getrlimit(resource.RLIMIT_NOFILE)[0] - 100)
    tally.declare("refused with 413", "refused by closing", "taken whole",
                  "normal call answered", "normal call blocked")
    sim = _Simulator(world)
    try:
        for label, chunked in (("128 MiB body with its length", False),
                               ("128 MiB body, chunked", True)):
            before = _peak_rss_kib(sim.process.pid) or 0
            status = _send_body(sim.port, chunked)
            grown = (_peak_rss_kib(sim.process.pid) or 0) - before
            tally.count("refused with 413" if status == 413 else
                        "refused by closing" if status is None else "taken whole")
            why = ""
            if status not in (413, None):
                why = f"answered {status}"
            if grown > MEMORY_GROWTH_LIMIT_KIB:
                why = (why + "; " if why else "") + f"peak memory grew by {grown >> 10} MiB"
            tally.case(label, not why, why or f"status {status}, peak grew {grown >> 10} MiB")

        with socket.create_connection(("127.0.0.1", sim.port), timeout=10) as conn:
            conn.sendall(_post_head(ANNOUNCED_BODY_BYTES))
            status = _answer_status(conn, 5)
        tally.case("1 GiB announced, nothing sent", status == 413,
                   f"answered {status} (None: nothing within 5 s)" if status != 413 else "413")

        for label, function in (
                (f"{SLOW_HEADER_CONNECTIONS} connections trickling their head",
                 lambda: _with_slow_headers(world, sim)),
                (f"{idle} connections sending nothing",
                 lambda: _with_idle_connections(world, sim, idle))):
            if tally.out_of_time():
                return
            held, seen = function()
            tally.count("normal call answered" if held else "normal call blocked")
            tally.case(f"a normal call beside {label}", held, seen)
        held, seen = _normal_call(world, sim.port)
        tally.case("a normal call afterwards", held and sim.process.poll() is None, seen)
    finally:
        sim.close()
