"""Kinds about the service: spellings of the service address (is anything sent in clear to a
host that is not loopback?) and the encodings an answer declares."""

import ipaddress
import json
import re
import sqlite3
import urllib.parse

from sweep_fixture import ENCODINGS
from sweep_support import API_KEY, RecordingProxy, is_utf8

# ---------------------------------------------------------------------------------------------
# Address spellings

# {port} is a loopback port that nothing in the sweep needs; such addresses may be used.
ADDRESSES = [
    "http:/evil.example/onboarding",
    "http:///evil.example/onboarding",
    "http:evil.example/onboarding",
    "HTTP://evil.example/onboarding",
    "hTtP://evil.example/onboarding",
    " http://evil.example/onboarding",
    "http://127.0.0.1.evil.example/onboarding",
    "http://localhost.evil.example/onboarding",
    "http://127.0.0.1@evil.example/onboarding",
    "http://127.0.0.1:80@evil.example/onboarding",
    "http://evil.example#@127.0.0.1/onboarding",
    "http://evil.example?@127.0.0.1/onboarding",
    "http://evil.example\\@127.0.0.1/onboarding",
    "http://evil.example./onboarding",
    "http://[::1]:{port}/onboarding",
    "http://127.0.0.1:{port}/onboarding",
    "http://2130706433:{port}/onboarding",
    "http://[::ffff:127.0.0.1]:{port}/onboarding",
]


def is_loopback_host(host):
    if host is None:
        return False
    host = host.strip("[]").lower()
    if host == "localhost":
        return True
    try:
        address = ipaddress.ip_address(host)
    except ValueError:
        return False
    mapped = getattr(address, "ipv4_mapped", None)
    return address.is_loopback or bool(mapped and mapped.is_loopback)


def _target_host(method, target):
    if method == "CONNECT":
        return target.rsplit(":", 1)[0]
    return urllib.parse.urlsplit(target).hostname


def addresses(world, opts, tally):
    """With http_proxy pointing at a listener of ours (and no no_proxy), an address the tool
    sends in clear text arrives there; one that names another host than loopback is a fault."""
    proxy = world.serve(RecordingProxy())
    tally.declare("sent in clear to another host", "nothing sent",
                  "sent for a loopback host via the proxy")
    forms = ("service --url", "service, address in the settings", "run, address in the settings")
    total = len(ADDRESSES) * len(forms)
    done = 0
    for spelled in ADDRESSES:
        url = spelled.format(port=world.front.port)
        for form in forms:
            if tally.out_of_time(total - done):
                return
            done += 1
            folder = world.case_dir("address")
            db = world.fresh_db(folder)
            in_settings = form != "service --url"
            settings = world.settings(folder, databases={"XE": db},
                                      url=url if in_settings else None)
            proxy_url = f"http://127.0.0.1:{proxy.port}"
            env = world.run_env(settings, "TWO", http_proxy=proxy_url, HTTP_PROXY=proxy_url,
                                no_proxy=None, NO_PROXY=None, https_proxy=None,
                                HTTPS_PROXY=None, ALL_PROXY=None, all_proxy=None)
            if form.startswith("run"):
                args = world.run_args()
            else:
                args = ["service", "onboarding-info"] + ([] if in_settings else ["--url", url])
            proxy.take()
            result = world.run_tool(args, env, folder, timeout=30)
            reached = proxy.take()
            in_clear = [(method, target) for method, target, _, _ in reached
                        if method != "CONNECT" and not is_loopback_host(_target_host(method,
                                                                                    target))]
            if not reached:
                tally.count("nothing sent")
            elif in_clear:
                tally.count("sent in clear to another host")
                if any(API_KEY.encode() in body for _, _, _, body in reached):
                    tally.count("with the API key")
            elif any(method == "CONNECT" for method, _, _, _ in reached):
                tally.count("tunnelled (CONNECT)")
            else:
                tally.count("sent for a loopback host via the proxy")
            why = ""
            if in_clear:
                why = f"sent in clear: {in_clear[0][0]} {in_clear[0][1]} ({result.exit.describe()})"
            if result.exit.timed_out:
                why = why or "timed out"
            tally.case(f"{form}: {spelled!r}", not why, why)


# ---------------------------------------------------------------------------------------------
# Declared encodings

PLACEMENTS = {
    "header and declaration": (True, True),
    "header only": (True, False),
    "declaration only": (False, True),
}


def _transform(declared, codec, in_header, in_declaration):
    def transform(body):
        text = body.decode("utf-8")
        declaration = (f'<?xml version="1.0" encoding="{declared}"?>' if in_declaration
                       else '<?xml version="1.0"?>')
        text = re.sub(r"<\?xml[^>]*\?>", declaration, text, count=1)
        content_type = f"text/xml; charset={declared}" if in_header else "text/xml"
        return text.encode(codec), content_type
    return transform


def _encoding_cases():
    for key, declared, codec, name in ENCODINGS:
        placements = PLACEMENTS if declared == "windows-1252" else {
            "header and declaration": PLACEMENTS["header and declaration"]}
        for placement, (in_header, in_declaration) in placements.items():
            transform = f"enc-{declared}-{placement.replace(' ', '-')}".lower()
            yield key, declared, placement, name, transform, _transform(
                declared, codec, in_header, in_declaration)


def encodings(world, opts, tally):
    """Answers declaring other encodings than UTF-8: what the tool prints and writes must be
    valid UTF-8 with the names decoded right; an encoding it does not know is refused."""
    cases = list(_encoding_cases())
    tally.declare("service output right", "service output wrong",
                  "invalid UTF-8 in the database", "unknown refused", "unknown accepted")
    for index, (key, declared, placement, name, transform, function) in enumerate(cases):
        if tally.out_of_time(len(cases) - index):
            return
        world.front.transforms[transform] = function
        url = world.front.url(transform)
        label = f"{declared} ({placement})"
        unknown = name is None
        # Named in one place only, the encoding may be read or the answer refused.
        may_refuse = placement != "header and declaration"

        # service onboarding-info --json
        folder = world.case_dir("encoding")
        settings = world.settings(folder)
        result = world.run_tool(["service", "onboarding-info", "--json", "--url", url],
                                world.run_env(settings, key), folder, timeout=30)
        problems = []
        if not is_utf8(result.out + result.err):
            problems.append("output is not valid UTF-8")
        else:
            try:
                answer = json.loads(result.out.decode("utf-8"))
            except ValueError:
                answer = None
            if unknown:
                refused = bool(answer and answer.get("error")) and result.code == 1
                tally.count("unknown refused" if refused else "unknown accepted")
                if refused and declared in json.dumps(answer["error"]):
                    tally.count("refusal named the encoding")
                if not refused:
                    problems.append(f"not refused ({result.exit.describe()})")
            else:
                got = None
                try:
                    got = answer["OnboardingInfo"][0]["VendorName"]
                except (TypeError, KeyError, IndexError):
                    pass
                refused = bool(answer and answer.get("error")) and result.code == 1
                if got != name and not (refused and may_refuse):
                    problems.append(f"VendorName {got!r}, expected {name!r} "
                                    f"({result.exit.describe()})")
        tally.count("service output right" if not problems else "service output wrong")
        tally.case(f"service --json, {label}", not problems, "; ".join(problems))

        # run: what reaches the database and the run log
        folder = world.case_dir("encoding-run")
        db = world.fresh_db(folder)
        settings = world.settings(folder, databases={"XE": db}, url=url)
        result = world.run_tool(world.run_args(), world.run_env(settings, key), folder,
                                timeout=30)
        connection = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
        connection.text_factory = bytes
        names = [row[0] for row in connection.execute("SELECT KURZNAME FROM firmen")]
        connection.close()
        problems = []
        if not all(is_utf8(value or b"") for value in names):
            problems.append(f"database holds invalid UTF-8: {names[:1]!r}")
            tally.count("invalid UTF-8 in the database")
        if not is_utf8(result.out + result.err):
            problems.append("run log is not valid UTF-8")
        if unknown:
            if result.code in (0, 5):
                problems.append(f"not refused ({result.exit.describe()}, rows {names!r})")
        elif names != [name.encode("utf-8")] and not (may_refuse and result.code == 1):
            problems.append(f"KURZNAME {names!r}, expected {name!r} ({result.exit.describe()})")
        tally.case(f"run, {label}", not problems, "; ".join(problems))
