#!/usr/bin/env python3
"""Whole processes against one simulator: `zarno-onboard service onboarding-info [--json]`
against the client gSOAP generates from the service description, for GetOnboardingInfo answers
of 1 000, 10 000 and 100 000 entries, with `curl -o /dev/null` as the floor (receiving the bytes
alone). Started by bench/run-benchmarks-peers, which builds the programs.

Every answer is a prepared one: the simulator writes it at the first call and sends the same
bytes to every later one, so the server costs next to nothing. Before anything is timed, both
clients' outputs are compared byte for byte in both modes; every timed run's output is compared
again. Runs are interleaved (the order turns round every time) and medians count. Time is wall
time from the start of the process to its end, peak memory its maximum resident set (wait4),
both taken by run-measured.

Exit status: 0 when every target is met, 2 when one is missed, 1 on failure.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

SIZES = (1000, 10000, 100000)
API_KEY = "PEER-API-KEY-0000-0000-0000-00001"
PIN = "246810"
SOAP_ACTION = '"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo"'
MODES = ("text", "json")

# The targets: our time over gSOAP's at most this, by entries; our peak at most this many times
# the response at the largest size.
MAX_RATIO = {100000: 0.8, 10000: 1.0, 1000: 1.0}
MAX_PEAK_PER_RESPONSE = 2.5


def fail(message):
    print("run-benchmarks-peers: " + message, file=sys.stderr)
    sys.exit(1)


def key_of(entries):
    return "PEER-%d" % entries


def entry(i):
    """Values of 10 to 30 characters as a service sends them; some to escape in XML or JSON,
    some not ASCII."""
    n = str(100000 + i)
    vendor = "Lieferant %s GmbH & Co. KG" % n
    if i % 10 == 3:
        vendor = 'Spedition Müller "Nord" – %s' % n
    queue = "tvx.company.%s.in" % n
    if i % 13 == 5:
        queue = "tvx\\company\\%s<in>" % n
    return {
        "CompanyID": "COMP-%s-DE" % n,
        "VendorID": "VEND-" + n,
        "VendorName": vendor,
        "CompanyMessageQueue": queue,
        "CompanyEMailAddress": "einkauf.%s@muster.example" % n,
        "ContractorMessageQueue": "tvx.vendor.%s.out" % n,
        "MessageQueueUserID": "mq-user-" + n,
        "MessageQueuePassword": "pW7#x%sQz!9kLm2" % n,
        "ZIPPassword": "zip-%s-aX9_kQ" % n if i % 17 else "",
        "EMailPin": "PIN%s77" % n,
        "OnboardKey": "OK-%s-7F3A-91" % n,
        "OnboardPIN": "OP%s4711" % n,
    }


def write_fixture(path, sizes):
    with open(path, "w", encoding="utf-8") as out:
        out.write('{"apiKeys": [%s], "onboardings": [' % json.dumps(API_KEY))
        for number, entries in enumerate(sizes):
            if number:
                out.write(",")
            out.write('{"key": %s, "pin": %s, "returnText": "OK", "behaviour": {"prepared": true},'
                      ' "entries": [' % (json.dumps(key_of(entries)), json.dumps(PIN)))
            out.write(",".join(json.dumps(entry(i), ensure_ascii=False) for i in range(entries)))
            out.write("]}")
        out.write("]}\n")


def request_body(entries):
    """GetOnboardingInfo as standard tooling writes it (for curl)."""
    return ('<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope '
            'xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
            'xmlns:hub="http://tempuri.org/"><SOAP-ENV:Body><hub:TVXDataHUB___GetOnboardingInfo>'
            '<hub:APIKey>%s</hub:APIKey><hub:OnboardingKey>%s</hub:OnboardingKey>'
            '<hub:OnboardingPin>%s</hub:OnboardingPin></hub:TVXDataHUB___GetOnboardingInfo>'
            '</SOAP-ENV:Body></SOAP-ENV:Envelope>' % (API_KEY, key_of(entries), PIN))


class Simulator:
    """datahub-sim as a child process on an ephemeral port, stopped with SIGTERM."""

    def __init__(self, program, fixture, certs, work):
        self.port_file = os.path.join(work, "sim.port")
        if os.path.exists(self.port_file):
            os.remove(self.port_file)
        self.log = open(os.path.join(work, "sim.log"), "wb")
        self.process = subprocess.Popen(
            [program, "--fixture", fixture, "--cert", os.path.join(certs, "server.pem"),
             "--key", os.path.join(certs, "server.key"), "--port-file", self.port_file,
             "--quiet"], stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 120  # loading the fixture of 111 000 entries takes a while
        while not os.path.exists(self.port_file):
            if self.process.poll() is not None:
                fail("datahub-sim stopped at once; see " + self.log.name)
            if time.monotonic() > deadline:
                self.stop()
                fail("datahub-sim did not start within 120 s")
            time.sleep(0.05)
        with open(self.port_file) as f:
            self.url = "https://127.0.0.1:%d/onboarding" % int(f.read())

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


class Run:
    def __init__(self, seconds, cpu, peak, status):
        self.seconds, self.cpu, self.peak, self.status = seconds, cpu, peak, status


def run_once(launcher, argv, env, stdout_path, stderr_path):
    """One whole process, started by run-measured: wall time from fork to reaping, peak
    resident set from wait4."""
    measured = subprocess.run([launcher, stdout_path, stderr_path] + argv, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if measured.returncode != 0:
        fail("run-measured failed: " + measured.stderr)
    seconds, cpu, peak, status = measured.stdout.split()
    return Run(float(seconds), float(cpu), int(peak), int(status))


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", required=True, help="zarno-onboard")
    parser.add_argument("--gsoap", required=True, help="gsoap-onboarding-info")
    parser.add_argument("--sim", required=True, help="datahub-sim")
    parser.add_argument("--launcher", required=True, help="run-measured")
    parser.add_argument("--certs", required=True, help="folder of scripts/make-test-certs")
    parser.add_argument("--work", required=True, help="folder for the fixture and the outputs")
    parser.add_argument("--runs", type=int, default=9, help="timed runs of each (default 9)")
    parser.add_argument("--sizes", type=int, nargs="+", default=list(SIZES))
    parser.add_argument("--profile", action="store_true",
                        help="also profile our client at the largest size (perf)")
    args = parser.parse_args()
    if args.runs < 1:
        fail("--runs must be 1 or more")
    os.makedirs(args.work, exist_ok=True)
    ca_file = os.path.join(args.certs, "ca.pem")

    fixture = os.path.join(args.work, "fixture.json")
    write_fixture(fixture, args.sizes)
    sim = Simulator(args.sim, fixture, args.certs, args.work)
    try:
        return measure(args, sim.url, ca_file)
    finally:
        sim.stop()


def measure(args, url, ca_file):
    settings = os.path.join(args.work, "settings.ini")
    # The file holds the API key: readable by its owner only, or zarno-onboard refuses it.
    fd = os.open(settings, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write("[Onboarding]\nOnboardingServiceURL=%s\nServiceAPIKey=%s\nServiceCAFile=%s\n"
                % (url, API_KEY, ca_file))
    base_env = dict(os.environ, NO_PROXY="127.0.0.1,localhost", no_proxy="127.0.0.1,localhost",
                    ZARNO_ONBOARDING_SETTINGS=settings, ZARNO_ONBOARDING_PIN=PIN,
                    PEER_API_KEY=API_KEY)

    def command(client, mode, entries):
        json_flag = ["--json"] if mode == "json" else []
        if client == "ours":
            return [args.tool, "service", "onboarding-info"] + json_flag
        if client == "gsoap":
            return [args.gsoap, "--url", url, "--ca-file", ca_file,
                    "--api-key-env", "PEER_API_KEY"] + json_flag
        return ["curl", "-sS", "--fail", "-o", os.devnull, "--cacert", ca_file,
                "-H", "Content-Type: text/xml; charset=utf-8", "-H", "SOAPAction: " + SOAP_ACTION,
                "--data-binary", "@" + request_file(entries), url]

    def request_file(entries):
        return os.path.join(args.work, "request-%d.xml" % entries)

    out_path = os.path.join(args.work, "out")
    err_path = os.path.join(args.work, "err")

    def run_checked(client, mode, entries, expected=None):
        env = dict(base_env, ZARNO_ONBOARDING_KEY=key_of(entries))
        run = run_once(args.launcher, command(client, mode, entries), env, out_path, err_path)
        if run.status != 0:
            with open(err_path, "rb") as f:
                fail("%s (%s, %d entries) exited with %d: %s" % (
                    client, mode, entries, run.status, f.read().decode(errors="replace")))
        if expected is not None:
            with open(out_path, "rb") as f:
                if f.read() != expected:
                    fail("%s (%s, %d entries) printed other output than before" % (
                        client, mode, entries))
        return run

    clients = [(c, m) for m in MODES for c in ("ours", "gsoap")] + [("curl", "floor")]
    results = {}
    response_size = {}
    expected = {}
    for entries in args.sizes:
        with open(request_file(entries), "w") as f:
            f.write(request_body(entries))
        # The first call makes the prepared answer; its size is the response's.
        body_path = os.path.join(args.work, "response-%d.xml" % entries)
        fetch = command("curl", "floor", entries)
        fetch[fetch.index(os.devnull)] = body_path
        if subprocess.run(fetch).returncode != 0:
            fail("curl could not fetch the answer of %d entries" % entries)
        response_size[entries] = os.path.getsize(body_path)
        os.remove(body_path)
        for mode in MODES:
            outputs = {}
            for client in ("ours", "gsoap"):
                run_checked(client, mode, entries)
                with open(out_path, "rb") as f:
                    outputs[client] = f.read()
            if outputs["ours"] != outputs["gsoap"]:
                at = first_difference(outputs["ours"], outputs["gsoap"])
                fail("the outputs differ (%s, %d entries) at byte %d:\n  ours:  %r\n  gSOAP: %r"
                     % (mode, entries, at, outputs["ours"][max(0, at - 40):at + 40],
                        outputs["gsoap"][max(0, at - 40):at + 40]))
            expected[(mode, entries)] = outputs["ours"]
        print("%d entries: %d bytes; outputs of both clients alike (text %d, JSON %d bytes)" % (
            entries, response_size[entries], len(expected[("text", entries)]),
            len(expected[("json", entries)])), flush=True)

        for round_number in range(args.runs):
            turn = round_number % len(clients)
            for client, mode in clients[turn:] + clients[:turn]:
                want = expected.get((mode, entries)) if client != "curl" else None
                results.setdefault((client, mode, entries), []).append(
                    run_checked(client, mode, entries, want))
    if os.path.exists(out_path):
        os.remove(out_path)

    met = report(args, results, response_size)
    if args.profile:
        profile(args, command, base_env, max(args.sizes))
    return 0 if met else 2


def median(runs, field):
    return statistics.median(getattr(run, field) for run in runs)


def report(args, results, response_size):
    mib = 1024.0 * 1024.0
    print()
    print("Medians of %d interleaved runs. Time: the whole process, wall clock; cpu: its user and"
          " system time;\npeak: its maximum resident set, also as a multiple of the response."
          % args.runs)
    print()
    header = ("entries", "response", "mode", "ours", "gSOAP", "ours/gSOAP", "cpu ratio",
              "floor (curl)", "ours peak", "x resp", "gSOAP peak", "x resp")
    row = "%7s  %9s  %4s  %8s  %8s  %10s  %9s  %12s  %9s  %6s  %10s  %6s"
    print(row % header)
    met = True
    verdicts = []
    for entries in args.sizes:
        size = response_size[entries]
        floor = median(results[("curl", "floor", entries)], "seconds")
        for mode in MODES:
            ours = results[("ours", mode, entries)]
            peer = results[("gsoap", mode, entries)]
            ratio = median(ours, "seconds") / median(peer, "seconds")
            our_peak = median(ours, "peak")
            peer_peak = median(peer, "peak")
            print(row % (entries, "%.1f MiB" % (size / mib), mode,
                         "%.3f s" % median(ours, "seconds"), "%.3f s" % median(peer, "seconds"),
                         "%.2f" % ratio, "%.2f" % (median(ours, "cpu") / median(peer, "cpu")),
                         "%.3f s" % floor, "%.1f MiB" % (our_peak / mib),
                         "%.2f" % (our_peak / size), "%.1f MiB" % (peer_peak / mib),
                         "%.2f" % (peer_peak / size)))
            limit = MAX_RATIO.get(entries)
            if limit is not None:
                ok = ratio <= limit
                met &= ok
                verdicts.append("%-4s %6d entries: time %.2f of gSOAP's (limit %.2f) %s" % (
                    mode, entries, ratio, limit, "met" if ok else "MISSED"))
            if entries == max(MAX_RATIO):
                ok = our_peak / size <= MAX_PEAK_PER_RESPONSE
                met &= ok
                verdicts.append("%-4s %6d entries: peak %.2f times the response (limit %.1f) %s"
                                % (mode, entries, our_peak / size, MAX_PEAK_PER_RESPONSE,
                                   "met" if ok else "MISSED"))
    print()
    for verdict in verdicts:
        print(verdict)
    print("all targets met" if met else "some targets missed")
    return met


def profile(args, command, base_env, entries):
    """Where our client's time goes at the largest size: the top functions by perf."""
    if shutil.which("perf") is None:
        print("no perf on PATH: no profile")
        return
    env = dict(base_env, ZARNO_ONBOARDING_KEY=key_of(entries))
    for mode in MODES:
        data = os.path.join(args.work, "perf-%s.data" % mode)
        with open(os.devnull, "wb") as null:
            recorded = subprocess.run(
                ["perf", "record", "-q", "-F", "4000", "-o", data, "--"]
                + command("ours", mode, entries), env=env, stdout=null, stderr=subprocess.PIPE)
        if recorded.returncode != 0:
            print("perf record failed: " + recorded.stderr.decode(errors="replace"))
            return
        top = subprocess.run(
            ["perf", "report", "-i", data, "--stdio", "--no-children", "--sort", "dso,symbol",
             "--percent-limit", "1.5"], capture_output=True, text=True)
        lines = [line for line in top.stdout.splitlines() if line and not line.startswith("#")]
        print()
        print("Our client, %s, %d entries: functions above 1.5 %% of the samples" % (mode, entries))
        for line in lines[:30]:
            print("  " + line.rstrip())


if __name__ == "__main__":
    sys.exit(main())
