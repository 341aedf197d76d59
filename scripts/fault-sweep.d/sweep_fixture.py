"""The simulator's fixture for the sweep (one onboarding per key) and the rows a complete run
of a key leaves in the tenant tables."""

import json

import sweep_preview
from sweep_support import API_KEY, KEY_COLUMNS, PIN, TENANT, USER

# Declared encodings: the key, the declared name, the Python codec the answer is written in
# and a vendor name that the encoding can hold (None: the name must be refused).
ENCODINGS = [
    ("ENC-1252", "windows-1252", "cp1252", "Müller – Œuvre €uro „SäŠ“"),
    ("ENC-885915", "ISO-8859-15", "iso8859_15", "Müller €uro Šœž"),
    ("ENC-88591", "ISO-8859-1", "latin_1", "Müller Straße ½ ©"),
    ("ENC-UTF16", "UTF-16", "utf_16", "Müller €uro 日本"),
    ("ENC-UTF8", "utf-8", "utf_8", "Müller €uro 日本"),
    ("ENC-UNKNOWN", "x-sweep-unknown", "latin_1", None),
]
UNKNOWN_ENCODING_NAME = "Müller unbekannt"

# Text from the service with terminal control sequences (CSI, OSC ended by BEL, C1 CSI, BS)
# and a line break that would forge a line of its own.
FORGED = "FORGED"
CONTROL_TEXT = f"Evil\x1b[2J\x1b]0;pwned\x07Name\u009b31m\x08\n{FORGED} line"


def entries(companies, vendors, version=1, name=None):
    """One entry per company/vendor pair; `version` changes every written value but the
    vendor name (which only an insert writes)."""
    made = []
    for c in range(companies):
        for v in range(vendors):
            made.append({
                "CompanyID": f"C{c:03d}",
                "VendorID": f"V{v:03d}",
                "VendorName": name if name is not None else f"Vendor {c}-{v}",
                "CompanyMessageQueue": f"MQ-C{c:03d}-{version}",
                "CompanyEMailAddress": f"c{c}.v{version}@example.test",
                "ContractorMessageQueue": f"MQ-C{c:03d}-V{v:03d}-{version}",
                "MessageQueueUserID": f"u{c}x{v}x{version}",
                "MessageQueuePassword": f"qpw-{c}-{v}-{version}",
                "ZIPPassword": f"zip-{c}-{v}-{version}",
                "EMailPin": f"{1000 + version}",
            })
    return made


def _onboarding(key, made, **extra):
    return {"key": key, "pin": PIN, "returnCode": 0, "returnText": "", "entries": made, **extra}


def onboardings():
    """key -> fixture onboarding."""
    listed = [
        _onboarding("MANY", entries(20, 15, 1)),
        _onboarding("MANY2", entries(20, 15, 2)),
        _onboarding("SLOW", entries(3, 10, 1), behaviour={"delayMs": 1500}),
        _onboarding("SLOW2", entries(3, 10, 2), behaviour={"delayMs": 1500}),
        _onboarding("TWO", entries(1, 2, 1)),
        _onboarding("TWO2", entries(1, 2, 2)),
        _onboarding("SLOWTWO", entries(1, 2, 1), behaviour={"delayMs": 1000}),
        _onboarding("ONE", entries(1, 1, 1)),
        _onboarding("WAIT", entries(1, 1, 1), behaviour={"delayMs": 15000}),
        _onboarding("CTRL", entries(1, 1, 1, name=CONTROL_TEXT)),
        _onboarding("CTRL-RC", [], returnCode=3, returnText="Abgelehnt " + CONTROL_TEXT),
        _onboarding("CTRL-FAULT", [], behaviour={"fault": "Fehler " + CONTROL_TEXT}),
    ]
    for key, _, _, name in ENCODINGS:
        listed.append(_onboarding(key, entries(1, 1, 1, name=name or UNKNOWN_ENCODING_NAME)))
    listed += sweep_preview.onboardings()
    return {onboarding["key"]: onboarding for onboarding in listed}


ONBOARDINGS = onboardings()


def fixture_text():
    return json.dumps({"apiKeys": [API_KEY], "onboardings": list(ONBOARDINGS.values())},
                      ensure_ascii=True, indent=1)


def expected_rows(key, before=None, tenant=TENANT, user=USER):
    """The rows (as database_state gives them) after a complete run of `key` over `before`."""
    made = ONBOARDINGS[key]["entries"]
    old = before.rows if before is not None else {}
    b = lambda text: text.encode("utf-8")
    # An existing vendor row keeps the name of its insert.
    old_names = {(row[0], row[1], row[2]): row[3] for row in old.get("firmen", ())}
    rows = {
        "unternehmen": {(tenant, b(e["CompanyID"])) for e in made},
        "EMailUnternehmen": {(tenant, b(e["CompanyID"]), b(e["CompanyEMailAddress"]),
                              b(e["CompanyMessageQueue"])) for e in made},
        "firmen": set(),
        "optionen": {(tenant, b(name), b(option), b"True") for name in (user, "TVXBATCH")
                     for option in ("MESSAGEQUEUEAKTIV", "CONTRACTORMESSAGEQUEUE")},
    }
    for e in made:
        key_part = (tenant, b(e["CompanyID"]), b(e["VendorID"]))
        rows["firmen"].add(key_part + (old_names.get(key_part, b(e["VendorName"])),
                                       b(e["ContractorMessageQueue"]),
                                       b(e["MessageQueueUserID"]),
                                       b(e["MessageQueuePassword"]), b(e["ZIPPassword"]),
                                       b(e["EMailPin"])))
    # Rows the key does not name stay as they were.
    for table, compared in old.items():
        width = len(KEY_COLUMNS[table])
        written = {row[:width] for row in rows[table]}
        rows[table] |= {row for row in compared if row[:width] not in written}
    return {table: frozenset(found) for table, found in rows.items()}
