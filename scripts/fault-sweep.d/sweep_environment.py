"""Kinds about what the tool finds around it: links planted in the demo's folder, the
environment its children inherit, and settings files that someone else owns or could swap."""

import os
import shutil
import stat

from sweep_support import ACCOUNT_PASSWORD, PIN

OTHER_UID = 65534  # nobody: the "other user" of the cases that need root to be made
VICTIM_TEXT = b"not the demo's\n"
SECRET_VARIABLES = ("ZARNO_PASSWORD", "ZARNO_ONBOARDING_PIN")


def _demo_env(world, **extra):
    """The sweep's environment for `zarno-onboard demo`: no settings named, no display."""
    env = world.env("", **extra)
    env.pop("ZARNO_ONBOARDING_SETTINGS", None)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def _is_root():
    return os.geteuid() == 0


# ---------------------------------------------------------------------------------------------
# Links planted in the demo's folder

LINK_NAMES = ("datahub-sim.log", "datahub-sim.port.tmp", "datahub-sim.pid.tmp",
              "datahub-sim.port.new", "datahub-sim.pid.new")


def demo_folder_links(world, opts, tally):
    """Links to files of someone else's, named as the files the demo and its simulator write,
    in a folder others may change (where the demo must refuse) and in a private one (where it
    must replace them, never write through them)."""
    cases = [
        # label, folder mode, links, refused
        *((f"private folder, link {name}", 0o700, (name,), False) for name in LINK_NAMES),
        ("shared folder 1777, every link", 0o1777, LINK_NAMES, True),
        ("folder 0777, every link", 0o777, LINK_NAMES, True),
        ("folder 0770 (the group writes), every link", 0o770, LINK_NAMES, True),
    ]
    tally.declare("targets written", "refused", "ran")
    for label, mode, links, refused in cases:
        if tally.out_of_time(len(cases)):
            break
        case = world.case_dir("demo-links")
        folder = os.path.join(case, "demo")
        os.mkdir(folder)
        victims = []
        for number, name in enumerate(links):
            victim = os.path.join(case, f"victim-{number}")
            with open(victim, "wb") as file:
                file.write(VICTIM_TEXT)
            os.chmod(victim, 0o644)
            os.symlink(victim, os.path.join(folder, name))
            if _is_root():  # as another user would have planted it
                os.lchown(os.path.join(folder, name), OTHER_UID, -1)
            victims.append(victim)
        os.chmod(folder, mode)
        result = world.run_tool(["demo", "--dir", folder, "--no-wizard"], _demo_env(world),
                                case, timeout=90)
        written = []
        for victim in victims:
            with open(victim, "rb") as file:
                if file.read() != VICTIM_TEXT:
                    written.append(os.path.basename(victim))
        tally.count("targets written", len(written))
        tally.count("refused" if result.code == 3 else "ran" if result.code == 0 else "other")
        if written:
            why = f"wrote through the link to {', '.join(written)} ({result.exit.describe()})"
        elif refused and result.code != 3:
            why = f"not refused ({result.exit.describe()})"
        elif refused and b"can be changed by other users" not in result.err:
            why = f"refused without naming the folder: {result.text()[-200:]}"
        elif not refused and result.code != 0:
            why = f"the demo failed: {result.exit.describe()}: {result.text()[-300:]}"
        else:
            why = ""
        tally.case(label, not why, why)


# ---------------------------------------------------------------------------------------------
# The environment of the demo's children

def _fake_program(path, env_file, then=None):
    """A program that writes its environment to `env_file`, then runs `then` in its place (or
    ends)."""
    with open(path, "w", encoding="utf-8") as file:
        file.write("#!/bin/sh\n"
                   f"env > '{env_file}'\n"
                   + (f"exec '{then}' \"$@\"\n" if then else "exit 0\n"))
    os.chmod(path, 0o700)


def child_environment(world, opts, tally):
    """The demo started with the secret variables set: its simulator and its wizard (each
    replaced by a program that records its environment and then runs the real simulator or
    ends) must not see them."""
    cases = [
        # label, variables set, with a display (the wizard is started)
        ("simulator, password and PIN set", SECRET_VARIABLES, False),
        ("simulator, password set", ("ZARNO_PASSWORD",), False),
        ("simulator, PIN set", ("ZARNO_ONBOARDING_PIN",), False),
        ("simulator and wizard, password and PIN set", SECRET_VARIABLES, True),
    ]
    values = {"ZARNO_PASSWORD": ACCOUNT_PASSWORD, "ZARNO_ONBOARDING_PIN": PIN}
    tally.declare("children checked", "secrets seen")
    for label, variables, display in cases:
        if tally.out_of_time(len(cases)):
            break
        case = world.case_dir("child-env")
        programs = os.path.join(case, "bin")
        os.mkdir(programs)
        # The copied program looks for its children in its own folder first.
        tool = os.path.join(programs, "zarno-onboard")
        shutil.copy2(world.tool, tool)
        sim_env = os.path.join(case, "sim.env")
        wizard_env = os.path.join(case, "wizard.env")
        _fake_program(os.path.join(programs, "datahub-sim"), sim_env, then=world.sim)
        _fake_program(os.path.join(programs, "ZARNOOnboaringTool"), wizard_env)
        extra = {name: values[name] for name in variables}
        if display:
            extra["DISPLAY"] = ":99"
        env = _demo_env(world)
        env.update(extra)
        argv = [tool, "demo", "--dir", os.path.join(case, "demo")]
        result = world.procs.run(argv, env=env, cwd=case, timeout=90)
        seen = []
        missing = []
        for child, env_file in (("simulator", sim_env), ("wizard", wizard_env)):
            if child == "wizard" and not display:
                continue
            if not os.path.exists(env_file):
                missing.append(child)
                continue
            tally.count("children checked")
            with open(env_file, "rb") as file:
                names = {line.split(b"=", 1)[0] for line in file.read().splitlines()}
            seen += [f"{name} in the {child}'s environment" for name in variables
                     if name.encode() in names]
        tally.count("secrets seen", len(seen))
        if seen:
            why = ", ".join(seen)
        elif missing:
            why = (f"{' and '.join(missing)} not started ({result.exit.describe()}): "
                   f"{result.text()[-300:]}")
        elif result.code != 0:
            why = f"the demo failed: {result.exit.describe()}: {result.text()[-300:]}"
        else:
            why = ""
        tally.case(label, not why, why)


# ---------------------------------------------------------------------------------------------
# Settings files someone else owns or could swap

def settings_owner(world, opts, tally):
    """A settings file (holding secrets, mode 0600) in folders of several modes and owners;
    `aliases` must refuse (exit 3) where someone else owns the file or could swap it, and accept
    it in private folders, also below a sticky shared one. The cases with another user's files
    need root and are left out (and noted) otherwise."""
    cases = [
        # label, folders below the case folder (mode, owned by another user), file foreign,
        # accepted
        ("private folder", ((0o700, False),), False, True),
        ("sticky shared folder, the user's file", ((0o1777, False),), False, True),
        ("private folder below a sticky shared one", ((0o1777, False), (0o700, False)), False,
         True),
        ("folder 0777", ((0o777, False),), False, False),
        ("folder 0770 (the group writes)", ((0o770, False),), False, False),
        ("folder 0777 higher up", ((0o777, False), (0o700, False)), False, False),
        ("another user's file", ((0o700, False),), True, False),
        ("another user's file in a sticky shared folder", ((0o1777, False),), True, False),
        ("another user's folder", ((0o755, True),), False, False),
        ("another user's sticky shared folder", ((0o1777, True),), False, False),
        ("another user's private folder below a sticky one", ((0o1777, False), (0o755, True)),
         False, False),
    ]
    tally.declare("accepted", "refused")
    left_out = 0
    for label, folders, file_foreign, accepted in cases:
        needs_root = file_foreign or any(foreign for _, foreign in folders)
        if needs_root and not _is_root():
            left_out += 1
            continue
        case = world.case_dir("settings-owner")
        path = case
        made = []
        for number, (mode, foreign) in enumerate(folders):
            path = os.path.join(path, f"f{number}")
            os.mkdir(path)
            made.append((path, mode, foreign))
        settings = world.settings(path, name="s.ini", mode=0o600)
        if file_foreign:
            os.chown(settings, OTHER_UID, -1)
        for folder, mode, foreign in reversed(made):
            os.chmod(folder, mode)
            if foreign:
                os.chown(folder, OTHER_UID, -1)
        result = world.run_tool(["aliases"], world.env(settings), case, timeout=30)
        tally.count("accepted" if result.code == 0 else "refused")
        if accepted:
            why = "" if result.code == 0 else f"refused: {result.text()[-300:]}"
        elif result.code != 3:
            why = f"accepted ({result.exit.describe()})"
        elif b"run \"" not in result.err and b"move the file" not in result.err:
            why = f"refused without the fix: {result.text()[-300:]}"
        else:
            why = ""
        tally.case(label, not why, why)
        # The sweep's work folder is removed as the user running it.
        for folder, mode, _ in made:
            os.chmod(folder, stat.S_IRWXU)
    if left_out:
        tally.notes.append(f"{left_out} cases with another user's files need root; left out")
