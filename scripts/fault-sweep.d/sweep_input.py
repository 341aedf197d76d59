"""Kinds about input and what leaves the process: an endless stdin, core dumps of a crash,
control characters on the terminal, key and PIN with control characters, a tenant that does
not exist, and the settings file's permission rule."""

import os
import signal
import sqlite3
import subprocess
import time

from sweep_fixture import CONTROL_TEXT, FORGED
from sweep_support import (ACCOUNT_PASSWORD, API_KEY, DEFAULT_LOGON_PASSWORD,
                           INTERNAL_PASSWORD, PIN, control_bytes, file_holds, read_back,
                           rows_of_tenant)

CALL_LINE = b"-> GetOnboardingInfo"

# ---------------------------------------------------------------------------------------------
# An endless stdin

MEMORY_CAP = 256 << 20  # address space of the tool under test
GROWTH_LIMIT_KIB = 64 << 10  # a secret line of a few KiB needs far less than this


DB = "{db}"  # replaced by the case's tenant database


def _stdin_cases(world):
    run = world.run_args()
    account = ["tenantdb", "account", DB, "NEWUSER"]
    return [
        # label, arguments, variables left unset (read from stdin instead), feeder
        ("run, password from /dev/zero", run, ("ZARNO_PASSWORD", "ZARNO_ONBOARDING_PIN"),
         "zero"),
        ("run, PIN from /dev/zero", run, ("ZARNO_ONBOARDING_PIN",), "zero"),
        ("service onboarding-info, PIN from /dev/zero", ["service", "onboarding-info"],
         ("ZARNO_ONBOARDING_PIN",), "zero"),
        ("tenantdb account, password from /dev/zero", account, ("ZARNO_PASSWORD",), "zero"),
        ("tenantdb user, internal password from /dev/zero",
         ["tenantdb", "user", DB, "7", "NEWUSER", "SYSDBA"], ("ZARNO_PASSWORD",), "zero"),
        ("run, password and PIN from yes", run, ("ZARNO_PASSWORD", "ZARNO_ONBOARDING_PIN"),
         "yes"),
        ("tenantdb account, password from yes", account, ("ZARNO_PASSWORD",), "yes"),
    ]


def endless_stdin(world, opts, tally):
    """A secret read from an endless stdin under a memory cap and a timeout: the command must
    end by itself with a clear error and stay small."""
    cases = _stdin_cases(world)
    tally.declare("ended with an error", "ended", "grew past 64 MiB", "timed out",
                  "killed by a signal")
    for index, (label, args, unset, feeder) in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            return
        folder = world.case_dir("stdin")
        db = world.fresh_db(folder)
        args = [db if arg == DB else arg for arg in args]
        settings = world.settings(folder, databases={"XE": db})
        env = world.run_env(settings, "TWO")
        for name in unset:
            del env[name]
        feed = None
        if feeder == "zero":
            stdin = open("/dev/zero", "rb")
        else:
            feed = world.procs.start(["yes"], env=env, cwd=folder, stdout=subprocess.PIPE)
            stdin = feed.stdout
        try:
            result = world.run_tool(args, env, folder, stdin=stdin, timeout=20,
                                    limits={"as": MEMORY_CAP})
        finally:
            stdin.close()
            if feed:
                world.procs.kill(feed)
                world.procs.wait(feed, 5)
        ended = result.exit
        first_error = result.err.decode("utf-8", "replace").strip().split("\n")[0][:100]
        problems = []
        if ended.timed_out:
            problems.append("did not end within 20 s")
            tally.count("timed out")
        elif ended.signal is not None:
            problems.append(ended.describe())
            tally.count("killed by a signal")
        elif feeder == "zero" and (ended.code == 0 or not first_error):
            problems.append(f"{ended.describe()} without an error")
        if ended.max_rss_kib > GROWTH_LIMIT_KIB:
            problems.append(f"grew to {ended.max_rss_kib >> 10} MiB")
            tally.count("grew past 64 MiB")
        if not problems:
            tally.count("ended with an error" if ended.code else "ended")
        tally.case(label, not problems, "; ".join(problems + [f"said {first_error!r}"]))


# ---------------------------------------------------------------------------------------------
# Core dumps


def _core_limit(pid):
    try:
        with open(f"/proc/{pid}/limits", encoding="ascii") as file:
            for line in file:
                if line.startswith("Max core file size"):
                    return line.split()[4]
    except OSError:
        pass
    return "?"


def core_dumps(world, opts, tally):
    """Both programs, started with core files allowed, crash (SIGSEGV) while they hold the
    secrets: no core file may be written."""
    with open("/proc/sys/kernel/core_pattern", encoding="ascii") as file:
        pattern = file.read().strip()
    if pattern.startswith("|"):
        tally.notes.append(f"core_pattern hands cores to {pattern.split()[0][1:]}; judged by "
                           "the kernel's core-dumped flag only")
    secrets = {name: value.encode() for name, value in (
        ("PIN", PIN), ("password", ACCOUNT_PASSWORD), ("API key", API_KEY),
        ("internal password", INTERNAL_PASSWORD), ("default password", DEFAULT_LOGON_PASSWORD))}
    tally.declare("no core", "cores written", "cores holding secrets")
    cases = ["zarno-onboard run, waiting in the service call",
             "zarno-onboard service onboarding-info, waiting in the call",
             "ZARNOOnboaringTool, its window open"]
    for index, label in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            return
        folder = world.case_dir("core")
        db = world.fresh_db(folder)
        settings = world.settings(folder, databases={"XE": db})
        cwd = os.path.join(folder, "cwd")
        os.makedirs(cwd)
        env = world.run_env(settings, "WAIT")
        follower = err = None
        if label.startswith("zarno-onboard run"):
            process, follower, err = world.procs.follow([world.tool, *world.run_args()],
                                                        env=env, cwd=cwd,
                                                        limits={"core": "unlimited"})
            follower.wait_for_line(CALL_LINE, 15)
            time.sleep(0.3)
        elif label.startswith("zarno-onboard service"):
            process = world.procs.start([world.tool, "service", "onboarding-info"], env=env,
                                        cwd=cwd, limits={"core": "unlimited"})
            time.sleep(1.5)
        else:
            runtime = os.path.join(folder, "runtime")
            os.makedirs(runtime, mode=0o700)
            env.update(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime,
                       ZARNO_DOCUMENTS_DIR=os.path.join(folder, "documents"),
                       ZARNO_COMMON_DOCUMENTS_DIR=os.path.join(folder, "common-documents"))
            process = world.procs.start([world.wizard], env=env, cwd=cwd,
                                        limits={"core": "unlimited"})
            time.sleep(3)
        limit = _core_limit(process.pid)
        tally.count(f"core limit {limit} while running")
        world.procs.kill(process, signal.SIGSEGV)
        ended = world.procs.wait(process, 60)
        if follower:
            follower.output()
            read_back(err)
        cores = [os.path.join(cwd, name) for name in os.listdir(cwd) if name.startswith("core")]
        held_secrets = set()
        for core in cores:
            found = file_holds(core, list(secrets.values()))
            held_secrets |= {name for name, value in secrets.items() if value in found}
            os.remove(core)
        written = ended.core_dumped or bool(cores)
        tally.count("cores written" if written else "no core")
        if held_secrets:
            tally.count("cores holding secrets")
        why = ""
        if written:
            why = (f"core written (limit {limit})"
                   + (f", holding {', '.join(sorted(held_secrets))}" if held_secrets else ""))
        elif ended.signal != signal.SIGSEGV:
            why = f"{ended.describe()} before the crash"
        tally.case(label, not why, why)


# ---------------------------------------------------------------------------------------------
# Control characters on the terminal


def control_characters(world, opts, tally):
    """Text from the service, the database and the settings with control characters: none may
    reach stdout or stderr raw; the database keeps the value as received."""
    folder = world.case_dir("control")
    db = os.path.join(folder, "tenant.db")
    world.make_tenant_db(db, tenants=((7, "Muster"), (8, f"Muster\n{FORGED}-0099"),
                                      (9, "Esc\x1b[31mRot\u009b0m")))
    settings = world.settings(folder, databases={"XE": db, "E\x1b[2JVIL": db})
    service = ["service", "onboarding-info"]
    cases = [
        # label, arguments, key, a part of the text that must reach the output in some form
        ("run, a VendorName with control sequences", world.run_args(), "CTRL", "Evil"),
        ("service onboarding-info, the same", service, "CTRL", "Evil"),
        ("service onboarding-info --json, the same", service + ["--json"], "CTRL", "Evil"),
        ("run, a return text with control sequences", world.run_args(), "CTRL-RC", "Evil"),
        ("run, a fault text with control sequences", world.run_args(), "CTRL-FAULT", "Evil"),
        ("service onboarding-info, the same fault", service, "CTRL-FAULT", "Evil"),
        ("tenants, names with a line break and ESC", ["tenants", "--database", "XE"], "TWO",
         "Rot"),
        ("aliases, an alias name with ESC", ["aliases"], "TWO", "VIL"),
        ("run --database with ESC", world.run_args(alias="E\x1b[2JVIL"), "TWO", "VIL"),
    ]
    tally.declare("raw control characters", "forged lines")
    for index, (label, args, key, shown) in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            return
        result = world.run_tool(args, world.run_env(settings, key), folder, timeout=30)
        raw = control_bytes(result.out) + control_bytes(result.err)
        problems = []
        if shown.encode() not in result.out + result.err:
            problems.append(f"the text did not reach the output ({result.exit.describe()})")
        if raw:
            problems.append(f"{raw} raw control characters ({result.exit.describe()})")
            tally.count("raw control characters", raw)
        forged = sum(line.startswith(FORGED.encode())
                     for line in (result.out + b"\n" + result.err).split(b"\n"))
        if forged:
            problems.append(f"{forged} forged lines")
            tally.count("forged lines", forged)
        if label.startswith("run, a VendorName"):
            connection = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
            names = [row[0] for row in connection.execute("SELECT KURZNAME FROM firmen")]
            connection.close()
            if CONTROL_TEXT not in names:
                problems.append(f"database holds {names!r}, not the text as received")
        tally.case(label, not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# Key and PIN with control characters or invalid UTF-8


def _environment_text(data):
    return os.fsdecode(data) if isinstance(data, bytes) else data


BAD_SECRETS = [
    # label, key, PIN, PIN on stdin (else in the variable)
    ("key with ESC", "SWEEP\x1b[2JKEY", PIN, False),
    ("key with SOH", "SWEEP\x01KEY", PIN, False),
    ("key with DEL", "SWEEP\x7fKEY", PIN, False),
    ("key with a C1 control", "SWEEP\u009bKEY", PIN, False),
    ("key with a line break", "SWEEP\nKEY", PIN, False),
    ("key with invalid UTF-8", b"SWEEP\xff\xfeKEY", PIN, False),
    ("key ending in half a UTF-8 sequence", b"SWEEPKEY\xc3", PIN, False),
    ("PIN with ESC", "TWO", "24\x1b68", False),
    ("PIN with BEL", "TWO", "24\x0768", False),
    ("PIN with NUL (stdin)", "TWO", b"24\x0068", True),
    ("PIN with invalid UTF-8 (stdin)", "TWO", b"24\xff68", True),
    ("PIN with a carriage return inside (stdin)", "TWO", b"24\r68", True),
]


def bad_key_and_pin(world, opts, tally):
    """Key and PIN holding control characters or invalid UTF-8 are refused before anything is
    sent (the service address here records every request)."""
    tally.declare("refused before sending", "sent")
    for index, (label, key, pin, on_stdin) in enumerate(BAD_SECRETS):
        if tally.out_of_time(len(BAD_SECRETS) - index):
            return
        forms = [("run", world.run_args())]
        if index % 3 == 0 or on_stdin:
            forms.append(("service onboarding-info", ["service", "onboarding-info"]))
        for form, args in forms:
            folder = world.case_dir("secret")
            db = world.fresh_db(folder)
            settings = world.settings(folder, databases={"XE": db}, url=world.front.url())
            env = world.run_env(settings, _environment_text(key),
                                pin=None if on_stdin else _environment_text(pin))
            stdin = (pin if isinstance(pin, bytes) else pin.encode()) + b"\n" if on_stdin else b""
            world.front.take()
            result = world.run_tool(args, env, folder, stdin=stdin, timeout=30)
            sent = len(world.front.take())
            tally.count("sent" if sent else "refused before sending")
            if result.code == 3:
                tally.count("exit 3")
            problems = []
            if sent:
                problems.append(f"sent to the service ({result.exit.describe()})")
            elif result.code in (0, 5, None) or not result.err.strip():
                problems.append(f"{result.exit.describe()} without a clear error")
            tally.case(f"{form}, {label}", not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# A tenant that does not exist


def unknown_tenant(world, opts, tally):
    """With only tenant 7 in the file, a run for another tenant writes nothing, spends no key
    and exits 3; tenant 7 still runs."""
    tally.declare("rows written", "key spent")
    for tenant, exists in (("8", False), ("0008", False), ("12", False), ("7", True)):
        folder = world.case_dir("tenant")
        db = world.fresh_db(folder)
        settings = world.settings(folder, databases={"XE": db}, url=world.front.url())
        world.front.take()
        result = world.run_tool(world.run_args(tenant=tenant), world.run_env(settings, "TWO"),
                                folder, timeout=30)
        sent = len(world.front.take())
        written = rows_of_tenant(db, int(tenant))
        problems = []
        if exists:
            if result.code != 0:
                problems.append(f"the existing tenant fails: {result.exit.describe()}")
        else:
            if written:
                problems.append(f"{written} rows written for tenant {tenant}")
                tally.count("rows written")
            if sent:
                problems.append("the key was sent to the service")
                tally.count("key spent")
            if result.code != 3:
                problems.append(f"{result.exit.describe()}, not exit 3")
        tally.case(f"run --mandant {tenant}" + ("" if exists else " (not in the file)"),
                   not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# The settings file's permission rule


def settings_path(world, opts, tally):
    """The machine-wide exception (group may read a file below /etc) is decided on the file
    opened, not on the path's text."""
    cases = [
        # label, path prefix, mode, accepted
        ("'/etc/..' + path, mode 0640", "/etc/..", 0o640, False),
        ("'/etc/../etc/..' + path, mode 0640", "/etc/../etc/..", 0o640, False),
        ("plain path, mode 0640", "", 0o640, False),
        ("'/etc/..' + path, mode 0600", "/etc/..", 0o600, True),
        ("plain path, mode 0600", "", 0o600, True),
    ]
    tally.declare("accepted", "refused")
    for label, prefix, mode, accepted in cases:
        folder = world.case_dir("settings")
        settings = world.settings(folder, name="s.ini", mode=mode)
        result = world.run_tool(["aliases"], world.env(prefix + settings), folder, timeout=30)
        if accepted:
            why = "" if result.code == 0 else f"refused: {result.exit.describe()}"
        else:
            why = "" if result.code == 3 else f"accepted ({result.exit.describe()})"
        tally.count("accepted" if result.code == 0 else "refused")
        tally.case(label, not why, why)
