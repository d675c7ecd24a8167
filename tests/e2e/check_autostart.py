#!/usr/bin/env python3
"""korval --autostart on|off, run as a user would, with HOME and XDG_CONFIG_HOME in a
fresh temporary folder: what it writes, what it removes, and how it fails. No window
is opened, so no X server is needed.

    check_autostart.py --korval K
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile

# The lines a session reads to start the clock full screen.
REQUIRED_LINES = [
    "Type=Application",
    "Exec=korval --fullscreen",
    "TryExec=korval",
    "Icon=korval",
    "Terminal=false",
]


def run(korval, env, *args):
    # No DISPLAY: a window opened by mistake would fail the run instead of showing.
    full_env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME")}
    full_env.update(env)
    return subprocess.run([korval, *args], env=full_env, capture_output=True, text=True, timeout=20)


def check_entry(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lines = text.splitlines()
    assert lines[0] == "[Desktop Entry]", f"{path} starts with {lines[0]!r}"
    for line in REQUIRED_LINES:
        assert line in lines, f"{path} has no line {line!r}:\n{text}"
    mode = stat.S_IMODE(os.stat(path).st_mode)
    assert mode == 0o644, f"{path} has mode {mode:o}"
    if shutil.which("desktop-file-validate"):
        checked = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        assert checked.returncode == 0 and not checked.stdout.strip(), f"{path}: {checked.stdout}{checked.stderr}"
    return text


def only_entry(folder):
    # A temporary file left behind would be a half-written entry for the next log-in.
    names = sorted(os.listdir(folder))
    assert names == ["korval.desktop"], f"{folder} holds {names}"


def case_on_off(korval, root):
    """on, on again, off, off again; under XDG_CONFIG_HOME and under HOME's default."""
    for label, env, folder in [
        ("XDG_CONFIG_HOME", {"HOME": f"{root}/home", "XDG_CONFIG_HOME": f"{root}/config"}, f"{root}/config/autostart"),
        ("HOME default", {"HOME": f"{root}/home2"}, f"{root}/home2/.config/autostart"),
        ("relative XDG_CONFIG_HOME is ignored", {"HOME": f"{root}/home3", "XDG_CONFIG_HOME": "rel"}, f"{root}/home3/.config/autostart"),
    ]:
        entry = f"{folder}/korval.desktop"
        first = run(korval, env, "--autostart", "on")
        assert first.returncode == 0, f"{label}: on exited {first.returncode}: {first.stderr}"
        assert entry in first.stdout, f"{label}: on printed {first.stdout!r}"
        text = check_entry(entry)
        only_entry(folder)
        # The folders it had to make are private to the user, as XDG asks.
        assert stat.S_IMODE(os.stat(folder).st_mode) == 0o700, f"{label}: {folder} mode"

        again = run(korval, env, "--autostart", "on")
        assert again.returncode == 0, f"{label}: second on exited {again.returncode}: {again.stderr}"
        assert check_entry(entry) == text, f"{label}: second on changed the entry"
        only_entry(folder)

        off = run(korval, env, "--autostart", "off")
        assert off.returncode == 0, f"{label}: off exited {off.returncode}: {off.stderr}"
        assert "removed" in off.stdout and entry in off.stdout, f"{label}: off printed {off.stdout!r}"
        assert not os.path.exists(entry), f"{label}: off left {entry}"

        absent = run(korval, env, "--autostart", "off")
        assert absent.returncode == 0, f"{label}: off when absent exited {absent.returncode}: {absent.stderr}"
        assert "already off" in absent.stdout, f"{label}: off when absent printed {absent.stdout!r}"


def case_failures(korval, root):
    """Folders that cannot take or give up the entry: a clear message and status 1."""
    os.makedirs(f"{root}/blocked")
    with open(f"{root}/blocked/file", "w") as f:
        f.write("not a folder\n")
    # The entry's own name taken by a folder with something in it: neither renaming a
    # new entry over it nor removing it can work, even for root.
    os.makedirs(f"{root}/taken/autostart/korval.desktop/inside")
    cases = [
        ("config home is a file", "on", f"{root}/blocked/file", "Not a directory"),
        ("entry name is a folder (on)", "on", f"{root}/taken", "korval.desktop"),
        ("entry name is a folder (off)", "off", f"{root}/taken", "korval.desktop"),
    ]
    if os.geteuid() != 0:
        # Permission bits bind everyone but root.
        os.makedirs(f"{root}/readonly/autostart")
        os.chmod(f"{root}/readonly/autostart", 0o555)
        cases.append(("read-only autostart folder", "on", f"{root}/readonly", "Permission denied"))
    else:
        print("check_autostart: as root, the read-only folder case is left out (root writes anyway)")
    for label, value, config, words in cases:
        result = run(korval, {"HOME": f"{root}/home", "XDG_CONFIG_HOME": config}, "--autostart", value)
        assert result.returncode == 1, f"{label}: exited {result.returncode}, stdout {result.stdout!r}"
        assert result.stderr.startswith(f"korval: cannot turn autostart {value}:"), f"{label}: {result.stderr!r}"
        assert words in result.stderr, f"{label}: {result.stderr!r} does not say {words!r}"
        assert result.stdout == "", f"{label}: printed {result.stdout!r} on a failure"
    assert os.listdir(f"{root}/taken/autostart") == ["korval.desktop"], "a failed on left a temporary file"


def case_bad_arguments(korval, root):
    """A missing or unknown value is a bad command line, and nothing is written."""
    env = {"HOME": f"{root}/home", "XDG_CONFIG_HOME": f"{root}/config"}
    for args in (["--autostart"], ["--autostart", "yes"], ["--autostart", "ON"]):
        result = run(korval, env, *args)
        assert result.returncode == 2, f"{args}: exited {result.returncode}"
        assert "--autostart takes on or off" in result.stderr, f"{args}: {result.stderr!r}"
    assert not os.path.exists(f"{root}/config"), "a bad command line created the config folder"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korval", required=True)
    args = parser.parse_args()
    failed = 0
    for case in (case_on_off, case_failures, case_bad_arguments):
        with tempfile.TemporaryDirectory(prefix="korval-autostart.") as root:
            try:
                case(args.korval, root)
                print(f"check_autostart: {case.__name__} passed")
            except AssertionError as e:
                failed += 1
                print(f"check_autostart: {case.__name__} FAILED: {e}")
            finally:
                # A read-only folder would stop the clean-up.
                for dirpath, dirnames, _ in os.walk(root):
                    for d in dirnames:
                        os.chmod(os.path.join(dirpath, d), 0o755)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
