"""The simulator as a process of its own, for the Python tests of tests/tools: started on a port
the system picks, and stopped again, each within a bounded time."""

import select
import subprocess

START_LIMIT_SECONDS = 20
STOP_LIMIT_SECONDS = 20


def start(simulator, fixture):
    """Starts `simulator` over `fixture`; returns the process and the port it listens on."""
    process = subprocess.Popen([simulator, "--fixture", fixture, "--port", "0", "--quiet"],
                               stdout=subprocess.PIPE, text=True)
    ready, _, _ = select.select([process.stdout], [], [], START_LIMIT_SECONDS)
    line = process.stdout.readline().strip() if ready else ""
    prefix = "listening on 127.0.0.1:"
    if not line.startswith(prefix):
        stop(process)
        raise SystemExit(f"datahub-sim did not start: {line!r}")
    return process, int(line[len(prefix):])


def stop(process):
    """Asks the simulator to end, kills it when it does not; returns its exit status."""
    process.terminate()
    try:
        process.wait(timeout=STOP_LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    return process.returncode
