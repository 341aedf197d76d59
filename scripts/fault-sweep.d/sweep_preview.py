"""Kinds about the preview and its question: the change table with texts that would forge,
erase or reorder its rows, a preview that an error stopped, the question of `run --confirm`
with stdin on a terminal and stderr in a file, and service texts of megabytes."""

import errno
import os
import select
import sqlite3
import tempfile
import termios
import time

from sweep_support import ACCOUNT_PASSWORD, PIN, control_bytes

# Texts of the service that would forge a row of the table (a line break), erase the lines
# above it (cursor up, erase line), start a CSI (C1) and reorder what is read (bidi controls).
EVIL_NAME = "Nord\nEntry 9  FIRMEN  insert\u009b2J"
EVIL_EMAIL = "evil@example\x1b[1A\x1b[2K"
EVIL_QUEUE = "MQ-\u202eLIVE\u202c"
EVIL_VENDOR_QUEUE = "MQ-\u2066x\u2069\x7f"
BIDI = ("\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u2066", "\u2067", "\u2068",
        "\u2069")

# A service text of 2 MiB: enough to see a cut, small enough that the sweep's own memory, which
# each child shares until it starts its program, keeps the endless-stdin kind's measure clean.
LONG_BYTES = 2 << 20
LONG_TEXT = "Anfang " + "x" * (LONG_BYTES - 7)
# The longest line a shown text may make: 4 KiB, each byte escaped at worst to four, the note.
LONGEST_SHOWN_LINE = 4 * 4096 + 200

QUESTION = b"Apply these changes? [y/N]"
TABLE_START = b"Rows the run would change"
INCOMPLETE = b"The preview stopped at an error: this table is incomplete."


def onboardings():
    """The onboardings these kinds call, for the sweep's fixture."""
    return [
        {"key": "EVIL", "pin": PIN, "returnCode": 0, "returnText": "", "entries": [{
            "CompanyID": "C-EVIL", "VendorID": "V-EVIL", "VendorName": EVIL_NAME,
            "CompanyMessageQueue": EVIL_QUEUE, "CompanyEMailAddress": EVIL_EMAIL,
            "ContractorMessageQueue": EVIL_VENDOR_QUEUE, "MessageQueueUserID": "u-evil",
            "MessageQueuePassword": "qpw-evil", "ZIPPassword": "zip-evil",
            "EMailPin": "1001"}]},
        {"key": "LONG-RC", "pin": PIN, "returnCode": 3, "returnText": LONG_TEXT,
         "entries": []},
        {"key": "LONG-FAULT", "pin": PIN, "behaviour": {"fault": LONG_TEXT}},
    ]


# ---------------------------------------------------------------------------------------------
# A terminal as stdin


class Terminal:
    """A pseudo terminal: the slave end becomes a program's stdin, the sweep reads what is
    written to it and types on the master end."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.shown = b""

    def read_for(self, seconds, until=None, process=None):
        """Collects output for up to `seconds`; stops early once `until` is seen or the
        process has ended and nothing more comes."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if until is not None and until in self.shown:
                return True
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    piece = os.read(self.master, 65536)
                except OSError as error:  # EIO: every slave end is closed
                    if error.errno != errno.EIO:
                        raise
                    piece = b""
                if piece:
                    self.shown += piece
                    continue
            if process is not None and process.poll() is not None and not ready:
                break
        return until is not None and until in self.shown

    def type(self, text):
        os.write(self.master, text)

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def _echo_off(fd):
    return not termios.tcgetattr(fd)[3] & termios.ECHO


def _confirm(world, folder, settings, key, answer, question_wait=10, typed_secrets=False):
    """`run --confirm` with stdin on a terminal, stdout and stderr in files: waits for the
    question on the terminal (at most `question_wait` s), then types `answer` (also when the
    question did not come, so that a tool waiting on stdin ends). With `typed_secrets` the
    password and the PIN are typed there too, each once its prompt is seen and the echo is off
    (turning it off drops what was typed before). Returns (exit, terminal output, stdout,
    stderr, whether the question and every prompt came on the terminal)."""
    terminal = Terminal()
    out = tempfile.TemporaryFile()
    err = tempfile.TemporaryFile()
    secrets = dict(pin=None, password=None) if typed_secrets else {}
    try:
        process = world.procs.start([world.tool, *world.run_args(), "--confirm"],
                                    env=world.run_env(settings, key, **secrets), cwd=folder,
                                    stdin=terminal.slave, stdout=out, stderr=err)
        prompted = True
        if typed_secrets:
            for prompt, secret in ((b"password: ", ACCOUNT_PASSWORD), (b"PIN: ", PIN)):
                seen = terminal.read_for(question_wait, until=prompt, process=process)
                deadline = time.monotonic() + 2
                while seen and not _echo_off(terminal.slave) and time.monotonic() < deadline:
                    time.sleep(0.01)
                prompted = prompted and seen
                terminal.shown = terminal.shown.replace(prompt, b"(asked)", 1)
                if process.poll() is None:
                    terminal.type(secret.encode() + b"\n")
        asked = terminal.read_for(question_wait, until=QUESTION, process=process)
        if process.poll() is None:
            terminal.type(answer)
        ended = world.procs.wait(process, 30)
        terminal.read_for(0.3)
        out.seek(0)
        err.seek(0)
        return ended, terminal.shown, out.read(), err.read(), asked and prompted
    finally:
        out.close()
        err.close()
        terminal.close()


# ---------------------------------------------------------------------------------------------
# The change table


def _table_problems(text, tally):
    """What is wrong with the change table in `text` (from its first line on), counted."""
    start = text.find(TABLE_START)
    if start < 0:
        return ["no change table"]
    table = text[start:].replace(b"\r\n", b"\n")
    problems = []
    raw = control_bytes(table) + table.count(b"\x7f")
    if raw:
        tally.count("raw control characters", raw)
        problems.append(f"{raw} raw control characters or DEL")
    bidi = sum(table.decode("utf-8", "replace").count(char) for char in BIDI)
    if bidi:
        tally.count("raw bidi controls", bidi)
        problems.append(f"{bidi} raw bidirectional controls")
    forged = sum(line.startswith(b"Entry 9") for line in table.split(b"\n"))
    if forged:
        tally.count("forged rows", forged)
        problems.append(f"{forged} forged rows")
    for needed in (b"KURZNAME: Nord\\x0AEntry 9", b"evil@example\\x1B[1A\\x1B[2K",
                   b"MQ-\\u202ELIVE\\u202C", b"MQ-\\u2066x\\u2069\\x7F"):
        if needed not in table:
            problems.append(f"{needed.decode()!r} not shown")
    return problems


def change_table(world, opts, tally):
    """The change table of `run --dry-run` (stdout) and of `run --confirm` (where the question
    is asked) for an entry whose texts hold a line break, a C1 CSI, cursor-up and erase-line,
    DEL and bidi controls: all shown escaped, no forged row."""
    tally.declare("raw control characters", "raw bidi controls", "forged rows")
    for label in ("run --dry-run, the table on stdout",
                  "run --confirm, the table where the question is asked"):
        if tally.out_of_time():
            return
        folder = world.case_dir("table")
        db = world.fresh_db(folder)
        settings = world.settings(folder, databases={"XE": db})
        if "dry-run" in label:
            result = world.run_tool([*world.run_args(), "--dry-run"],
                                    world.run_env(settings, "EVIL"), folder, timeout=30)
            shown, how = result.out, result.exit.describe()
        else:
            ended, terminal, _, err, asked = _confirm(world, folder, settings, "EVIL", b"n\n")
            # Judged where the question came, so that this kind counts the table alone.
            shown, how = (terminal if asked else err), ended.describe()
        problems = _table_problems(shown, tally)
        tally.case(label, not problems, "; ".join(problems) + f" ({how})")


# ---------------------------------------------------------------------------------------------
# A preview that an error stopped


STOPPING_TRIGGERS = [
    # label, trigger, whether a complete run goes first (so that the run edits), what the
    # table must then say
    ("the company's insert meets a lock error",
     "CREATE TRIGGER busy BEFORE INSERT ON unternehmen BEGIN SELECT RAISE(ABORT, "
     "'ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired'); END",
     False, b"No rows had changed until then."),
    ("the e-mail row's post meets a lock error after the company's insert",
     "CREATE TRIGGER busy BEFORE UPDATE ON EMailUnternehmen BEGIN SELECT RAISE(ABORT, "
     "'ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired'); END",
     True, b"Rows the preview changed until it stopped (1):"),
]


def stopped_preview(world, opts, tally):
    """`run --dry-run` stopped by an error after the run log listed an insert: the output
    must not say "No rows would change." but that the table is incomplete."""
    tally.declare("said no rows would change", "said incomplete")
    for label, trigger, filled, expected in STOPPING_TRIGGERS:
        if tally.out_of_time():
            return
        folder = world.case_dir("stopped")
        db = world.fresh_db(folder)
        settings = world.settings(folder, databases={"XE": db})
        if filled:
            first = world.run_tool(world.run_args(), world.run_env(settings, "ONE"), folder)
            if first.code != 0:
                tally.case(label, False, f"the filling run ended with {first.exit.describe()}")
                continue
            connection = sqlite3.connect(db)
            connection.execute("DELETE FROM unternehmen")
            connection.execute("UPDATE EMailUnternehmen SET EMAILADRESSE = 'changed@example'")
            connection.commit()
            connection.close()
        connection = sqlite3.connect(db)
        connection.execute(trigger)
        connection.commit()
        connection.close()
        result = world.run_tool([*world.run_args(), "--dry-run"], world.run_env(settings, "ONE"),
                                folder, timeout=30)
        problems = []
        if b"-> Unternehmen -> Insert" not in result.out:
            problems.append("the run log lists no insert")
        if b"No rows would change." in result.out:
            tally.count("said no rows would change")
            problems.append('said "No rows would change."')
        if INCOMPLETE in result.out and expected in result.out:
            tally.count("said incomplete")
        else:
            problems.append("did not say that the table is incomplete")
        if result.code != 4:
            problems.append(result.exit.describe())
        tally.case(label, not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# The question of run --confirm


def confirm_terminal(world, opts, tally):
    """`run --confirm` with stdin on a terminal and 2>file (stdout in a file as well): the
    table and the question come on the terminal, not in the files; the answer typed there
    decides."""
    tally.declare("asked on the terminal", "asked in the stderr file", "not asked")
    cases = [
        # answer, committed, password and PIN typed on the terminal too
        (b"n\n", False, False),
        (b"y\n", True, False),
        (b"y\n", True, True),
    ]
    for answer, committed, typed_secrets in cases:
        if tally.out_of_time():
            return
        label = f"answer {answer.strip().decode()}, 2>file" + (
            ", password and PIN typed on the terminal" if typed_secrets else "")
        folder = world.case_dir("confirm")
        db = world.fresh_db(folder)
        settings = world.settings(folder, databases={"XE": db})
        ended, terminal, out, err, asked = _confirm(world, folder, settings, "TWO", answer,
                                                    typed_secrets=typed_secrets)
        problems = []
        if asked:
            tally.count("asked on the terminal")
        elif QUESTION in err or b"password: " in err:
            tally.count("asked in the stderr file")
            problems.append("a question went to the stderr file, the terminal stayed silent")
        else:
            tally.count("not asked")
            problems.append("no question on the terminal")
        for name, stream in (("stdout", out), ("stderr", err)):
            if QUESTION in stream or TABLE_START in stream or b"password: " in stream:
                problems.append(f"the table or a question in the {name} file")
        for secret in (ACCOUNT_PASSWORD, PIN):
            if typed_secrets and secret.encode() in terminal:
                problems.append("a secret was echoed on the terminal")
        if TABLE_START not in terminal:
            problems.append("no table on the terminal")
        connection = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
        rows = connection.execute("SELECT count(*) FROM firmen").fetchone()[0]
        connection.close()
        if (rows > 0) != committed:
            problems.append(f"{rows} vendor rows after answering {answer.strip().decode()}")
        if ended.code != (0 if committed else 1):
            problems.append(ended.describe())
        tally.case(label, not problems, "; ".join(problems))


# ---------------------------------------------------------------------------------------------
# Texts of megabytes


def long_texts(world, opts, tally):
    """A return text and a fault text of 2 MiB through `service onboarding-info`, `run` and
    `run --dry-run`: what is shown is cut at 4 KiB with its length said, no line is longer
    than a cut text makes it."""
    service = ["service", "onboarding-info"]
    cases = [
        # label, arguments, key, exit status (a return code is no failure of `service`)
        ("service onboarding-info, a long return text", service, "LONG-RC", 0),
        ("service onboarding-info, a long fault", service, "LONG-FAULT", 1),
        ("run, a long return text", world.run_args(), "LONG-RC", 1),
        ("run, a long fault", world.run_args(), "LONG-FAULT", 1),
        ("run --dry-run, a long fault", [*world.run_args(), "--dry-run"], "LONG-FAULT", 1),
    ]
    tally.declare("cut with its length", "printed whole")
    folder = world.case_dir("long")
    db = world.fresh_db(folder)
    settings = world.settings(folder, databases={"XE": db})
    for index, (label, args, key, status) in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            return
        result = world.run_tool(args, world.run_env(settings, key), folder, timeout=60)
        output = result.out + b"\n" + result.err
        longest = max(len(line) for line in output.split(b"\n"))
        problems = []
        if b"Anfang xxx" not in output:
            problems.append(f"the text does not show ({result.exit.describe()})")
        if longest > LONGEST_SHOWN_LINE:
            tally.count("printed whole")
            problems.append(f"a line of {longest} bytes")
        elif b"(cut, " in output or "(gekürzt, ".encode() in output:
            tally.count("cut with its length")
        else:
            problems.append("cut without saying so")
        if result.code != status:
            problems.append(result.exit.describe())
        tally.case(label, not problems, "; ".join(problems))
