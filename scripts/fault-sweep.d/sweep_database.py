"""Kinds about what the tenant database itself does to a run: whether the record of a run says
committed only for rows the database holds (a trigger that rolls the transaction back, a full
disk at the commit), whether a preview leaves the file's bytes as they were in every journal
mode, and which rows the database's own rules refuse without stopping the run."""

import json
import os
import sqlite3
import sys

from sweep_support import TENANT, sha256

COMPLETE = b"Onboarding abgeschlossen."
TABLES = {"UNTERNEHMEN": "unternehmen", "EMAILUNTERNEHMEN": "EMailUnternehmen",
          "FIRMEN": "firmen", "OPTIONEN": "optionen"}

# Runs a program with a file-size limit and SIGXFSZ ignored, so that a write past the limit
# fails with EFBIG (SQLite: "database or disk is full") instead of ending the process; exec
# keeps the process id, so the sweep still ends it by its id.
FULL_DISK_RUNNER = (
    "import os, resource, signal, sys\n"
    "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
    "limit = int(sys.argv[1])\n"
    "resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))\n"
    "os.execv(sys.argv[2], sys.argv[2:])\n")
# Room for the WAL index (32 KiB) but not for the log of a commit of the TWO onboarding.
FULL_DISK_BYTES = 32 * 1024


def _exec(db, *statements):
    connection = sqlite3.connect(db, isolation_level=None, timeout=10)
    try:
        for statement in statements:
            connection.execute(statement)
    finally:
        connection.close()


def _row_holds(db, change):
    """Whether the database holds the change's row with its new values (a masked value only
    needs to be there)."""
    table = TABLES.get(change.get("table", ""))
    if table is None:
        return False
    keys = change.get("keys", {})
    columns = [c for c in change.get("columns", []) if c.get("column") not in keys]
    select = ", ".join(c["column"] for c in columns) or "1"
    where = " AND ".join(f"{name} IS ?" for name in keys) or "1"
    connection = sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=10)
    try:
        row = connection.execute(f"SELECT {select} FROM {table} WHERE {where}",
                                 list(keys.values())).fetchone()
    finally:
        connection.close()
    if row is None:
        return False
    for column, stored in zip(columns, row if columns else ()):
        new = column.get("new")
        if new == "****":
            if stored is None:
                return False
        elif stored != new:
            return False
    return True


def _trigger_rollback(db):
    _exec(db, "CREATE TRIGGER sweep_rollback BEFORE INSERT ON firmen "
              "WHEN NEW.PARTNERNUMMER = 'V001' "
              "BEGIN SELECT RAISE(ROLLBACK, 'Lieferant V001 gesperrt'); END")


def record_commits(world, opts, tally):
    """--report of runs whose rows the database does not keep: a trigger that rolls the
    transaction back (after nothing, and after a post's commit), and a full disk at the commit.
    A case holds when the run does not report itself complete and every change the record calls
    committed is in the database, every other one is not called committed."""
    cases = [
        # label, key of a complete run before (None: an empty file), preparation, full disk
        ("a trigger rolls the transaction back", None, _trigger_rollback, False),
        ("a trigger rolls back after a post committed", "TWO",
         lambda db: (_exec(db, "DELETE FROM firmen",
                           "UPDATE EMailUnternehmen SET EMAILADRESSE = 'old@example'"),
                     _trigger_rollback(db)), False),
        ("the disk is full at the commit", None, None, True),
    ]
    tally.declare("stopped", "reported complete", "committed and in the database",
                  "committed but not in the database", "not committed", "unknown")
    for index, (label, setup, prepare, full_disk) in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            break
        folder = world.case_dir("record")
        db = world.fresh_db(folder)
        settings = world.settings(folder, databases={"XE": db})
        if setup:
            done = world.run_tool(world.run_args(), world.run_env(settings, setup), folder,
                                  timeout=60)
            if done.code != 0:
                tally.case(label, False, f"setup run: {done.exit.describe()}")
                continue
        if prepare:
            prepare(db)
        report = os.path.join(folder, "record.json")
        argv = [world.tool, *world.run_args(), "--report", report]
        if full_disk:
            argv = [sys.executable, "-c", FULL_DISK_RUNNER, str(FULL_DISK_BYTES), *argv]
        result = world.procs.run(argv, env=world.run_env(settings, "TWO"), cwd=folder,
                                 timeout=60)
        problems = []
        reported = COMPLETE in result.out
        tally.count("reported complete" if reported else "stopped")
        tally.count(result.exit.describe())
        if reported or result.code in (0, 5) or result.exit.timed_out:
            problems.append(f"{'reported complete, ' if reported else ''}"
                            f"{result.exit.describe()}")
        try:
            with open(report, encoding="utf-8") as file:
                changes = json.load(file).get("changes", [])
        except (OSError, ValueError) as error:
            changes = []
            problems.append(f"no readable record: {error}")
        if not changes and not problems:
            problems.append("the record lists no change")
        wrong = 0
        for change in changes:
            committed = change.get("committed")
            holds = _row_holds(db, change)
            if committed is True:
                tally.count("committed and in the database" if holds
                            else "committed but not in the database")
                wrong += not holds
            elif committed == "unknown":
                tally.count("unknown")
            else:
                tally.count("not committed")
                wrong += holds
        if wrong:
            problems.append(f"{wrong} of {len(changes)} changes say the wrong commit state")
        tally.case(label, not problems, "; ".join(problems))


def preview_bytes(world, opts, tally):
    """--dry-run on tenant files in each journal mode: the file's bytes (and the journal mode
    in header bytes 18-19) stay as they were; a real run keeps the journal mode too."""
    cases = [
        # label, journal mode, --dry-run
        ("preview, rollback journal (DELETE)", "DELETE", True),
        ("preview, rollback journal (TRUNCATE)", "TRUNCATE", True),
        ("preview, WAL", "WAL", True),
        ("run, rollback journal (DELETE)", "DELETE", False),
    ]
    tally.declare("bytes unchanged", "bytes changed", "journal mode kept",
                  "journal mode changed")
    for index, (label, mode, dry_run) in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            break
        folder = world.case_dir("preview-bytes")
        db = world.fresh_db(folder)
        _exec(db, f"PRAGMA journal_mode={mode}")
        if mode == "WAL":
            _exec(db, "PRAGMA wal_checkpoint(TRUNCATE)")
        settings = world.settings(folder, databases={"XE": db})
        with open(db, "rb") as file:
            header = file.read(20)[18:20]
        before = sha256(db)
        args = world.run_args() + (["--dry-run"] if dry_run else [])
        result = world.run_tool(args, world.run_env(settings, "TWO"), folder, timeout=60)
        with open(db, "rb") as file:
            header_after = file.read(20)[18:20]
        problems = []
        if result.code != 0:
            problems.append(result.exit.describe())
        kept = header_after == header
        tally.count("journal mode kept" if kept else "journal mode changed")
        if not kept:
            problems.append(f"header bytes 18-19 {list(header)} -> {list(header_after)}")
        if dry_run:
            unchanged = sha256(db) == before
            tally.count("bytes unchanged" if unchanged else "bytes changed")
            if not unchanged:
                problems.append("the file's bytes changed")
        tally.case(label, not problems, "; ".join(problems))


def _firmen_with_check(db):
    connection = sqlite3.connect(db, isolation_level=None, timeout=10)
    try:
        create = connection.execute(
            "SELECT sql FROM sqlite_schema WHERE name = 'firmen'").fetchone()[0]
        at = create.rindex(")")
        create = (create[:at] + ", CONSTRAINT sweep_check CHECK (PARTNERNUMMER <> 'V001')"
                  + create[at:])
        connection.execute("DROP TABLE firmen")
        connection.execute(create)
    finally:
        connection.close()


REFUSALS = [
    # label, preparation, complete run before, the line the refusal logs (None: the run must
    # stop), the vendors and companies that must be in the file afterwards
    ("a vendor refused by a trigger (RAISE ABORT)",
     lambda db: _exec(db, "CREATE TRIGGER sweep_refuse BEFORE INSERT ON firmen "
                          "WHEN NEW.PARTNERNUMMER = 'V001' "
                          "BEGIN SELECT RAISE(ABORT, 'Lieferant V001 gesperrt'); END"),
     None, b"** Exception: (InsertFirmaQuery): ORA-20000: Lieferant V001 gesperrt", ["V000"]),
    ("a vendor refused by an application error (ORA-20042)",
     lambda db: _exec(db, "CREATE TRIGGER sweep_refuse BEFORE INSERT ON firmen "
                          "WHEN NEW.PARTNERNUMMER = 'V001' "
                          "BEGIN SELECT RAISE(ABORT, 'ORA-20042: nicht erlaubt'); END"),
     None, b"** Exception: (InsertFirmaQuery): ORA-20042: nicht erlaubt", ["V000"]),
    ("a vendor refused by a check constraint", _firmen_with_check, None,
     b"** Exception: (InsertFirmaQuery): ORA-02290: check constraint (TVXCS.SWEEP_CHECK) "
     b"violated", ["V000"]),
    ("a vendor whose value does not convert (ORA-01722)",
     lambda db: _exec(db, "CREATE TRIGGER sweep_refuse BEFORE INSERT ON firmen "
                          "WHEN NEW.PARTNERNUMMER = 'V001' "
                          "BEGIN SELECT RAISE(FAIL, 'ORA-01722: invalid number'); END"),
     None, b"** Exception: (InsertFirmaQuery): ORA-01722: invalid number", ["V000"]),
    ("a company refused by a trigger",
     lambda db: _exec(db, "CREATE TRIGGER sweep_refuse BEFORE INSERT ON unternehmen "
                          "BEGIN SELECT RAISE(ABORT, 'Unternehmen gesperrt'); END"),
     None, b"** Fehler: ORA-20000: Unternehmen gesperrt", ["V000", "V001"]),
    ("a post refused by a trigger (must stop)",
     lambda db: _exec(db, "CREATE TRIGGER sweep_refuse BEFORE UPDATE ON EMailUnternehmen "
                          "BEGIN SELECT RAISE(ABORT, 'Aenderung gesperrt'); END"),
     "TWO", None, None),
    ("a trigger that rolls the transaction back (must stop)", _trigger_rollback, None, None,
     None),
]


def refused_rows(world, opts, tally):
    """The database's own rules refuse one row of an onboarding of one company and two vendors:
    an insert refused for its values is logged as its block logs a failed insert and the run
    completes with the other rows; a refused post and a rolled-back transaction stop the run."""
    tally.declare("completed with the line", "stopped")
    for index, (label, prepare, setup, line, vendors) in enumerate(REFUSALS):
        if tally.out_of_time(len(REFUSALS) - index):
            break
        folder = world.case_dir("refused")
        db = world.fresh_db(folder)
        settings = world.settings(folder, databases={"XE": db})
        key = "TWO"
        if setup:
            done = world.run_tool(world.run_args(), world.run_env(settings, setup), folder,
                                  timeout=60)
            if done.code != 0:
                tally.case(label, False, f"setup run: {done.exit.describe()}")
                continue
            key = "TWO2"  # other values, so that the e-mail row is posted
        prepare(db)
        result = world.run_tool(world.run_args(), world.run_env(settings, key), folder,
                                timeout=60)
        problems = []
        tally.count(result.exit.describe())
        if line is None:
            tally.count("stopped" if result.code == 4 else "went on")
            if COMPLETE in result.out or result.code != 4:
                problems.append(f"did not stop: {result.exit.describe()}")
        else:
            lines = result.out.split(b"\n")
            done = result.code == 5 and COMPLETE in result.out and line in lines
            tally.count("completed with the line" if done else "stopped")
            if not done:
                problems.append(f"{result.exit.describe()}, "
                                f"{'line logged' if line in lines else 'line missing'}")
            connection = sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=10)
            try:
                found = [row[0] for row in connection.execute(
                    "SELECT PARTNERNUMMER FROM firmen WHERE MANDANT = ? ORDER BY 1", (TENANT,))]
                options = connection.execute("SELECT count(*) FROM optionen").fetchone()[0]
            finally:
                connection.close()
            if found != vendors or options != 4:
                problems.append(f"vendors {found}, {options} option rows")
        tally.case(label, not problems, "; ".join(problems))
