"""Kinds about the tenant database: kills in the middle of runs, a held write lock, concurrent
runs, files that are not tenant databases, and what a failed login says."""

import os
import random
import signal
import sqlite3
import time

from sweep_fixture import expected_rows
from sweep_support import (KEY_COLUMNS, DatabaseState, SweepError, WriteLockHolder,
                           database_state, read_back, sha256)

COMPLETE = b"Onboarding abgeschlossen."
CALL_LINE = b"-> GetOnboardingInfo"
LOGIN_FAILED = "Datenbank login nicht möglich. Bitte prüfen Sie Benuztzer/Passwort."
EMPTY = DatabaseState(True, 0, {table: frozenset() for table in KEY_COLUMNS})


def _settings_for(world, folder, db, **kwargs):
    return world.settings(folder, databases={"XE": db}, **kwargs)


def _complete_run(world, folder, settings, key, before):
    """A run of `key` that must complete with the full rows; returns (ok, why, state)."""
    result = world.run_tool(world.run_args(), world.run_env(settings, key), folder, timeout=60)
    state = database_state(os.path.join(folder, "tenant.db"))
    if result.code != 0:
        return False, f"complete run of {key}: {result.exit.describe()}", state
    if not state.intact or state.duplicates:
        return False, f"after a complete run: {state.problem or 'duplicated rows'}", state
    if state.rows != expected_rows(key, before):
        return False, f"complete run of {key} left rows missing or wrong", state
    return True, "", state


# ---------------------------------------------------------------------------------------------
# Kills


def _calibrate(world):
    """How long a complete run of MANY takes and where its run log's lines are."""
    folder = world.case_dir("kills-calibration")
    durations = []
    for _ in range(2):
        world.fresh_db(folder)
        settings = _settings_for(world, folder, os.path.join(folder, "tenant.db"))
        started = time.monotonic()
        result = world.run_tool(world.run_args(), world.run_env(settings, "MANY"), folder,
                                timeout=60)
        durations.append(time.monotonic() - started)
        if result.code != 0:
            raise SweepError(f"a plain run fails ({result.exit.describe()}); "
                             f"the sweep needs a working build:\n{result.text()}")
    lines = result.out.split(b"\n")
    return max(durations), lines.index(CALL_LINE), lines.index(COMPLETE)


def kills(world, opts, tally):
    """SIGKILL at random times in the service call and in the writes; after each kill the file
    is checked, then a complete run must leave the full rows."""
    rng = random.Random(opts.seed)
    duration, call_index, complete_index = _calibrate(world)
    tally.declare("killed in the call", "killed in the writes", "killed at a random time",
                  "database intact", "database broken", "duplicated rows",
                  "reported complete with rows missing", "later complete runs full")
    tally.notes.append(f"a complete run of 300 entries takes {duration * 1000:.0f} ms; "
                       f"seed {opts.seed}")
    modes = ("call", "timed", "line")
    for i in range(opts.kills):
        if tally.out_of_time(opts.kills - i):
            break
        mode = modes[i % len(modes)]
        edit_path = (i // len(modes)) % 2 == 1
        first, second = ("SLOW", "SLOW2") if mode == "call" else ("MANY", "MANY2")
        key = second if edit_path else first
        folder = world.case_dir(f"kill-{mode}")
        db = world.fresh_db(folder)
        settings = _settings_for(world, folder, db)
        before = EMPTY
        if edit_path:
            ok, why, before = _complete_run(world, folder, settings, first, EMPTY)
            if not ok:
                tally.case(f"kill {i + 1} setup", False, why)
                continue

        process, follower, err = world.procs.follow(
            [world.tool, *world.run_args()], env=world.run_env(settings, key), cwd=folder)
        started = time.monotonic()
        if mode == "call":
            follower.wait_for_line(CALL_LINE, 15)
            time.sleep(rng.uniform(0, 1.4))  # the answer comes after 1.5 s
            where = "in the call"
        elif mode == "timed":
            time.sleep(max(0.0, started + rng.uniform(0, duration * 1.05) - time.monotonic()))
            where = "at a random time"
        else:
            line = rng.randint(call_index + 1, complete_index)
            follower.wait_for_count(line + 1, 30)
            time.sleep(rng.uniform(0, 0.002))
            where = "in the writes"
        world.procs.kill(process)
        ended = world.procs.wait(process, 10)
        output = follower.output()
        read_back(err)
        killed = ended.signal == signal.SIGKILL
        tally.count(f"killed {where}" if killed else "ended before the kill")
        lines = output.splitlines()
        if mode == "timed" and killed:
            phase = ("before the run log" if not lines else "in the writes"
                     if len(lines) > call_index + 1 else "before the answer")
            tally.count(f"random ones {phase}")

        label = (f"kill {i + 1} {where} ({'edit' if edit_path else 'insert'} path, "
                 f"after {len(lines)} lines)")
        state = database_state(db)
        full = expected_rows(key, before)
        problems = []
        if not state.intact or state.duplicates:
            problems.append(state.problem or f"{state.duplicates} duplicated rows")
            tally.count("duplicated rows" if state.duplicates else "database broken")
        else:
            tally.count("database intact")
        if COMPLETE in output and state.rows != full:
            problems.append("reported complete with rows missing")
            tally.count("reported complete with rows missing")
        if state.rows == before.rows:
            tally.count("rolled back")
        elif state.rows == full:
            tally.count("all rows")
        else:
            tally.count("partly written")  # a post that changes a row commits what is pending
        ok, why, _ = _complete_run(world, folder, settings, key, before)
        if ok:
            tally.count("later complete runs full")
        else:
            problems.append(why)
        tally.case(label, not problems, "; ".join(problems))
    if not world.simulators_alive():
        tally.notes.append("a simulator died during the kills")


# ---------------------------------------------------------------------------------------------
# A held write lock


def held_lock(world, opts, tally):
    """A second connection holds the file's write lock during the run: the run must stop and
    report nothing complete."""
    cases = [
        # label, key, key of a complete run before, when the lock is taken, when released
        ("insert path, lock held from the start", "TWO", None, "start", "first error"),
        ("insert path, lock taken during the service call", "SLOWTWO", None, "call",
         "first error"),
        ("edit path, lock held from the start", "TWO2", "TWO", "start", "first error"),
    ]
    if not opts.quick:
        cases.append(("insert path, lock held for the whole run", "ONE", None, "start", "end"))
    for index, (label, key, setup, take, release) in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            break
        folder = world.case_dir("lock")
        db = world.fresh_db(folder)
        settings = _settings_for(world, folder, db)
        before = EMPTY
        if setup:
            ok, why, before = _complete_run(world, folder, settings, setup, EMPTY)
            if not ok:
                tally.case(label, False, "setup: " + why)
                continue
        tally.declare("stopped", "reported complete")
        holder = WriteLockHolder(db) if take == "start" else None
        process, follower, err = world.procs.follow(
            [world.tool, *world.run_args()], env=world.run_env(settings, key), cwd=folder)
        try:
            if take == "call":
                follower.wait_for_line(CALL_LINE, 15)
                holder = WriteLockHolder(db)
            if release == "first error":
                # Released at the first error line, so that a run that goes on finishes soon.
                follower.wait_for(lambda lines: any(l.startswith(b"** ") for l in lines), 60)
                holder.release()
            ended = world.procs.wait(process, 90)
        finally:
            if holder:
                holder.release()
        output = follower.output()
        read_back(err)
        reported = COMPLETE in output
        tally.count("reported complete" if reported else "stopped")
        tally.count(ended.describe())
        problems = []
        if CALL_LINE not in output:
            problems.append(f"the run did not get to the service call ({ended.describe()})")
        if reported or ended.code in (0, 5) or ended.timed_out:
            problems.append(f"{'reported complete, ' if reported else ''}{ended.describe()}")
        state = database_state(db)
        if not state.intact or state.duplicates:
            problems.append(state.problem or "duplicated rows")
        ok, why, _ = _complete_run(world, folder, settings, key, before)
        if not ok:
            problems.append("once the lock is gone: " + why)
        tally.case(label, not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# Concurrent runs


def concurrent_runs(world, opts, tally):
    """Two runs of the same onboarding at once on one file."""
    for round_ in range(3):
        if tally.out_of_time(3 - round_):
            break
        folder = world.case_dir("concurrent")
        db = world.fresh_db(folder)
        settings = _settings_for(world, folder, db)
        env = world.run_env(settings, "MANY")
        runs = [world.procs.follow([world.tool, *world.run_args()], env=env, cwd=folder)
                for _ in range(2)]
        outcomes = []
        for process, follower, err in runs:
            ended = world.procs.wait(process, 60)
            outcomes.append((ended, COMPLETE in follower.output()))
            read_back(err)
        state = database_state(db)
        full = expected_rows("MANY")
        problems = []
        if not state.intact or state.duplicates:
            problems.append(state.problem or "duplicated rows")
        if any(reported for _, reported in outcomes) and state.rows != full:
            problems.append("reported complete with rows missing")
        for ended, reported in outcomes:
            tally.count(ended.describe())
            if ended.timed_out:
                problems.append("a run timed out")
        ok, why, _ = _complete_run(world, folder, settings, "MANY", EMPTY)
        if not ok:
            problems.append(why)
        tally.case(f"round {round_ + 1}", not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# Files that are not tenant databases


def _make_foreign_files(world, rng):
    """name -> bytes of a file that is not a tenant database."""
    folder = world.case_dir("foreign-files")
    made = {}

    def sqlite_file(name, wal):
        path = os.path.join(folder, name)
        connection = sqlite3.connect(path)
        if wal:
            connection.execute("PRAGMA journal_mode=WAL")
        connection.execute("CREATE TABLE kunden (id INTEGER PRIMARY KEY, name TEXT)")
        connection.execute("INSERT INTO kunden (name) VALUES ('Kunde 1')")
        connection.commit()
        connection.close()
        return path

    made["a foreign SQLite file"] = sqlite_file("foreign.db", wal=False)
    made["a foreign SQLite file in WAL mode"] = sqlite_file("foreign-wal.db", wal=True)
    partial = world.fresh_db(folder, "partial.db")
    connection = sqlite3.connect(partial)
    connection.execute("DROP TABLE optionen")
    connection.commit()
    connection.close()
    made["a tenant database without optionen"] = partial
    for name, data in (("a 0-byte file", b""), ("random bytes", rng.randbytes(8192)),
                       ("a text file", b"[Databases]\nnot a database\n")):
        path = os.path.join(folder, name.replace(" ", "-") + ".db")
        with open(path, "wb") as file:
            file.write(data)
        made[name] = path
    return {name: open(path, "rb").read() for name, path in made.items()}


FOREIGN_OPERATIONS = [
    ("login (run)", lambda world, db: world.run_args(alias="FOREIGN")),
    ("tenants", lambda world, db: ["tenants", "--database", "FOREIGN"]),
    ("tenantdb account", lambda world, db: ["tenantdb", "account", db, "NEWUSER"]),
    ("tenantdb tenant", lambda world, db: ["tenantdb", "tenant", db, "9", "Fremd"]),
    ("tenantdb user", lambda world, db: ["tenantdb", "user", db, "9", "NEWUSER"]),
    ("tenantdb create", lambda world, db: ["tenantdb", "create", db]),
]
SIDECARS = ("-wal", "-shm", "-journal")


def foreign_files(world, opts, tally):
    """Files named in [Databases] that are not tenant databases: every command that opens one
    must leave its bytes as they were and refuse it."""
    files = _make_foreign_files(world, random.Random(opts.seed))
    total = len(files) * len(FOREIGN_OPERATIONS)
    done = 0
    for name, data in files.items():
        for operation, arguments in FOREIGN_OPERATIONS:
            if tally.out_of_time(total - done):
                return
            done += 1
            folder = world.case_dir("foreign")
            db = os.path.join(folder, "foreign.db")
            with open(db, "wb") as file:
                file.write(data)
            os.chmod(db, 0o600)
            settings = world.settings(folder, databases={"FOREIGN": db})
            before = sha256(db)
            result = world.run_tool(arguments(world, db), world.run_env(settings, "TWO"),
                                    folder, timeout=30)
            unchanged = os.path.exists(db) and sha256(db) == before
            left = [suffix for suffix in SIDECARS if os.path.exists(db + suffix)]
            tally.declare("bytes unchanged", "bytes changed", "refused", "accepted")
            tally.count("bytes unchanged" if unchanged else "bytes changed")
            tally.count("refused" if result.code not in (0, None) else "accepted")
            if b"not a tenant database" in result.err:
                tally.count("said 'not a tenant database'")
            if left:
                tally.count("left sidecar files")
            problems = []
            if not unchanged:
                problems.append("the file's bytes changed")
            if result.code == 0 or result.exit.timed_out:
                problems.append(f"{result.exit.describe()} (not refused)")
            tally.case(f"{operation} on {name}", not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# What a failed login says


def login_diagnostics(world, opts, tally):
    """A login that fails for a reason in the database keeps the wizard's line and says the
    cause below it."""
    files = _make_foreign_files(world, random.Random(opts.seed))
    cases = [("a missing file", None), ("a locked file", "lock")]
    cases += [(name, data) for name, data in files.items()
              if name in ("a foreign SQLite file", "a 0-byte file", "random bytes")]
    for label, data in cases:
        folder = world.case_dir("login-cause")
        db = os.path.join(folder, "tenant.db")
        holder = None
        if data == "lock":
            world.fresh_db(folder)
            holder = WriteLockHolder(db, exclusive=True)
        elif data is not None:
            with open(db, "wb") as file:
                file.write(data)
        settings = _settings_for(world, folder, db)
        try:
            result = world.run_tool(world.run_args(), world.run_env(settings, "TWO"), folder,
                                    timeout=30)
        finally:
            if holder:
                holder.release()
        lines = [line for line in result.err.decode("utf-8", "replace").splitlines()
                 if line.strip()]
        named_cause = result.code == 2 and LOGIN_FAILED in lines and len(lines) > 1
        tally.declare("cause named", "login line only")
        tally.count("cause named" if named_cause else "login line only")
        tally.case(f"run on {label}", named_cause,
                   "" if named_cause else f"{result.exit.describe()}, stderr: {lines}")

