"""Kinds about what `run` leaves behind and says: an option where a value belongs, the record's
temporary file, what --force replaces, a stdout that cannot be written (with the exit status of
rows committed but the log or the record incomplete), and the run log's flush before the
service call."""

import fcntl
import os
import shutil
import sqlite3
import stat
import subprocess
import tempfile
import time

from sweep_support import TENANT, database_state, read_back, rows_of_tenant, sha256

CALL_LINE = b"-> GetOnboardingInfo"
ENTRY_LINE = b"Unternehmen: "
COMMITTED = b"rows were committed, but"


def _case(world, name, url=None):
    """A case folder with a fresh tenant database and its settings."""
    folder = world.case_dir(name)
    db = world.fresh_db(folder)
    settings = world.settings(folder, databases={"XE": db}, url=url)
    return folder, db, settings


# ---------------------------------------------------------------------------------------------
# An option where a value belongs


def option_values(world, opts, tally):
    """An option given where the value of another belongs ("--report --dry-run"): the command
    must refuse it (exit 3) and neither make a file of that name nor write a row."""
    run = world.run_args()
    cases = [
        # label, arguments, the name a file must not get
        ("run --report --dry-run", [*run, "--report", "--dry-run"], "--dry-run"),
        ("run --report --confirm", [*run, "--report", "--confirm"], "--confirm"),
        ("run --report --force", [*run, "--report", "--force"], "--force"),
        ("run --report=--dry-run", [*run, "--report=--dry-run"], "--dry-run"),
        ("run --user --report r.json", ["run", "--database", "XE", "--mandant", str(TENANT),
                                        "--user", "--report", "r.json"], "r.json"),
        ("service onboarding-info --url --json", ["service", "onboarding-info", "--url",
                                                  "--json"], "--json"),
        ("demo --dir --no-wizard", ["demo", "--dir", "--no-wizard"], "--no-wizard"),
    ]
    tally.declare("refused (exit 3)", "files made", "rows written")
    for index, (label, args, name) in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            return
        folder, db, settings = _case(world, "option-values")
        env = world.run_env(settings, "TWO", DISPLAY=None, WAYLAND_DISPLAY=None,
                            XDG_DATA_HOME=os.path.join(folder, "data"))
        result = world.run_tool(args, env, folder, timeout=60)
        problems = []
        if result.code == 3:
            tally.count("refused (exit 3)")
        else:
            problems.append(f"{result.exit.describe()}, not exit 3")
        if os.path.lexists(os.path.join(folder, name)):
            problems.append(f"made {name!r}")
            tally.count("files made")
        written = rows_of_tenant(db, TENANT)
        if written:
            problems.append(f"{written} rows written")
            tally.count("rows written")
        tally.case(label, not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# The record's temporary file


def _complete_report(path):
    try:
        with open(path, "rb") as file:
            return b'"outcome": "completed"' in file.read()
    except OSError:
        return False


def record_temporary(world, opts, tally):
    """The temporary file a record is written through: a file of its usual name beside the
    record must survive and must not stop the run; runs writing one record at once must not
    meet."""
    tally.declare("kept", "removed", "runs failed")
    # An own file of that name, replaced around with --force and without.
    for force in (True, False):
        if tally.out_of_time():
            return
        folder, db, settings = _case(world, "temporary")
        report = os.path.join(folder, "keep.json")
        if force:
            with open(report, "w", encoding="utf-8") as file:
                file.write("earlier record\n")
        with open(report + ".new", "w", encoding="utf-8") as file:
            file.write("mine\n")
        args = [*world.run_args(), "--report", report] + (["--force"] if force else [])
        result = world.run_tool(args, world.run_env(settings, "TWO"), folder, timeout=30)
        problems = []
        try:
            with open(report + ".new", encoding="utf-8") as file:
                kept = file.read() == "mine\n"
        except OSError:
            kept = False
        tally.count("kept" if kept else "removed")
        if not kept:
            problems.append("keep.json.new was removed or changed")
        if result.code != 0 or not _complete_report(report):
            problems.append(f"{result.exit.describe()}, record "
                            f"{'complete' if _complete_report(report) else 'incomplete'}")
            tally.count("runs failed")
        tally.case(f"keep.json.new beside the record{' (--force)' if force else ''}",
                   not problems, "; ".join(problems))

    # A rep.json.new the run cannot remove: in a sticky folder another user's file; here a
    # folder of that name, which no one can unlink (the sweep may run as root, which a sticky
    # folder does not stop).
    if tally.out_of_time():
        return
    folder, db, settings = _case(world, "temporary-planted")
    shared = os.path.join(folder, "shared")
    os.makedirs(os.path.join(shared, "rep.json.new"))
    os.chmod(shared, 0o1777)
    report = os.path.join(shared, "rep.json")
    result = world.run_tool([*world.run_args(), "--report", report],
                            world.run_env(settings, "TWO"), folder, timeout=30)
    problems = []
    if result.code != 0 or not _complete_report(report):
        problems.append(f"{result.exit.describe()}, record "
                        f"{'complete' if _complete_report(report) else 'incomplete'}")
        tally.count("runs failed")
    tally.case("a rep.json.new the run cannot remove, in a sticky folder", not problems,
               "; ".join(problems))

    # Runs at once with one record, each on its own database (so none waits for a lock).
    for round_ in range(3):
        if tally.out_of_time(3 - round_):
            return
        folder = world.case_dir("temporary-together")
        report = os.path.join(folder, "same.json")
        with open(report, "w", encoding="utf-8") as file:
            file.write("earlier record\n")
        runs = []
        for index in range(4):
            db = world.fresh_db(folder, f"tenant{index}.db")
            settings = world.settings(folder, databases={"XE": db}, name=f"s{index}.ini")
            runs.append(world.procs.start(
                [world.tool, *world.run_args(), "--report", report, "--force"],
                env=world.run_env(settings, "TWO"), cwd=folder, stderr=subprocess.PIPE))
        problems = []
        for process in runs:
            ended = world.procs.wait(process, 60)
            err = process.stderr.read()
            process.stderr.close()
            if ended.code != 0:
                problems.append(f"{ended.describe()}: "
                                f"{err.decode('utf-8', 'replace').strip()[:120]}")
                tally.count("runs failed")
        if not _complete_report(report):
            problems.append("the record is not complete")
        leftovers = [name for name in os.listdir(folder) if name.startswith("same.json.")]
        if leftovers:
            problems.append(f"left {leftovers}")
        tally.case(f"four runs, one record, round {round_ + 1}", not problems,
                   "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# What --force replaces


def _fingerprint(path):
    """What stands at the path: its kind and, for a file, its bytes."""
    try:
        status = os.lstat(path)
    except FileNotFoundError:
        return ("missing",)
    if stat.S_ISREG(status.st_mode):
        return ("file", status.st_ino, sha256(path))
    return (stat.filemode(status.st_mode)[0], status.st_ino)


def force_targets(world, opts, tally):
    """--force with a record path that is not an ordinary file of its own: the settings file,
    the tenant database (also through a hard link and a path through ".."), a folder, a named
    pipe, a symbolic link. Each must be refused (exit 3) and left as it was, with no row
    written; an ordinary file is replaced."""
    cases = [
        # label, how the path is made from (folder, db, settings), replaced
        ("the settings file", lambda f, db, s: s, False),
        ("the tenant database", lambda f, db, s: db, False),
        ("the tenant database through '..'",
         lambda f, db, s: os.path.join(f, "sub", "..", os.path.basename(db)), False),
        ("a hard link to the tenant database", "hardlink-db", False),
        ("a hard link to the settings file", "hardlink-settings", False),
        ("a folder", "folder", False),
        ("a named pipe", "fifo", False),
        ("a symbolic link to the settings file", "symlink-settings", False),
        ("an ordinary file (control)", "file", True),
    ]
    tally.declare("refused", "replaced", "rows written")
    for index, (label, make, replaced) in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            return
        folder, db, settings = _case(world, "force")
        os.makedirs(os.path.join(folder, "sub"))
        if callable(make):
            target = make(folder, db, settings)
        else:
            target = os.path.join(folder, "sub", make)
            if make == "hardlink-db":
                os.link(db, target)
            elif make == "hardlink-settings":
                os.link(settings, target)
            elif make == "folder":
                os.makedirs(target)
            elif make == "fifo":
                os.mkfifo(target, 0o600)
            elif make == "symlink-settings":
                os.symlink(settings, target)
            else:
                with open(target, "w", encoding="utf-8") as file:
                    file.write("earlier record\n")
        watched = list(dict.fromkeys([target, settings, db]))
        before = [_fingerprint(path) for path in watched]
        result = world.run_tool([*world.run_args(), "--report", target, "--force"],
                                world.run_env(settings, "TWO"), folder, timeout=30)
        after = [_fingerprint(path) for path in watched]
        problems = []
        if replaced:
            if result.code != 0 or not _complete_report(target):
                problems.append(f"{result.exit.describe()}, the file not replaced")
            tally.count("replaced")
        else:
            try:
                written = rows_of_tenant(db, TENANT)
            except sqlite3.Error:
                written = 0  # the database itself was replaced, which the check below says
            if result.code != 3:
                problems.append(f"{result.exit.describe()}, not exit 3")
            else:
                tally.count("refused")
            if before != after:
                problems.append("replaced or changed: " + ", ".join(
                    os.path.basename(path) for path, b, a in zip(watched, before, after)
                    if b != a))
            if written:
                problems.append(f"{written} rows written")
                tally.count("rows written")
        tally.case(label, not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# A stdout that cannot be written


def _closed_stdout(argv):
    """argv run with its stdout closed (the shell execs the program in its own place)."""
    return ["/bin/sh", "-c", 'exec "$0" "$@" >&-', *argv]


def _sigpipe_ignored(argv):
    """argv run with SIGPIPE ignored, so that a write to a pipe without reader fails instead of
    ending the process."""
    return ["/bin/sh", "-c", 'trap "" PIPE; exec "$0" "$@"', *argv]


def _judge_stdout_failure(result_code, err, committed, preview, tally):
    """A run whose stdout failed: never exit 0 or 5; rows committed must be said with exit 6
    and named; with none committed exit 4."""
    problems = []
    if result_code in (0, 5) or result_code is None:
        problems.append(f"exit {result_code}: the failure went unnoticed")
        tally.count("unnoticed")
    elif preview or not committed:
        if result_code != 4:
            problems.append(f"exit {result_code}, not 4 (nothing committed)")
    elif result_code != 6 or COMMITTED not in err:
        problems.append(f"rows committed, but exit {result_code}"
                        + ("" if COMMITTED in err else " and the rows not named"))
    if preview and committed:
        problems.append("a preview committed rows")
    tally.count("exit 6" if result_code == 6 else "exit 4" if result_code == 4
                else f"exit {result_code}")
    return problems


def stdout_failures(world, opts, tally):
    """stdout on /dev/full, closed, or a pipe its reader closes during the service call: the
    run must stop (not exit 0), roll back what is pending, and say exit 6 with the committed
    rows named when a post or the commit had committed some; a preview exits 4. Then a record
    whose folder goes away during the call: exit 6 when the run committed."""
    tally.declare("unnoticed", "exit 4", "exit 6")
    simple = [
        # label, stdout, preview
        ("run, stdout /dev/full", "full", False),
        ("run, stdout closed", "closed", False),
        ("run --dry-run, stdout /dev/full", "full", True),
        ("run --dry-run, stdout closed", "closed", True),
    ]
    for index, (label, where, preview) in enumerate(simple):
        if tally.out_of_time(len(simple) - index):
            return
        folder, db, settings = _case(world, "stdout")
        argv = [world.tool, *world.run_args(), *(["--dry-run"] if preview else [])]
        before = sha256(db)
        env = world.run_env(settings, "TWO")
        err_file = tempfile.TemporaryFile()
        if where == "full":
            with open("/dev/full", "wb") as full:
                process = world.procs.start(argv, env=env, cwd=folder, stdout=full,
                                            stderr=err_file)
        else:
            process = world.procs.start(_closed_stdout(argv), env=env, cwd=folder,
                                        stderr=err_file)
        ended = world.procs.wait(process, 30)
        err = read_back(err_file)
        committed = rows_of_tenant(db, TENANT) > 0
        problems = _judge_stdout_failure(ended.code, err, committed, preview, tally)
        if preview and sha256(db) != before:
            problems.append("the preview changed the file")
        tally.case(label, not problems, "; ".join(problems))

    # The reader goes away while the service call waits (1.5 s), on the insert path (nothing
    # committed before the commit); and at the first entry's line on the edit path of 300
    # entries, whose posts commit as the run goes.
    for label, setup, key, line in (("in the call, insert path", None, "SLOW", CALL_LINE),
                                    ("at the first entry, edit path", "MANY", "MANY2",
                                     ENTRY_LINE)):
        if tally.out_of_time():
            return
        folder, db, settings = _case(world, "stdout-pipe")
        if setup:
            first = world.run_tool(world.run_args(), world.run_env(settings, setup), folder,
                                   timeout=60)
            if first.code != 0:
                tally.case(f"run, pipe closed {label}", False,
                           f"setup: {first.exit.describe()}")
                continue
        rows_before = database_state(db).rows
        # A pipe of one page, so that the run's writes wait for the reader instead of all
        # landing in the pipe before it goes.
        reading, writing = os.pipe()
        if hasattr(fcntl, "F_SETPIPE_SZ"):
            fcntl.fcntl(writing, fcntl.F_SETPIPE_SZ, 4096)
        err_file = tempfile.TemporaryFile()
        process = world.procs.start(_sigpipe_ignored([world.tool, *world.run_args()]),
                                    env=world.run_env(settings, key), cwd=folder,
                                    stdout=writing, stderr=err_file)
        os.close(writing)
        seen = b""
        deadline = time.monotonic() + 15
        with os.fdopen(reading, "rb", buffering=0) as stdout:
            while line not in seen and time.monotonic() < deadline:
                piece = stdout.read(4096)
                if not piece:
                    break
                seen += piece
        # The reader is gone.
        ended = world.procs.wait(process, 60)
        err = read_back(err_file)
        problems = []
        if line not in seen:
            problems.append(f"{line.decode()!r} never came")
        committed = database_state(db).rows != rows_before
        problems += _judge_stdout_failure(ended.code, err, committed, False, tally)
        tally.case(f"run, pipe closed {label}", not problems, "; ".join(problems))

    # The record's folder goes away during the call of a run that then commits.
    if tally.out_of_time():
        return
    folder, db, settings = _case(world, "record-gone")
    reports = os.path.join(folder, "reports")
    os.makedirs(reports)
    process, follower, err_file = world.procs.follow(
        [world.tool, *world.run_args(), "--report", os.path.join(reports, "rep.json")],
        env=world.run_env(settings, "SLOW"), cwd=folder)
    follower.wait_for_line(CALL_LINE, 15)
    shutil.move(reports, os.path.join(folder, "moved"))
    ended = world.procs.wait(process, 60)
    follower.output()
    err = read_back(err_file)
    written = rows_of_tenant(db, TENANT)
    problems = []
    if not written:
        problems.append("the run committed nothing")
    if ended.code != 6 or COMMITTED not in err:
        problems.append(f"{ended.describe()}, not exit 6 naming the committed rows")
    tally.count("exit 6" if ended.code == 6 else f"exit {ended.code}")
    tally.case("run --report, the record's folder gone during the call", not problems,
               "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# The run log's flush before the service call


def flush_points(world, opts, tally):
    """stdout a pipe, so that the log is held back: the line before the service call must reach
    the reader before the request reaches the service (the run flushes it), not some 100 ms
    later."""
    tally.declare("line first", "request first")
    for round_ in range(3):
        if tally.out_of_time(3 - round_):
            return
        folder, db, settings = _case(world, "flush", url=world.front.url())
        world.front.take()
        process, follower, err = world.procs.follow([world.tool, *world.run_args()],
                                                    env=world.run_env(settings, "SLOWTWO"),
                                                    cwd=folder)
        line_at = request_at = None
        deadline = time.monotonic() + 15
        while (line_at is None or request_at is None) and time.monotonic() < deadline:
            now = time.monotonic()
            if line_at is None and any(line.startswith(CALL_LINE) for line in follower.lines):
                line_at = now
            with world.front.lock:
                if request_at is None and world.front.requests:
                    request_at = now
            if process.poll() is not None and line_at is None:
                break
            time.sleep(0.001)
        ended = world.procs.wait(process, 30)
        follower.output()
        read_back(err)
        world.front.take()
        problems = []
        if line_at is None or request_at is None:
            problems.append(f"line or request not seen ({ended.describe()})")
        elif line_at > request_at + 0.02:
            problems.append(f"the call line came {1000 * (line_at - request_at):.0f} ms after "
                            "the request")
            tally.count("request first")
        else:
            tally.count("line first")
        if ended.code != 0:
            problems.append(ended.describe())
        tally.case(f"round {round_ + 1}", not problems, "; ".join(problems))
