"""The cases every window must pass, each a function of one session: its ending, a
display that goes, freezes or never answers, a refused test clock, the autostart
entry's command, and the title's notice of a screenshot.
"""

import os
import re
import shlex
import shutil
import signal
import subprocess
import time

from .common import DEADLINE, TEST_CLOCK, TITLE, check, is_main_screen, log, shows_debt, shows_help


# ---------------------------------------------------------------------------- the cases every window has

def ending_case(action, what):
    """korval on the main screen, ended by action(session, korval): status 0, and where its
    words can be told apart, nothing said."""
    def run(s):
        s.start_display()
        k = s.start_korval()
        s.wait_for_shown("main", shows_debt)
        action(s, k)
        status = s.wait_exit()
        said = s.said()
        check(status == 0, "%s: korval ended with status %s:\n%s" % (what, status, said))
        check(not s.SAYS_ALONE or said == "", "%s: korval said %r" % (what, said))
        log("%s: korval ended with status 0" % what)
    return run


def signal_case(signum):
    return ending_case(lambda s, k: k.send_signal(signum), signal.Signals(signum).name)

# Where korval is when its display goes: drawing every tick, or asleep on a screen that
# only waits for a key.
LOST_DISPLAY_SCREENS = [("main", [], is_main_screen), ("help", ["h"], shows_help)]


def case_lost_display(s):
    """The display server going away ends korval with status 1 and one line naming the
    display and why, on every screen."""
    for n, (screen, keys, accept) in enumerate(LOST_DISPLAY_SCREENS):
        if n > 0:
            s.close()
            s.procs = []
        server, name = s.start_display()
        s.start_korval()
        s.wait_for_shown(screen + "-main", is_main_screen)
        for key in keys:
            s.key(key)
        s.wait_for_shown(screen, accept)
        server.kill()
        server.wait()
        status = s.wait_exit()
        said = s.said()
        want = "korval: lost the display %s: %s\n" % (name, s.LOST_DISPLAY_REASON)
        check(status == 1, "%s screen: korval ended with status %s after its display went, expected 1"
              % (screen, status))
        check(said == want, "%s screen: korval said %r, expected %r" % (screen, said, want))
        log("%s screen: status 1, said: %s" % (screen, want.strip()))


# A termination request for each way a supervisor or a terminal sends one.
TERMINATION_SIGNALS = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]


def case_frozen_display(s):
    """The display server stopped (SIGSTOP) before korval starts, so korval hangs on its
    first request: a termination request two seconds in still ends korval, within a
    second, with status 0, while the server stays stopped."""
    server, name = s.start_display()
    os.kill(server.pid, signal.SIGSTOP)
    try:
        frozen_display_ends(s, name)
    finally:
        os.kill(server.pid, signal.SIGCONT)


def frozen_display_ends(s, name):
    """Each termination request of the table, sent to a korval of its own."""
    for signum in TERMINATION_SIGNALS:
        what = signal.Signals(signum).name
        k = s.launch(s.korval_command())
        time.sleep(2)
        check(k.poll() is None, "%s: korval ended with status %s before the signal, with the display %s "
              "stopped, saying:\n%s" % (what, k.returncode, name, s.said()))
        sent = time.monotonic()
        k.send_signal(signum)
        status = s.wait_exit()
        took = time.monotonic() - sent
        said = s.said()
        check(status == 0, "%s: korval ended with status %s:\n%s" % (what, status, said))
        check(not s.SAYS_ALONE or said == "", "%s: korval said %r" % (what, said))
        check(took <= 1.0, "%s: korval ended %.2f s after the signal, not within 1 s" % (what, took))
        log("%s two seconds into the start, the display %s stopped: status 0 %.2f s later" % (what, name, took))


def case_silent_display(s):
    """A display that takes the connection and never answers: korval gives up after its
    start-up wait, with status 1 and one line naming the display."""
    name = s.silent_display()
    start = time.monotonic()
    s.launch(s.korval_command())
    status = s.wait_exit()
    took = time.monotonic() - start
    said = s.said()
    want = "korval: the display %s did not answer within 10 s\n" % name
    check(status == 1, "korval ended with status %s after %.1f s:\n%s" % (status, took, said))
    check(said == want, "korval said %r, expected %r" % (said, want))
    log("status 1 after %.1f s, said: %s" % (took, want.strip()))


def case_test_clock_refused(s):
    """A test clock at a moment that does not exist (31 February) is refused at start, with
    status 1 and one line, before any window."""
    s.start_display()
    s.env["KORVAL_TEST_CLOCK"] = "02-31-2027 12:00:00"
    s.launch(s.korval_command())
    status = s.wait_exit()
    said = s.said()
    check(status == 1, "korval ended with status %s:\n%s" % (status, said))
    check(said.count("\n") == 1 and said.endswith("\n") and said.startswith("korval: KORVAL_TEST_CLOCK"),
          "korval said %r, expected one line starting 'korval: KORVAL_TEST_CLOCK'" % said)
    log("status 1, said: " + said.strip())


def desktop_exec(value):
    """A desktop entry's Exec value as the argument list a session starts: quoted as the
    shell quotes, %% a percent sign, the other field codes (files, URLs, the icon) given
    nothing."""
    argv = []
    for word in shlex.split(value):
        if re.fullmatch(r"%[fFuUdDnNickvm]", word):
            continue
        argv.append(word.replace("%%", "%"))
    return argv


# A screen the picture fits at scale 2 with black bars on all four sides.
AUTOSTART_SCREEN = (1600, 1000)


def case_autostart_command(s):
    """What --autostart on sets up, started as a session starts it at log-in: exactly its
    entry's Exec line, found through the PATH, in the folder the entry names (a session's,
    HOME, where it names none). The window covers the screen, and the screen is the main
    screen at the largest whole scale, centred with black around, exactly as korval-sim
    draws the same moment."""
    korval_dir = os.path.dirname(os.path.abspath(s.args.korval))
    s.env["PATH"] = korval_dir + os.pathsep + s.env.get("PATH", "")
    done = subprocess.run([s.args.korval, "--autostart", "on"], env=s.env, cwd=s.run_dir, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=DEADLINE)
    check(done.returncode == 0, "--autostart on ended with status %d: %s" % (done.returncode, done.stdout))
    entry = os.path.join(s.env["XDG_CONFIG_HOME"], "autostart", "korval.desktop")
    with open(entry, encoding="utf-8") as f:
        lines = f.read().splitlines()
    keys = dict(line.split("=", 1) for line in lines if "=" in line and not line.startswith("#"))
    check("Exec" in keys, "%s has no Exec line:\n%s" % (entry, "\n".join(lines)))
    argv = desktop_exec(keys["Exec"])
    check(shutil.which(argv[0], path=s.env["PATH"]), "%s names %r, which the PATH does not hold" % (entry, argv[0]))
    folder = keys.get("Path") or s.env["HOME"]
    s.env["KORVAL_TEST_CLOCK"] = TEST_CLOCK
    s.start_desktop(*AUTOSTART_SCREEN)
    s.launch(argv, cwd=folder)
    log("started Exec=%s in %s" % (keys["Exec"], folder))
    s.wait_covers(AUTOSTART_SCREEN)
    _, reference = s.wait_same_moment("autostart", s.grab_shown)
    log("the screen is korval-sim's %s, %s" % (os.path.basename(reference), s.fitted))
    check(s.korval.poll() is None, "korval ended")


def wait_window_name(s, accept, what, timeout=DEADLINE):
    deadline = time.monotonic() + timeout
    while True:
        name = s.title()
        if accept(name):
            return name
        check(time.monotonic() < deadline, "%s: the title stayed %r" % (what, name))
        time.sleep(0.1)


def case_screenshot_folder(s):
    """F12 saves into the pictures folder the user-dirs file names and says so in the
    title for a few seconds; a folder it cannot write to is named in the title too."""
    config = s.env["XDG_CONFIG_HOME"]
    os.makedirs(config)
    pictures = os.path.join(s.work, "Bilder")
    os.makedirs(pictures)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write('# written by xdg-user-dirs-update\nXDG_PICTURES_DIR="$HOME/Bilder"\n')
    s.start_display()
    s.watch_title()
    s.start_korval()
    s.wait_ready()
    check(s.title() == TITLE, "the title is %r" % s.title())
    s.shot_dir = pictures
    s.wait_main_screen()
    saved = sorted(n for n in os.listdir(pictures))
    check(not [n for n in os.listdir(s.run_dir) if n.endswith(".png")], "F12 also wrote into the current directory")
    shown = wait_window_name(s, lambda t: "saved" in t, "after F12")
    check(re.fullmatch(r"KORVAL - saved korval-\d{8}-\d{6}(-\d+)?\.png in ~/Bilder", shown)
          and saved[-1] in shown, "after F12 the title is %r (saved: %s)" % (shown, saved))
    log("F12 saved %s; the title said %r" % (saved[-1], shown))
    t0 = time.monotonic()
    wait_window_name(s, lambda t: t == TITLE, "a few seconds after F12")
    log("the title was back to %r %.1f s later" % (TITLE, time.monotonic() - t0))


def case_screenshot_failure(s):
    """A pictures folder nobody can write to: the title names the failure."""
    config = s.env["XDG_CONFIG_HOME"]
    os.makedirs(config)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write('XDG_PICTURES_DIR="/proc"\n')
    s.start_display()
    s.watch_title()
    s.start_korval()
    s.wait_ready()
    s.key("F12")
    shown = wait_window_name(s, lambda t: t != TITLE, "after F12")
    check(re.fullmatch(r"KORVAL - could not save korval-\d{8}-\d{6}\.png in /proc", shown),
          "after a failed F12 the title is %r" % shown)
    log("the title said %r" % shown)
    wait_window_name(s, lambda t: t == TITLE, "a few seconds after F12")
    check(s.korval.poll() is None, "korval ended after a failed screenshot")


UPDATE_PROMPTS = ["Enter National Debt", "Enter   Deficit", "Enter   Taxpayers"]


def expect_failed_save_said(s, wait):
    """U, the figures kept (an empty entry keeps each), Y: the save fails, and the title
    says so for a few seconds, naming KORVALDT.DAT and that the old file is kept.
    wait(label, accept) waits until the window's text rows satisfy accept."""
    s.key("u")
    for prompt in UPDATE_PROMPTS:
        wait("prompt", lambda rows, prompt=prompt: any(prompt in r for r in rows))
        s.key("Return")
    wait("save-question", lambda rows: any("Save new data to KORVALDT.DAT" in r for r in rows))
    s.key("y", "Return")
    shown = wait_window_name(s, lambda t: "cannot save" in t, "after the failed save")
    check(re.fullmatch(r"KORVAL - cannot save KORVALDT\.DAT: .+; the old file is kept", shown),
          "after the failed save the title is %r" % shown)
    log("the title said %r" % shown)
    wait_window_name(s, lambda t: t == TITLE, "a few seconds after the failed save")
    check(s.korval.poll() is None, "korval ended after a failed save")


def case_save_refused(s):
    """The update dialog's save refused (a folder stands at KORVALDT.DAT): said in the
    title as on standard error; the clock goes on."""
    figures = os.path.join(s.run_dir, "KORVALDT.DAT")
    os.makedirs(figures)
    s.start_display()
    s.watch_title()
    s.start_korval()
    s.wait_ready()
    s.wait_main_screen()
    expect_failed_save_said(s, s.wait_for_screen)
    check(os.path.isdir(figures), "the folder at KORVALDT.DAT is gone")
    s.wait_main_screen("after")
