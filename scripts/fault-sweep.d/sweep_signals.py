"""Kinds about signals: the terminal's echo after a signal at a secret's prompt (the tool on a
pseudo terminal), and a run whose database statement does not end (an endless trigger) asked to
end by SIGINT or SIGTERM."""

import os
import signal
import sqlite3
import subprocess
import termios
import time

from sweep_support import TENANT, rows_of_tenant

# ---------------------------------------------------------------------------------------------
# The echo after a signal at the prompt

PROMPTS = (b"password: ", b"PIN: ")
DB = "{db}"  # replaced by the case's tenant database


def _prompt_cases(world):
    run = world.run_args()
    account = ["tenantdb", "account", DB, "NEWUSER"]
    cases = []
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        cases.append((f"run, {number.name} at the password prompt", run, number))
    cases.append(("run, SIGTSTP then SIGCONT then SIGTERM at the password prompt", run,
                  signal.SIGTSTP))
    cases.append(("tenantdb account, SIGINT at the password prompt", account, signal.SIGINT))
    cases.append(("service onboarding-info, SIGTERM at the PIN prompt",
                  ["service", "onboarding-info"], signal.SIGTERM))
    return cases


def _echo_on(terminal):
    return bool(termios.tcgetattr(terminal)[3] & termios.ECHO)


def _wait(predicate, timeout):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def _read_until(master, texts, timeout):
    seen = b""
    deadline = time.monotonic() + timeout
    os.set_blocking(master, False)
    while not any(text in seen for text in texts) and time.monotonic() < deadline:
        try:
            seen += os.read(master, 4096)
        except BlockingIOError:
            time.sleep(0.01)
        except OSError:  # the terminal's other side closed
            break
    return any(text in seen for text in texts)


def _stopped(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("T", "t")
    except OSError:
        return False


def echo_restored(world, opts, tally):
    """The tool reads a secret on a pseudo terminal with the echo off and is signalled there:
    the echo must be on again once it ended or while it is stopped, and off again when it
    continues."""
    cases = _prompt_cases(world)
    tally.declare("echo on after the end", "echo left off", "echo on while stopped",
                  "echo off again after SIGCONT", "did not end")
    for index, (label, args, number) in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            return
        folder = world.case_dir("echo")
        db = world.fresh_db(folder)
        args = [db if arg == DB else arg for arg in args]
        settings = world.settings(folder, databases={"XE": db})
        env = world.run_env(settings, "TWO", password=None, pin=None)
        master, terminal = os.openpty()
        problems = []
        try:
            # A process group of its own in the sweep's session, not orphaned, so that SIGTSTP
            # stops it as in a shell.
            process = world.procs.start([world.tool, *args], env=env, cwd=folder, stdin=terminal,
                                        stdout=terminal, stderr=terminal, new_session=False)
            if not _read_until(master, PROMPTS, 15) or not _wait(lambda: not _echo_on(terminal),
                                                                  5):
                tally.case(label, False, "no prompt with the echo off")
                world.procs.kill(process)
                world.procs.wait(process, 5)
                continue
            if number == signal.SIGTSTP:
                process.send_signal(signal.SIGTSTP)
                if _wait(lambda: _stopped(process.pid), 5):
                    if _echo_on(terminal):
                        tally.count("echo on while stopped")
                    else:
                        problems.append("echo off while stopped")
                else:
                    problems.append("did not stop")
                process.send_signal(signal.SIGCONT)
                if _wait(lambda: not _echo_on(terminal), 5):
                    tally.count("echo off again after SIGCONT")
                else:
                    problems.append("echo on after SIGCONT")
                number = signal.SIGTERM
            process.send_signal(number)
            ended = world.procs.wait(process, 10)
            if ended.timed_out:
                tally.count("did not end")
                problems.append("did not end")
            if _echo_on(terminal):
                tally.count("echo on after the end")
            else:
                tally.count("echo left off")
                problems.append(f"echo left off ({ended.describe()})")
        finally:
            os.close(master)
            os.close(terminal)
        tally.case(label, not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# A statement that does not end

ENDLESS_TRIGGER = ("CREATE TRIGGER sweep_endless BEFORE INSERT ON {table} BEGIN SELECT (WITH "
                   "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) "
                   "FROM c); END")

ENDLESS_CASES = [
    # label, signal, table of the trigger, extra arguments
    ("SIGINT, endless vendor insert (company pending)", signal.SIGINT, "firmen", []),
    ("SIGTERM, endless vendor insert (company pending)", signal.SIGTERM, "firmen", []),
    ("SIGINT, endless company insert", signal.SIGINT, "unternehmen", []),
    ("SIGTERM, endless vendor insert of a dry run", signal.SIGTERM, "firmen", ["--dry-run"]),
]


def _write_lock_held(path):
    connection = sqlite3.connect(path, isolation_level=None, timeout=0)
    try:
        connection.execute("BEGIN IMMEDIATE")
        connection.execute("ROLLBACK")
        return False
    except sqlite3.OperationalError:
        return True
    finally:
        connection.close()


def endless_statement(world, opts, tally):
    """A run (stdout a file, so the log and the signal are held back) hangs in an endless
    trigger and gets SIGINT or SIGTERM: it must end promptly, by that signal as any stopped run,
    with nothing of the run in the file, the file intact, and a later run complete."""
    tally.declare("ended by the signal", "did not end", "rows left", "database broken",
                  "later runs complete")
    for index, (label, number, table, extra) in enumerate(ENDLESS_CASES):
        if tally.out_of_time(len(ENDLESS_CASES) - index):
            return
        folder = world.case_dir("endless")
        db = world.fresh_db(folder)
        connection = sqlite3.connect(db, isolation_level=None)
        connection.execute(ENDLESS_TRIGGER.format(table=table))
        connection.close()
        settings = world.settings(folder, databases={"XE": db})
        env = world.run_env(settings, "TWO")
        out_path = os.path.join(folder, "run.out")
        err_path = os.path.join(folder, "run.err")
        problems = []
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            process = world.procs.start([world.tool, *world.run_args(), *extra], env=env,
                                        cwd=folder, stdout=out, stderr=err)
        if not _wait(lambda: _write_lock_held(db) or process.poll() is not None, 20):
            problems.append("never reached the writes")
        time.sleep(0.3)  # inside the trigger
        if process.poll() is not None:
            problems.append("ended before the signal")
        os.kill(process.pid, number)
        signalled = time.monotonic()
        ended = world.procs.wait(process, 10)
        took = time.monotonic() - signalled
        if ended.timed_out:
            tally.count("did not end")
            problems.append("did not end within 10 s of the signal")
        elif ended.signal == number:
            tally.count("ended by the signal")
        else:
            problems.append(f"{ended.describe()} instead of {number.name}")
        try:
            left = rows_of_tenant(db, TENANT)
            intact = sqlite3.connect(db).execute("PRAGMA integrity_check").fetchone()[0] == "ok"
        except sqlite3.Error as error:
            left, intact = -1, False
            problems.append(f"cannot read the file: {error}")
        if left:
            tally.count("rows left")
            problems.append(f"{left} rows of the run left")
        if not intact:
            tally.count("database broken")
            problems.append("integrity_check failed")
        # Without the trigger, a later run completes on the same file.
        connection = sqlite3.connect(db, isolation_level=None, timeout=10)
        connection.execute("DROP TRIGGER IF EXISTS sweep_endless")
        connection.close()
        later = world.run_tool(world.run_args(), env, folder, timeout=30)
        if later.code == 0:
            tally.count("later runs complete")
        else:
            problems.append(f"a later run: {later.exit.describe()}")
        tally.case(f"{label} (ended {took:.1f} s after it)" if not ended.timed_out else label,
                   not problems, "; ".join(problems))
