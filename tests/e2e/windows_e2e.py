#!/usr/bin/env python3
"""End-to-end tests of korval.exe, the Windows build, in a real window under Wine.

Each case makes a Wine prefix of its own and runs Wine in an Xvfb of its own, so cases
run in parallel without meeting. korval.exe runs on the test clock (KORVAL_TEST_CLOCK),
which starts at korval-sim's fixed moment and passes only while the program waits, so a
picture it shows is the very picture korval-sim draws for the same moment: they are
compared pixel for pixel, the whole screen. Keys go in with xdotool; pictures come back
through korval's F12 (into the Pictures folder of the prefix's user) and grabs of its
window.

    windows_e2e.py CASE --korval KORVAL.EXE --sim S --probe P --work DIR [--console E2E_CONSOLE.EXE]
                   [--windows-probe E2E_WINDOWS_PROBE.EXE] [--setup SETUP.EXE]

--sim and --probe are the build machine's korval-sim and e2e_png.
Exit status: 0 passed, 1 failed, 77 skipped (no X server or no Wine here).
"""

import os
import re
import subprocess
import sys
import time

# The harness is imported from beside this script, and leaves no compiled copy in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (DEADLINE, HELP_BOX, MAIN_REGIONS, TITLE, WHOLE_SCREEN, WineSession, check,  # noqa: E402
                     debt_of, ending_case, expect_failed_save_said, log, run_case, send_wm_delete, shows_debt,
                     wait_window_name)


def grab_shown(s, label):
    """A grab of korval's window at 1:1 and its text rows; no rows while the grab cannot be
    read as the window's picture yet."""
    grab = os.path.join(s.work, "grab-%s.png" % label)
    # A window that Wine is just mapping or redrawing cannot be read for a moment
    # ("Resource temporarily unavailable"): that is a grab to take again.
    rc, _ = s.tool("import", "-window", s.window, grab, ok=False)
    if rc != 0:
        return grab, None
    picture = grab[:-4] + "-1to1.png"
    rc, _ = s.probe("unscale", grab, picture, ok=False, retry=True)
    return (picture, s.text(picture)) if rc == 0 else (grab, None)


def wait_window_shows(s, label, accept):
    """Grabs korval's window until its text rows satisfy accept(rows): a wait that needs no
    keyboard focus, unlike F12."""
    deadline = time.monotonic() + DEADLINE
    while True:
        picture, rows = grab_shown(s, label)
        if rows is not None and accept(rows):
            return picture, rows
        check(s.korval.poll() is None, "korval ended (%s):\n%s" % (s.korval.returncode, s.log_tail("korval")))
        check(time.monotonic() < deadline, "the window never showed the %s; last grab %s" % (label, picture))
        time.sleep(0.2)


def wait_window_matches(s, label):
    """Grabs korval's window until it shows, at 1:1, korval-sim's picture of the moment it
    shows."""
    return s.wait_same_moment(label, lambda label: grab_shown(s, label))


def type_entry(s, text, prompt):
    """Types one entry of the update dialog once its prompt shows, and Enter."""
    s.wait_for_screen("prompt", lambda rows: any(prompt in r for r in rows))
    s.tool("xdotool", "type", "--window", s.window, text)
    s.key("Return")


# ---------------------------------------------------------------------------- cases

def case_session(s):
    """The main screen as korval-sim draws it for the same moment, in the window and in
    the F12 picture saved into the user's Pictures folder; help and back; new figures
    saved through U; Q ends it with status 0."""
    s.start_wine()
    s.start_korval()
    check(s.title() == TITLE, "the title is %r" % s.title())
    shot, rows = s.wait_for_screen("main", shows_debt)
    reference = s.sim_same_moment("main", rows)
    s.compare(shot, reference, WHOLE_SCREEN, "the F12 picture")
    log("F12 picture at $%s is korval-sim's, pixel for pixel" % debt_of(rows))
    shown = wait_window_name(s, lambda t: "saved" in t, "after F12")
    windows_pictures = "C:\\users\\%s\\Pictures" % s.user
    check(re.fullmatch(r"KORVAL - saved korval-19930315-1200\d\d(-\d+)?\.png in " + re.escape(windows_pictures),
                       shown), "after F12 the title is %r" % shown)
    check(not [n for n in os.listdir(s.run_dir) if n.endswith(".png")], "F12 also wrote into the current folder")
    log("the title said %r" % shown)
    picture, reference = wait_window_matches(s, "window")
    log("the window shows korval-sim's %s pixel for pixel" % os.path.basename(reference))

    s.key("h")
    shot, _ = s.wait_for_screen("help", lambda rows: "HELP MENU" in rows[7])
    s.compare(shot, s.sim("help", "--keys", "@1 H", "--seconds", "3"), [("help menu box", HELP_BOX, [])],
              "the help menu")
    s.key("Escape")
    shot, _ = s.wait_main_screen("after-help")
    s.compare(shot, s.sim("after-help", "--keys", "@1 H @2 {Esc}", "--seconds", "3"), MAIN_REGIONS,
              "the screen after the help menu")
    log("H showed the help menu, Esc the main screen again")

    entries = ["4000000000000", "300000000000", "100000000"]
    s.key("u")
    for text, prompt in zip(entries, ["Enter National Debt", "Enter   Deficit", "Enter   Taxpayers"]):
        type_entry(s, text, prompt)
    s.wait_for_screen("save-question", lambda rows: any("Save new data to KORVALDT.DAT" in r for r in rows))
    s.key("y", "Return")
    figures = os.path.join(s.run_dir, "KORVALDT.DAT")
    s.wait_for_screen("after-save", lambda rows: os.path.exists(figures) and shows_debt(rows))
    sim_dir = os.path.join(s.work, "sim-save")
    keys = "@1 U @2 %s{Enter} @3 %s{Enter} @4 %s{Enter} @5 Y{Enter}" % tuple(entries)
    s.sim("save", "--keys", keys, "--seconds", "7")
    with open(figures, "rb") as f:
        saved = f.read()
    with open(os.path.join(sim_dir, "KORVALDT.DAT"), "rb") as f:
        expected = f.read()
    check(saved == expected, "KORVALDT.DAT holds %r, korval-sim saved %r" % (saved, expected))
    leftovers = sorted(n for n in os.listdir(s.run_dir) if n != "KORVALDT.DAT")
    check(not leftovers, "the save left %s beside KORVALDT.DAT" % leftovers)
    log("U saved KORVALDT.DAT as korval-sim does: %r" % saved)

    s.key("q")
    status = s.wait_exit()
    check(status == 0, "Q: korval ended with status %s:\n%s" % (status, s.log_tail("korval")))
    log("Q: korval ended with status 0")


# The close button: the window manager's WM_DELETE_WINDOW, which Wine gives the window as
# WM_CLOSE.
case_close = ending_case(lambda s, k: send_wm_delete(s.env["DISPLAY"], s.window), "the close button")
def case_ctrl_c(s):
    """Started from a console, korval.exe takes it as its own, and Ctrl+C pressed there
    ends it with status 0, as closing the window does."""
    check(s.args.console, "the Ctrl+C case needs --console (the build's e2e_console.exe)")
    s.start_wine()
    s.korval = s.start([s.wine, s.args.console, s.args.korval], "korval", cwd=s.run_dir, stdin=subprocess.PIPE)
    s.wait_window()
    # Read from grabs, not F12: the console's window, hidden or not, can hold Wine's
    # keyboard focus, and a key sent to korval's window then goes there.
    wait_window_shows(s, "main", shows_debt)
    s.korval.stdin.write(b"ctrl+c\n")
    s.korval.stdin.close()
    status = s.wait_exit()
    check(status == 0, "Ctrl+C: korval ended with status %s:\n%s" % (status, s.log_tail("korval")))
    check(s.log_tail("korval").startswith("started "), "the console said:\n" + s.log_tail("korval"))
    log("Ctrl+C in its console: korval ended with status 0")


def case_end_session(s):
    """Log-off as the session sends it to a program started from the Start menu (no
    console): the query is answered yes, and the end itself ends korval with status 0, as
    closing its window does. Then the same through Wine's own end of the session."""
    s.start_wine()
    s.start_korval()
    # Read from grabs, not F12, whose notice would change the title the probe finds.
    wait_window_shows(s, "main", shows_debt)
    said = s.probe_window("end-session")
    check(said == "query answered 1, may end 1", "the log-off query: %r" % said)
    status = s.wait_exit()
    check(status == 0, "log-off: korval ended with status %s:\n%s" % (status, s.log_tail("korval")))
    log("log-off (WM_QUERYENDSESSION, WM_ENDSESSION): korval ended with status 0")
    s.start_korval()
    wait_window_shows(s, "main-again", shows_debt)
    status, out, err = s.run_windows("wineboot", "--end-session")
    check(status == 0, "wineboot --end-session ended with status %d: %s %s" % (status, out, err))
    status = s.wait_exit()
    check(status == 0, "wineboot --end-session: korval ended with status %s:\n%s" % (status, s.log_tail("korval")))
    log("wineboot --end-session: korval ended with status 0")


# A scaled screen of 1920 x 1080 at 125 %, 150 % and 200 %: its DPI, and the window the
# largest whole scale of the picture in the screen's own pixels that fits it with its
# decorations (2, as on an unscaled screen), the picture in whole blocks of pixels.
SCALED_SCREEN = (1920, 1080)
SCALED_DPIS = [120, 144, 192]
SCALED_WINDOW = (1280, 960)


def case_scaled(s):
    """On a screen scaled to 125 %, 150 % and 200 % (Windows' LogPixels), korval's window
    is aware of the screen's DPI per monitor, sized in the screen's pixels by the fitting
    rule, and shows korval-sim's picture at a whole scale, in the window and in full
    screen, never stretched by the system."""
    s.start_x(*SCALED_SCREEN)
    s.start_wine(with_x=False)
    for dpi in SCALED_DPIS:
        # Windows' setting, and the one Wine's own drawing takes it from.
        for key in (r"HKCU\Control Panel\Desktop", r"HKCU\Software\Wine\Fonts"):
            status, _, err = s.run_windows("reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
            check(status == 0, "reg add %s LogPixels %d: %s" % (key, dpi, err))
        # A new scale takes effect at the next log-in, as on Windows (Wine reads it when
        # its server starts).
        s.end_server()
        s.start_korval()
        # The screen is scaled: the window sees the DPI. (Wine 8 answers per monitor for
        # every window, aware or not, and stretches none; later Wine scales the windows
        # of programs that are not aware, as Windows does.)
        said = s.probe_window("dpi")
        check(said == "awareness 2 dpi %d" % dpi,
              "at %d DPI the window is not aware of it per monitor (2): %r" % (dpi, said))
        size = s.geometry()
        check(size == SCALED_WINDOW, "at %d DPI the window is %dx%d" % ((dpi,) + size))
        _, reference = wait_window_matches(s, "window-%d" % dpi)
        log("%d DPI: a %dx%d window showing korval-sim's %s at scale 2"
            % ((dpi,) + size + (os.path.basename(reference),)))
        s.key("F11")
        s.wait_geometry(lambda size: size == SCALED_SCREEN, "F11 at %d DPI" % dpi)
        _, reference = wait_window_matches(s, "fullscreen-%d" % dpi)
        log("%d DPI: full screen shows korval-sim's %s at scale 2" % (dpi, os.path.basename(reference)))
        s.key("q")
        status = s.wait_exit()
        check(status == 0, "Q at %d DPI: korval ended with status %s:\n%s" % (dpi, status, s.log_tail("korval")))


def case_long_folder(s):
    """Started in a folder whose path is longer than Windows' 260 characters, which Wine
    cannot start it in, korval says on one line that it works in the user's folder
    instead, and saves its figures there."""
    s.start_wine()
    deep = os.path.join(s.run_dir, *[c * 90 for c in "abc"])
    os.makedirs(deep)
    s.korval = s.start(s.korval_command(), "korval", cwd=deep)
    s.wait_window()
    user = "C:\\users\\%s" % s.user
    s.wait_for_screen("main", shows_debt)
    lines = [line for line in s.log_tail("korval", 50).splitlines() if line.startswith("korval:")]
    check(lines == ["korval: cannot work in C:\\windows, Windows' own folder, where it was left when the folder it "
                    "was started in could not be used; it works in %s instead" % user], "korval said %r" % lines)
    log(lines[0])
    s.key("u")
    for text, prompt in zip(["4000000000000", "300000000000", "100000000"],
                            ["Enter National Debt", "Enter   Deficit", "Enter   Taxpayers"]):
        type_entry(s, text, prompt)
    s.wait_for_screen("save-question", lambda rows: any("Save new data to KORVALDT.DAT" in r for r in rows))
    s.key("y", "Return")
    figures = os.path.join(s.user_dir, "KORVALDT.DAT")
    s.wait_for_screen("after-save", lambda rows: os.path.exists(figures) and shows_debt(rows))
    check(not os.listdir(deep), "the save left %s in the folder korval was started in" % os.listdir(deep))
    s.key("q")
    status = s.wait_exit()
    check(status == 0, "Q: korval ended with status %s:\n%s" % (status, s.log_tail("korval")))
    log("U saved %s; Q ended korval with status 0" % figures)


def case_installer_running(s):
    """The installer and the uninstaller close a running korval before they replace or
    remove its files, and it ends with status 0 as closing its window does; the
    uninstaller run in place (_?=) is waited for."""
    check(s.args.setup and os.path.isfile(s.args.setup),
          "no installer %s: scripts/package-windows.sh makes it" % s.args.setup)
    s.start_wine()
    status, out, err = s.run_windows(s.args.setup, "/S")
    check(status == 0, "the install ended with status %d: %s %s" % (status, out, err))
    folder = "C:\\users\\%s\\AppData\\Local\\Programs\\korval" % s.user
    installed = os.path.join(s.user_dir, "AppData", "Local", "Programs", "korval")
    for step, command in (("installing again", [s.args.setup, "/S"]),
                          ("uninstalling", [folder + "\\uninstall.exe", "/S", "_?=" + folder])):
        s.korval = s.start([s.wine, folder + "\\korval.exe"], "korval", cwd=s.run_dir)
        s.wait_window()
        wait_window_shows(s, "main-" + step.split()[0], shows_debt)
        status, out, err = s.run_windows(*command)
        check(status == 0, "%s ended with status %d: %s %s" % (step, status, out, err))
        # Its process ends a moment after its window, which the installer waits for.
        status = s.wait_exit()
        check(status == 0, "%s: korval ended with status %s:\n%s" % (step, status, s.log_tail("korval")))
        log("%s closed the running korval, which ended with status 0" % step)
    left = sorted(os.listdir(installed)) if os.path.isdir(installed) else []
    check(left == ["uninstall.exe"], "after the uninstaller run in place the folder holds %s" % left)
    log("the uninstaller run in place had removed everything but itself when it ended")


def tree(folder):
    """Every file and folder under folder, as paths relative to it."""
    found = set()
    for root, dirs, files in os.walk(folder):
        for n in dirs + files:
            found.add(os.path.relpath(os.path.join(root, n), folder))
    return found


def case_autostart(s):
    """--autostart on puts a shortcut to korval.exe --fullscreen, starting in the current
    folder, into the user's Startup folder; off removes it and leaves the user's folders
    as they were; off again says it already was."""
    s.start_wine(with_x=False)
    programs = os.path.join(s.user_dir, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
    # Windows' names know no case; Wine's folder is StartUp.
    found = [n for n in os.listdir(programs) if n.lower() == "startup"]
    check(len(found) == 1, "%s holds %s" % (programs, os.listdir(programs)))
    startup = os.path.join(programs, found[0])
    before = tree(s.user_dir)
    status, out, err = s.run_korval("--autostart", "on")
    check(status == 0, "--autostart on ended with status %d: %s" % (status, err))
    link = os.path.join(startup, "korval.lnk")
    check(os.path.isfile(link), "--autostart on made no %s: %s" % (link, out))
    check(sorted(os.listdir(startup)) == ["korval.lnk"], "the Startup folder holds %s" % os.listdir(startup))
    with open(link, "rb") as f:
        data = f.read()
    check(data[:4] == b"\x4c\x00\x00\x00", "korval.lnk is no shortcut: %r" % data[:16])
    # The shell keeps a shortcut's arguments and folder as UTF-16.
    folder = "Z:" + os.path.realpath(s.run_dir).replace("/", "\\")
    for what, text in [("arguments", "--fullscreen"), ("program", "korval.exe"), ("folder", folder)]:
        check(text.encode("utf-16-le") in data or text.encode() in data, "korval.lnk lacks its %s %r" % (what, text))
    check("starts korval --fullscreen in " in out and "at log-in" in out, "--autostart on said %r" % out)
    log(out.strip())
    status, out, err = s.run_korval("--autostart", "off")
    check(status == 0, "--autostart off ended with status %d: %s" % (status, err))
    check("removed" in out, "--autostart off said %r" % out)
    after = tree(s.user_dir)
    check(after == before, "--autostart on and off left %s and took %s" % (sorted(after - before),
                                                                          sorted(before - after)))
    log(out.strip())
    status, out, err = s.run_korval("--autostart", "off")
    check(status == 0 and "already off" in out, "--autostart off again: status %d, said %r %r" % (status, out, err))
    log(out.strip())


def case_save_held(s):
    """The figures file held open by a program that shares it with nobody for longer than
    the save waits: the save fails, the title says so for a few seconds, naming the file
    and that the old one is kept, and the old file is whole, with nothing beside it."""
    s.start_wine()
    figures = os.path.join(s.run_dir, "KORVALDT.DAT")
    old = b"4000000000000,300000000000,100000000\r\n"
    with open(figures, "wb") as f:
        f.write(old)
    s.start_korval()
    wait_window_shows(s, "main", shows_debt)
    holder = s.start([s.wine, s.args.windows_probe, "hold", "KORVALDT.DAT"], "holder", cwd=s.run_dir)
    deadline = time.monotonic() + DEADLINE
    while "held" not in s.log_tail("holder"):
        check(holder.poll() is None, "the holder ended: %s" % s.log_tail("holder"))
        check(time.monotonic() < deadline, "the holder never held the file")
        time.sleep(0.1)
    expect_failed_save_said(s, lambda label, accept: wait_window_shows(s, label, accept))
    holder.kill()
    holder.wait()
    with open(figures, "rb") as f:
        check(f.read() == old, "the held file changed")
    left = [n for n in os.listdir(s.run_dir) if n.startswith("KORVALDT.DAT.")]
    check(not left, "the failed save left %s" % left)


CASES = {
    "session": case_session,
    "close": case_close,
    "ctrl_c": case_ctrl_c,
    "autostart": case_autostart,
    "end_session": case_end_session,
    "scaled": case_scaled,
    "long_folder": case_long_folder,
    "installer_running": case_installer_running,
    "save_held": case_save_held,
}


def main():
    return run_case(CASES, WineSession, __doc__,
                        options=[("--console", "e2e_console.exe, the console the Ctrl+C case starts korval.exe from"),
                                 ("--windows-probe", "e2e_windows_probe.exe, which asks korval.exe's window for "
                                  "its DPI and ends the session"),
                                 ("--setup", "the installer, for the case of a running korval")])


if __name__ == "__main__":
    sys.exit(main())
