#!/usr/bin/env python3
"""zeep, a SOAP client written apart from ours, calls datahub-sim from the WSDL it serves.

usage: zeep_client_test.py DATAHUB_SIM FIXTURE

Starts the simulator on a free loopback port (plain HTTP, default request checks), loads the
description from URL?wsdl, makes calls with zeep and stops the simulator by its process id.
Exits 0 when every check holds, 1 when one fails, 77 (skipped) without zeep.
"""
import json
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing generated in the source tree
from sim_process import start, stop  # noqa: E402

SKIPPED = 77
try:
    import requests
    import zeep
    import zeep.transports
except ImportError as missing:
    print(f"skipped: {missing} (Debian package python3-zeep)")
    sys.exit(SKIPPED)

API_KEY = "TEST-API-KEY-0000-0000-0000-00001"
CALL_LIMIT_SECONDS = 30
GUID = re.compile(r"\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\}")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAILED: {what}")




def entries_of(result):
    listed = result.body.OnboardingInfo
    return [] if listed is None else list(listed.TOnboardInfo)


def fields_of(entry):
    return {name: entry[name] for name in entry}


def run(simulator, fixture_file, port):
    # Closed before the simulator stops, which otherwise waits for the idle connection.
    with requests.Session() as session:
        session.trust_env = False  # loopback only: no proxy from the environment
        calls(simulator, fixture_file, f"http://127.0.0.1:{port}/onboarding", port, session)


def calls(simulator, fixture_file, url, port, session):
    transport = zeep.transports.Transport(session=session, timeout=CALL_LIMIT_SECONDS,
                                          operation_timeout=CALL_LIMIT_SECONDS)

    served = session.get(url + "?wsdl", timeout=CALL_LIMIT_SECONDS)
    check(served.status_code == 200, f"GET ?wsdl answers 200, not {served.status_code}")
    check(served.headers.get("Content-Type") == "text/xml; charset=utf-8",
          f"the description is text/xml in UTF-8, not {served.headers.get('Content-Type')}")
    printed = subprocess.run([simulator, "--wsdl", "--fixture", fixture_file, "--port", str(port)],
                             capture_output=True, timeout=CALL_LIMIT_SECONDS)
    check(printed.returncode == 0 and printed.stdout == served.content,
          "datahub-sim --wsdl prints what the simulator serves")

    client = zeep.Client(url + "?wsdl", transport=transport)
    with open(fixture_file, encoding="utf-8") as f:
        fixture = json.load(f)
    expected = [dict(entry, OnboardKey="OK", OnboardPIN="1234")
                for entry in next(o for o in fixture["onboardings"] if o["key"] == "OK")["entries"]]

    result = client.service.GetOnboardingInfo(APIKey=API_KEY, OnboardingKey="OK",
                                              OnboardingPin="1234")
    check(result.body.ReturnCode.ReturnCode == 0, "right key and PIN: return code 0")
    check([fields_of(e) for e in entries_of(result)] == expected,
          "right key and PIN: the fixture's entries, every field in its place")
    check(GUID.fullmatch(result.header.ROClientIDHeader.ID or "") is not None,
          "a call without a header gets a client identifier")

    for name, api_key, key, pin, code in [("wrong PIN", API_KEY, "OK", "9999", 1),
                                          ("unknown key", API_KEY, "NOPE", "1234", 1),
                                          ("wrong API key", "OTHER", "OK", "1234", 2)]:
        refused = client.service.GetOnboardingInfo(APIKey=api_key, OnboardingKey=key,
                                                   OnboardingPin=pin)
        check(refused.body.ReturnCode.ReturnCode == code and not entries_of(refused),
              f"{name}: return code {code} and no entries")

    # A list of records sent and read back, with the client identifier in the header.
    made = {"CompanyID": "9000", "VendorID": "V9", "VendorName": "Müller & Söhne <GmbH>",
            "CompanyMessageQueue": "MQ-9000", "CompanyEMailAddress": "a@b.example",
            "ContractorMessageQueue": "MQ-V9", "MessageQueueUserID": "u9",
            "MessageQueuePassword": "p9", "ZIPPassword": "z9", "EMailPin": "0009",
            "OnboardKey": "K9", "OnboardPIN": "P9"}
    client_id = "{0C5E3A8D-1B2F-4C6D-9E7A-2B3C4D5E6F70}"
    created = client.service.CreateOnBoarding(
        APIKey=API_KEY, MainCompanyID="9000", OnboardInfo={"TOnboardInfo": [made]},
        _soapheaders={"ROClientIDHeader": {"ID": client_id}})
    check(created.header.ROClientIDHeader.ID == client_id, "the client identifier comes back")
    check(created.body.ReturnCode.ReturnCode == 0 and created.body.OnboardKey
          and created.body.OnboardPin, "CreateOnBoarding gives a key and a PIN")
    answered = client.service.GetOnboardingInfo(APIKey=API_KEY,
                                                OnboardingKey=created.body.OnboardKey,
                                                OnboardingPin=created.body.OnboardPin)
    check([fields_of(e) for e in entries_of(answered)] == [made],
          "the created onboarding is answered as it was sent")


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    simulator, fixture_file = sys.argv[1:]
    process, port = start(simulator, fixture_file)
    try:
        run(simulator, fixture_file, port)
    finally:
        status = stop(process)
    check(status == 0, f"datahub-sim stops cleanly on SIGTERM, not with {status}")
    print("FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
