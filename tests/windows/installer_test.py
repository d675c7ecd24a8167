#!/usr/bin/env python3
"""The Windows zip and installer (scripts/package-windows.sh), tried under Wine.

Packs the build again and checks that the zip and the installer are the same bytes,
as SHA256SUMS gives them. Then in a Wine prefix of its own, made fresh inside the build
tree, without a display: installs korval silently, checks the installed files are the
zip's, the Start-menu shortcut, the uninstaller's entry and the programs' icon,
version and manifest resources, runs the installed programs (korval-sim on a row of
the fixed reference, so the installed program draws the same screen and saves the same
figures file as on Linux), unpacks the zip and runs korval-sim from it the same way,
installs again into another folder (which takes the first copy away) and once more
without naming a folder (which keeps to that one), lets `korval --autostart on` make
its entry, uninstalls silently through the command the entry gives, and checks that
the prefix's files and the user's registry are as they were before the install, no
korval.exe left anywhere.

    installer_test.py BUILD_DIR

BUILD_DIR is a Windows build that scripts/package-windows.sh has packed; the prefix is
BUILD_DIR/installer-test/prefix, left there when the test fails.
WINE and WINESERVER name the programs to use when the defaults do not fit.
"""

import argparse
import ast
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
import zipfile

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
# The row of tests/cross/sim-runs.txt the installed programs run: it types new figures
# into the update dialog and saves them, so it shows the screen and the saved file.
ROW = "typed-cents-saved"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\korval"
# Generous: only a fault takes this long, a busy machine a few seconds.
DEADLINE = 300


class Failure(Exception):
    pass


def check(condition, msg):
    if not condition:
        raise Failure(msg)


def log(msg):
    print(f"installer_test: {msg}", flush=True)


def find_wine():
    """Debian's wine64 without wine32 is /usr/lib/wine/wine64; `wine` would pick a 32-bit
    loader first where one of another architecture is installed."""
    wine = os.environ.get("WINE")
    if not wine:
        for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
            if candidate and os.access(candidate, os.X_OK):
                wine = candidate
                break
    check(wine, "no wine64 found; scripts/install-deps.sh --all installs it")
    server = os.environ.get("WINESERVER")
    if not server:
        sibling = os.path.join(os.path.dirname(wine), "wineserver")
        server = sibling if os.access(sibling, os.X_OK) else shutil.which("wineserver")
    check(server, "no wineserver found next to " + wine)
    return wine, server


class Prefix:
    """A fresh Wine prefix in WORK, with its own home folder, so nothing reaches the
    user's own (winemenubuilder, which would copy shortcuts into the desktop's menus,
    is off)."""

    def __init__(self, work):
        self.work = work
        self.root = os.path.join(work, "prefix")
        self.wine, self.server = find_wine()
        home = os.path.join(work, "home")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(home)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(WINEPREFIX=self.root, WINEDEBUG="-all", HOME=home,
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        # The loader started directly must be named for the processes Wine starts itself
        # (the uninstaller's copy), or they go through `wine` again.
        if os.path.basename(self.wine) == "wine64":
            self.env["WINELOADER"] = self.wine
        self.run(["wineboot", "--init"])
        profile = self.windows_env("USERPROFILE")
        self.profile = profile
        self.local_app_data = self.windows_env("LOCALAPPDATA")
        self.app_data = self.windows_env("APPDATA")

    def run(self, args, check_status=True):
        """Runs a program in the prefix and waits for it; its output as text."""
        p = subprocess.run([self.wine] + args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=DEADLINE)
        out = p.stdout.decode("utf-8", "replace")
        if check_status:
            check(p.returncode == 0, f"{' '.join(args)} ended with status {p.returncode}: {out}"
                  f"{p.stderr.decode('utf-8', 'replace')}")
        return p.returncode, out

    def settle(self):
        """Waits until every process in the prefix has ended (a silent uninstaller goes on
        in a copy of itself after the one started returns) and the server has written
        the registry out."""
        subprocess.run([self.server, "-w"], env=self.env, timeout=DEADLINE, check=True)

    def windows_env(self, name):
        return self.run(["cmd", "/c", "echo", f"%{name}%"])[1].strip()

    def unix(self, path):
        """A path on drive C as the file in the prefix. Windows' names are the same in
        any case, so a part that is there in another case (Wine's "StartUp") is taken
        as it is there."""
        check(re.match(r"^[Cc]:\\", path), f"{path} is not on drive C")
        out = os.path.join(self.root, "drive_c")
        for part in path[3:].split("\\"):
            there = [n for n in os.listdir(out) if n.lower() == part.lower()] if os.path.isdir(out) else []
            out = os.path.join(out, there[0] if there else part)
        return out

    def reg_values(self, key):
        """The values of a registry key, or None when there is no such key."""
        status, out = self.run(["reg", "query", key], check_status=False)
        if status != 0:
            return None
        values = {}
        for line in out.splitlines():
            m = re.match(r"^\s+(\S.*?)\s+(REG_\w+)\s+(.*?)\s*$", line)
            if m:
                values[m.group(1)] = m.group(3)
        return values

    def snapshot(self, left_out):
        """Every file and folder on drive C but LEFT_OUT, and every registry value of
        the user, once the prefix has settled."""
        self.settle()
        drive = os.path.join(self.root, "drive_c")
        files = set()
        for folder, dirs, names in os.walk(drive):
            rel = os.path.relpath(folder, drive)
            dirs[:] = [d for d in dirs if os.path.join(folder, d) != left_out]
            files.update(os.path.join(rel, n) + "/" for n in dirs)
            files.update(os.path.join(rel, n) for n in names)
        return files, user_registry(os.path.join(self.root, "user.reg"))


def user_registry(path):
    """user.reg's values as (key, name=value) pairs, without the times Wine keeps."""
    entries = set()
    key = None
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read().replace("\\\n", "")
    for line in text.splitlines():
        if line.startswith("["):
            key = line[: line.rindex("]") + 1]
            entries.add((key, ""))
        elif key and (line.startswith('"') or line.startswith("@")):
            entries.add((key, line))
    # Wine's own bookkeeping of when it last looked at the system.
    return {e for e in entries if not e[0].startswith("[Software\\\\Wine")}


def describe(before, after):
    def show(entries):
        return sorted(" ".join(e).strip() if isinstance(e, tuple) else e for e in entries)

    added, gone = show(after - before), show(before - after)
    return f"added {added[:20]}, gone {gone[:20]}"


def read_lnk(path):
    """The target, working folder and icon of a shell link (.lnk)."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:4] == b"L\0\0\0", f"{path} is not a shell link")
    flags = int.from_bytes(data[0x14:0x18], "little")
    icon_index = int.from_bytes(data[0x38:0x3C], "little", signed=True)
    at = 0x4C
    if flags & 0x01:  # a target ID list
        at += 2 + int.from_bytes(data[at:at + 2], "little")
    target = None
    if flags & 0x02:  # link info, with the target's local path
        info = data[at:]
        base = int.from_bytes(info[16:20], "little")
        target = info[base:info.index(b"\0", base)].decode("latin-1")
        at += int.from_bytes(info[0:4], "little")
    unicode = bool(flags & 0x80)
    strings = {}
    for bit, name in ((0x04, "description"), (0x08, "relative path"), (0x10, "working folder"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = int.from_bytes(data[at:at + 2], "little")
            size = count * (2 if unicode else 1)
            raw = data[at + 2:at + 2 + size]
            # Wine counts the closing NUL in, Windows does not.
            strings[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            at += 2 + size
    return target, strings.get("working folder"), strings.get("icon"), icon_index


def check_resources(exe, version):
    """The program carries the Earth icon in every size and the project's version."""
    windres = shutil.which("x86_64-w64-mingw32-windres")
    check(windres, "x86_64-w64-mingw32-windres not found")
    rc = subprocess.run([windres, "-i", exe, "-O", "rc"], capture_output=True, text=True, errors="replace",
                        timeout=DEADLINE, check=True).stdout
    group = re.search(r"RT_GROUP_ICON \*/\s*BEGIN\s*0, 1, (\d+),", rc)
    check(group and group.group(1) == "6", f"{exe}: no icon group of six sizes")
    major, minor, patch = version.split(".")
    check(re.search(rf"FILEVERSION {major}, {minor}, {patch}, 0", rc), f"{exe}: no version {version}")
    check(f'VALUE "ProductVersion", "{version}"' in rc, f"{exe}: no product version {version}")
    check('VALUE "LegalCopyright", "MIT"' in rc, f"{exe}: no copyright")


def check_manifest(exe):
    """The program's manifest: per-monitor DPI awareness (version 2, then the first form),
    long paths, Windows 10 and 11, UTF-8 as its code page, no elevation."""
    wrestool = shutil.which("wrestool")
    check(wrestool, "wrestool not found (package icoutils; scripts/install-deps.sh --all installs it)")
    raw = subprocess.run([wrestool, "--extract", "--raw", "--type=24", "--name=1", exe], capture_output=True,
                         timeout=DEADLINE, check=True).stdout
    check(raw, f"{exe} has no manifest (resource 1 of type 24)")
    root = ElementTree.fromstring(raw)
    settings = {el.tag.split("}")[1]: (el.text or "").strip() for el in root.iter() if "WindowsSettings" in el.tag}
    want = {"dpiAware": "true/pm", "dpiAwareness": "PerMonitorV2, PerMonitor", "longPathAware": "true",
            "activeCodePage": "UTF-8"}
    check(settings == want, f"{exe}: the manifest's settings are {settings}, not {want}")
    systems = [el.get("Id") for el in root.iter() if el.tag.endswith("}supportedOS")]
    check(systems == ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"], f"{exe}: the manifest supports {systems}")
    levels = [el.get("level") for el in root.iter() if el.tag.endswith("}requestedExecutionLevel")]
    check(levels == ["asInvoker"], f"{exe}: the manifest asks for {levels}")


def reference(row):
    """The row's arguments from the table and its committed result."""
    args = None
    with open(os.path.join(SOURCE, "tests", "cross", "sim-runs.txt"), encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.split("|")]
            if cells[0] == row:
                name, date, clock, seconds, figures, keys = cells[:5] + ["|".join(cells[5:])]
                check(figures == "-", f"row {row} starts from a figures file; this test runs it without")
                args = ["--date", date, "--time", clock, "--seconds", seconds, "--keys", keys]
    check(args, f"no row {row} in tests/cross/sim-runs.txt")
    with open(os.path.join(SOURCE, "tests", "cross", "reference", row + ".ref"), encoding="utf-8") as f:
        ref = f.read()
    head, rest = ref.split("\ntext\n", 1)
    text, colors = rest.split("\ncolors\n", 1)
    fields = dict(line.split(" ", 1) for line in head.splitlines())
    saved = None if fields["figures"] == "-" else ast.literal_eval(fields["figures"]).encode("latin-1")
    return args, int(fields["status"]), text + "\n", colors, saved


def run_reference_row(prefix, sim, where):
    """korval-sim at SIM (a Windows path) on the reference row, in a fresh folder WHERE
    (a Windows path): the same screen, status and saved file as committed."""
    args, status, text, colors, saved = reference(ROW)
    folder = prefix.unix(where)
    os.makedirs(os.path.join(folder, "dir"))
    got, out = prefix.run([sim] + args + ["--dir", where + "\\dir", "--text", where + "\\text",
                                          "--colors", where + "\\colors"], check_status=False)
    check(got == status, f"{sim} on {ROW}: status {got}, not {status}: {out}")
    for name, expected in (("text", text), ("colors", colors)):
        with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
            check(f.read() == expected, f"{sim} on {ROW}: the {name} dump is not the reference's")
    figures = os.path.join(folder, "dir", "KORVALDT.DAT")
    check(os.path.exists(figures) == (saved is not None), f"{sim} on {ROW}: figures file there or not")
    if saved is not None:
        with open(figures, "rb") as f:
            got_saved = f.read()
        check(got_saved == saved, f"{sim} on {ROW}: saved {got_saved!r}, not {saved!r}")
    check(sorted(os.listdir(os.path.join(folder, "dir"))) == (["KORVALDT.DAT"] if saved else []),
          f"{sim} on {ROW}: the save left more than the figures file: {os.listdir(os.path.join(folder, 'dir'))}")


def check_versions(prefix, folder, version):
    for program in ("korval-sim", "korval"):
        out = prefix.run([folder + "\\" + program + ".exe", "--version"])[1]
        check(out.strip() == f"{program} {version}", f"{program} --version said {out!r}")


def check_zip(zip_path, installed_dir):
    """The zip: the installed files but the uninstaller, the same bytes, in a fixed
    order with one time and no extra fields, the texts with CR LF."""
    with zipfile.ZipFile(zip_path) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        check(names == sorted(names), f"the zip's files are not in order: {names}")
        installed = sorted(n for n in os.listdir(installed_dir) if n != "uninstall.exe")
        check(sorted(names) == installed, f"the zip holds {names}, the installer {installed}")
        check(len({i.date_time for i in infos}) == 1, "the zip's files have different times")
        check(all(not i.extra for i in infos), "the zip has extra fields (owner, times)")
        for info in infos:
            data = z.read(info)
            with open(os.path.join(installed_dir, info.filename), "rb") as f:
                check(f.read() == data, f"{info.filename} differs between the zip and the installer")
            if info.filename.endswith(".txt"):
                check(data.count(b"\n") == data.count(b"\r\n") > 0, f"{info.filename} is not text with CR LF")
        check({"korval.exe", "korval-sim.exe", "README.txt", "LICENSE.txt"} <= set(names),
              f"the zip lacks a program or text: {names}")


class Installed:
    def __init__(self, folder, exe, entry):
        self.folder, self.exe, self.entry = folder, exe, entry


def check_install(prefix, setup, version, before, runs):
    """Installs silently and checks what the install made, and that the installed
    programs run."""
    prefix.run([setup, "/S"])
    install_dir = prefix.local_app_data + "\\Programs\\korval"
    shortcut = prefix.app_data + "\\Microsoft\\Windows\\Start Menu\\Programs\\korval.lnk"
    installed = prefix.snapshot(runs)
    drive = os.path.join(prefix.root, "drive_c")
    folder = prefix.unix(install_dir)
    rel_folder = os.path.relpath(folder, drive)
    expected = {os.path.relpath(prefix.unix(shortcut), drive), rel_folder + "/", os.path.dirname(rel_folder) + "/"}
    expected |= {os.path.join(rel_folder, n) for n in os.listdir(folder)}
    check(installed[0] - before[0] == expected - before[0] and not before[0] - installed[0],
          f"the install changed other files than its own: {describe(before[0], installed[0])}")
    check(set(os.listdir(folder)) >= {"korval.exe", "korval-sim.exe", "uninstall.exe", "README.txt"},
          f"installed: {sorted(os.listdir(folder))}")
    check({k for k, _ in installed[1] - before[1]} == {"[" + UNINSTALL_KEY[5:].replace("\\", "\\\\") + "]"}
          and not before[1] - installed[1],
          f"the install changed the registry beyond its key: {describe(before[1], installed[1])}")

    target, working, icon, icon_index = read_lnk(prefix.unix(shortcut))
    exe = install_dir + "\\korval.exe"
    check(target and target.lower() == exe.lower(), f"the shortcut starts {target}, not {exe}")
    check(icon and icon.lower() == exe.lower() and icon_index == 0, f"the shortcut's icon is {icon},{icon_index}")
    check(working and working.lower() == prefix.profile.lower(), f"the shortcut starts in {working}")

    entry = prefix.reg_values(UNINSTALL_KEY)
    check(entry is not None, f"no {UNINSTALL_KEY}")
    uninstaller = f'"{install_dir}\\uninstall.exe"'
    for value, want in (("DisplayName", "korval"), ("DisplayVersion", version), ("UninstallString", uninstaller),
                        ("QuietUninstallString", uninstaller + " /S"), ("InstallLocation", install_dir),
                        ("DisplayIcon", exe + ",0")):
        check(entry.get(value) == want, f"{UNINSTALL_KEY} {value} is {entry.get(value)!r}, not {want!r}")
    for program in ("korval.exe", "korval-sim.exe"):
        check_resources(os.path.join(folder, program), version)
        check_manifest(os.path.join(folder, program))

    check_versions(prefix, install_dir, version)
    run_reference_row(prefix, install_dir + "\\korval-sim.exe", "C:\\korval-test\\installed")
    return Installed(install_dir, exe, entry)


def check_one_copy(prefix, setup, installed, elsewhere):
    """An install into the folder ELSEWHERE (a Windows path) takes the copy in
    INSTALLED's folder away, with its entry and shortcut; one that names no folder
    after it keeps to ELSEWHERE. The copy there, as Installed."""
    shortcut = prefix.unix(prefix.app_data + "\\Microsoft\\Windows\\Start Menu\\Programs\\korval.lnk")
    exe = elsewhere + "\\korval.exe"
    for args, what in ((["/D=" + elsewhere], "into " + elsewhere), ([], "again without a folder")):
        prefix.run([setup, "/S"] + args)
        prefix.settle()
        old = prefix.unix(installed.folder)
        check(not os.path.exists(old), f"installed {what}, {installed.folder} is still there: "
              f"{sorted(os.listdir(old)) if os.path.isdir(old) else old}")
        check(os.path.isfile(prefix.unix(exe)), f"installed {what}, there is no {exe}")
        entry = prefix.reg_values(UNINSTALL_KEY)
        check(entry and entry.get("InstallLocation") == elsewhere,
              f"installed {what}, the entry's folder is {entry and entry.get('InstallLocation')}")
        keys = prefix.run(["reg", "query", UNINSTALL_KEY.rsplit("\\", 1)[0]])[1]
        check(len(re.findall(r"(?im)\\korval\s*$", keys)) == 1, f"installed {what}, the entries are:\n{keys}")
        target = read_lnk(shortcut)[0]
        check(target and target.lower() == exe.lower(), f"installed {what}, the shortcut starts {target}")
        log(f"installed {what}: one copy in {elsewhere}, one entry, one shortcut")
    return Installed(elsewhere, exe, entry)


def check_uninstall(prefix, installed, before, runs):
    """Lets the installed program make its autostart shortcut, uninstalls silently
    through the command the uninstaller's entry gives, and checks that the files and
    the user's registry are as before the install."""
    prefix.run([installed.exe, "--autostart", "on"])
    startup = prefix.unix(prefix.app_data + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\korval.lnk")
    check(os.path.exists(startup), f"korval --autostart on made no {startup}")
    target = read_lnk(startup)[0]
    check(target and target.lower() == installed.exe.lower(),
          f"the autostart shortcut starts {target}, not {installed.exe}")

    command = installed.entry["QuietUninstallString"]
    m = re.match(r'^"([^"]+)"\s*(.*)$', command)
    check(m, f"QuietUninstallString {command!r} is not a quoted program and its arguments")
    prefix.run([m.group(1)] + m.group(2).split())
    # The uninstaller works from a copy of itself in the temporary folder, which Windows
    # deletes at the next start: the prefix is started anew for that, and what is left
    # of it must be empty folders.
    prefix.settle()
    prefix.run(["wineboot", "--restart"])
    after = prefix.snapshot(runs)
    temp = os.path.relpath(prefix.unix(prefix.windows_env("TEMP")), os.path.join(prefix.root, "drive_c")) + "/"
    left_in_temp = {f for f in after[0] - before[0] if f.startswith(temp)}
    check(all(f.endswith("/") for f in left_in_temp), f"the uninstall left files in {temp}: {sorted(left_in_temp)}")
    check(after[0] - left_in_temp == before[0], f"the uninstall left files: {describe(before[0], after[0])}")
    check(after[1] == before[1], f"the uninstall left the registry changed: {describe(before[1], after[1])}")
    # The test's own runs aside (the unpacked zip).
    left = [os.path.join(d, n) for d, _, names in os.walk(os.path.join(prefix.root, "drive_c"))
            for n in names if n.lower() == "korval.exe" and not d.startswith(runs)]
    check(not left, f"the uninstall left {left}")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_packed_again(build, files):
    """SHA256SUMS names the zip and the installer by their SHA-256, and packing the same
    build again gives the same bytes."""
    with open(os.path.join(build, "SHA256SUMS"), encoding="utf-8") as f:
        sums = dict(reversed(line.split(None, 1)) for line in f.read().splitlines())
    want = {os.path.basename(f): sha256(f) for f in files}
    check(sums == want, f"SHA256SUMS says {sums}, the files are {want}")
    subprocess.run([os.path.join(SOURCE, "scripts", "package-windows.sh"), build], check=True, timeout=DEADLINE,
                   stdout=subprocess.DEVNULL)
    again = {os.path.basename(f): sha256(f) for f in files}
    check(again == want, f"packed again, the files are {again}, not {want}")
    log("packed again: the same bytes, as SHA256SUMS says")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    build = os.path.realpath(parser.parse_args().build_dir)
    started = time.monotonic()
    with open(os.path.join(build, "generated", "common", "version.h"), encoding="utf-8") as f:
        version = re.search(r'PROGRAM_VERSION = "([^"]+)"', f.read()).group(1)
    name = f"korval-{version}-windows-x86_64"
    setup = os.path.join(build, name + "-setup.exe")
    zip_path = os.path.join(build, name + ".zip")
    for f in (setup, zip_path):
        check(os.path.isfile(f), f"{f} is missing: scripts/package-windows.sh {build} makes it")

    check_packed_again(build, [zip_path, setup])

    prefix = Prefix(os.path.join(build, "installer-test"))
    log(f"fresh prefix in {time.monotonic() - started:.1f} s")
    runs = os.path.join(prefix.root, "drive_c", "korval-test")
    before = prefix.snapshot(runs)
    installed = check_install(prefix, setup, version, before, runs)
    log(f"installed and ran in {time.monotonic() - started:.1f} s")
    check_zip(zip_path, prefix.unix(installed.folder))
    unpacked = "C:\\korval-test\\zip"
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(prefix.unix(unpacked))
    check_versions(prefix, unpacked, version)
    run_reference_row(prefix, unpacked + "\\korval-sim.exe", "C:\\korval-test\\unzipped")
    installed = check_one_copy(prefix, setup, installed, "C:\\korval2")
    check_uninstall(prefix, installed, before, runs)
    # A prefix takes some 700 MB: kept only after a failure, to look into.
    prefix.settle()
    shutil.rmtree(prefix.work)
    log(f"passed in {time.monotonic() - started:.1f} s (zip {os.path.getsize(zip_path)} bytes, "
        f"installer {os.path.getsize(setup)} bytes)")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        print(f"installer_test: FAILED: {e} (the Wine prefix is left in installer-test/ of the build)",
              file=sys.stderr)
        sys.exit(1)
