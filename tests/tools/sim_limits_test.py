#!/usr/bin/env python3
"""datahub-sim keeps answering while clients misbehave, and takes no body past its bound.

usage: sim_limits_test.py DATAHUB_SIM FIXTURE

Starts the simulator on a free loopback port (plain HTTP) and checks, over real sockets:
- a request that announces a body past the bound is answered 413 before any of it is sent;
- while 40 connections send their request head a byte every half second, a normal call is
  answered;
- while 200 connections send nothing at all, a normal call is answered.
Every wait is bounded. Exits 0 when every check holds, 1 when one fails.
"""
import socket
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing generated in the source tree
from sim_process import start, stop  # noqa: E402

ANSWER_LIMIT_SECONDS = 5  # a normal call on loopback takes milliseconds
TOO_LARGE_BYTES = 1 << 30
SLOW_HEADER_CONNECTIONS = 40
IDLE_CONNECTIONS = 200
TRICKLE_EVERY_SECONDS = 0.5

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAILED: {what}")




def status_of(port, request):
    """The status code of the answer to `request` (bytes), or None without an answer in time."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=ANSWER_LIMIT_SECONDS) as conn:
            conn.sendall(request)
            answer = b""
            deadline = time.monotonic() + ANSWER_LIMIT_SECONDS
            while b"\r\n" not in answer and time.monotonic() < deadline:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                answer += chunk
    except OSError as error:
        print(f"  no answer: {error}")
        return None
    parts = answer.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


def post(port, body=b"<x/>", length=None):
    head = (f"POST /onboarding HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
            f"Content-Length: {len(body) if length is None else length}\r\n\r\n")
    return head.encode() + body


def normal_call(port):
    """A well-formed call the simulator refuses with a SOAP fault: answered means 500."""
    return status_of(port, post(port))


def open_connections(port, count):
    connections = []
    for _ in range(count):
        connections.append(socket.create_connection(("127.0.0.1", port), timeout=5))
    return connections


def too_large_body(port):
    check(status_of(port, post(port, b"", TOO_LARGE_BYTES)) == 413,
          "a body announced past the bound is answered 413 before it is sent")
    check(normal_call(port) == 500, "a normal call after the refused body")


def slow_headers(port):
    connections = open_connections(port, SLOW_HEADER_CONNECTIONS)
    stopped = threading.Event()

    def trickle():
        head = b"POST /onboarding HTTP/1.1\r\nX-Slow: " + b"x" * 1000
        for byte in range(len(head)):
            if stopped.is_set():
                return
            for conn in connections:
                try:
                    conn.send(head[byte:byte + 1])
                except OSError:
                    pass
            stopped.wait(TRICKLE_EVERY_SECONDS)

    trickler = threading.Thread(target=trickle)
    trickler.start()
    try:
        time.sleep(3 * TRICKLE_EVERY_SECONDS)  # every slow connection has reached the server
        check(normal_call(port) == 500,
              f"a normal call while {SLOW_HEADER_CONNECTIONS} connections trickle their head")
    finally:
        stopped.set()
        trickler.join()
        for conn in connections:
            conn.close()


def idle_connections(port):
    connections = open_connections(port, IDLE_CONNECTIONS)
    try:
        time.sleep(0.5)
        check(normal_call(port) == 500,
              f"a normal call while {IDLE_CONNECTIONS} connections send nothing")
    finally:
        for conn in connections:
            conn.close()


def main():
    simulator, fixture = sys.argv[1], sys.argv[2]
    process, port = start(simulator, fixture)
    try:
        check(normal_call(port) == 500, "a normal call")
        for case in (too_large_body, slow_headers, idle_connections):
            print(case.__name__)
            case(port)
        check(process.poll() is None, "the simulator still runs")
    finally:
        status = stop(process)
    check(status == 0, f"datahub-sim stopped cleanly (status {status})")
    print("ok" if not failures else f"{len(failures)} check(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
