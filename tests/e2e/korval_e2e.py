#!/usr/bin/env python3
"""End-to-end tests of korval in a real X11 window.

Each case starts its own Xvfb (the server picks a free display itself, so cases run in
parallel without meeting), runs korval in a fresh directory, types keys with xdotool
and reads the picture back through korval's own F12 screenshot or a grab of the X
server. Regions that do not depend on the time of day are compared pixel for pixel
with korval-sim's picture at a fixed date. The session, the grabs and the cases every
window shares are in harness.py.

    korval_e2e.py CASE --korval K --sim S --probe P --work DIR

Exit status: 0 passed, 1 failed, 77 skipped (no X server can be started here).
"""

import ctypes
import os
import re
import signal
import subprocess
import sys
import time

# The harness is imported from beside this script, and leaves no compiled copy in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (DEADLINE, DEBT_FIGURE, HELP_BOX, MAIN_REGIONS, TICK_INCREMENT, TICK_SECONDS,  # noqa: E402
                     Failure, Session, case_autostart_command, case_frozen_display, case_lost_display, case_save_refused,
                     case_screenshot_failure, case_screenshot_folder, case_silent_display, case_test_clock_refused,
                     check, cpu_seconds, debt_of, ending_case, free_display_number, is_main_screen, log, run_case,
                     send_wm_delete, shows_help, signal_case)

# ---------------------------------------------------------------------------- cases

def case_startup(s):
    """The window opens at the largest integer scale that fits and shows the main screen."""
    reference = s.sim("main", "--seconds", "3")
    # (screen, window expected): the window leaves room for decorations around it.
    for screen, window in [((1280, 1024), (640, 480)), ((1600, 1200), (1280, 960))]:
        if screen != (1280, 1024):
            s.close()
            s.procs = []
        s.start_x(*screen)
        s.start_korval()
        shot, _ = s.wait_main_screen("main-%dx%d" % screen)
        s.compare(shot, reference, MAIN_REGIONS, "the F12 screenshot")
        check(s.geometry() == window, "on a %dx%d screen the window is %dx%d, expected %dx%d"
              % (screen + s.geometry() + window))
        # What the window shows is the same picture, every source pixel a whole block.
        grab = s.grab("window-%dx%d" % screen, s.window)
        picture = os.path.join(s.work, "grab-window-%dx%d-1to1.png" % screen)
        s.probe("unscale", grab, picture)
        s.compare(picture, reference, MAIN_REGIONS, "the window's pixels")
        check(not [n for n in os.listdir(s.run_dir) if not n.startswith("korval-")],
              "korval left files other than screenshots: %s" % os.listdir(s.run_dir))
        log("%dx%d screen: %dx%d window, main screen matches" % (screen + window))


case_quit = ending_case(lambda s, k: s.key("q"), "Q")
case_close_destroy = ending_case(lambda s, k: s.tool("xdotool", "windowclose", s.window), "the window destroyed")
case_close_wm_delete = ending_case(lambda s, k: send_wm_delete(s.env["DISPLAY"], s.window), "the close button")
case_sigterm = signal_case(signal.SIGTERM)
case_sigint = signal_case(signal.SIGINT)
case_sighup = signal_case(signal.SIGHUP)


def figures_file_case(make, action):
    """With KORVALDT.DAT something that never ends or never comes, korval still shows its
    screen, and closing it ends the program, with status 0 (a read that waited for the
    file would hold it for good). How long that took is reported, not judged: on a busy
    machine it is whatever the scheduler makes it."""
    def run(s):
        figures = os.path.join(s.run_dir, "KORVALDT.DAT")
        make(figures)
        s.start_x()
        k = s.start_korval()
        s.wait_main_screen()
        start = time.monotonic()
        action(s, k)
        status = s.wait_exit()
        took = time.monotonic() - start
        check(status == 0, "korval ended with status %s:\n%s" % (status, s.log_tail("korval")))
        check("cannot read" in s.log_tail("korval", 50), "no line said the figures file could not be read:\n"
              + s.log_tail("korval"))
        log("korval ended with status 0 in %.2f s" % took)
    return run


def make_fifo(path):
    os.mkfifo(path)


def link_dev_zero(path):
    os.symlink("/dev/zero", path)


case_fifo_close = figures_file_case(make_fifo, lambda s, k: send_wm_delete(s.env["DISPLAY"], s.window))
case_devzero_close = figures_file_case(link_dev_zero, lambda s, k: send_wm_delete(s.env["DISPLAY"], s.window))
case_fifo_sigterm = figures_file_case(make_fifo, lambda s, k: k.send_signal(signal.SIGTERM))
case_devzero_sigint = figures_file_case(link_dev_zero, lambda s, k: k.send_signal(signal.SIGINT))


def case_startup_sigterm(s):
    """SIGTERM while korval is still starting, over a FIFO, ends it."""
    make_fifo(os.path.join(s.run_dir, "KORVALDT.DAT"))
    s.start_x()
    for delay in (0.0, 0.05, 0.2):
        k = s.start([s.args.korval], "korval", cwd=s.run_dir)
        time.sleep(delay)
        start = time.monotonic()
        k.send_signal(signal.SIGTERM)
        try:
            status = k.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("korval was still running %d s after SIGTERM %.2f s into its start" % (DEADLINE, delay))
        took = time.monotonic() - start
        # Before its handlers are in place the signal ends it as it would any program.
        check(status in (0, -signal.SIGTERM), "korval ended with status %s" % status)
        log("SIGTERM %.2f s into the start: ended with status %s in %.2f s" % (delay, status, took))


def no_display_case(display, expected):
    """Without a display to open, korval says which one failed on one line, and only that."""
    def run(s):
        env = dict(s.env)
        for name in ("DISPLAY", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
        want = expected
        if display is not None:
            env["DISPLAY"] = ":%d" % free_display_number()
            want = expected % env["DISPLAY"]
        try:
            p = subprocess.run([s.args.korval], env=env, cwd=s.run_dir, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("korval was still trying to open %s %d s later" % (env.get("DISPLAY"), DEADLINE))
        out, err = p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
        check(p.returncode == 1, "korval ended with status %d, expected 1" % p.returncode)
        check(out == "", "korval printed on standard output: %r" % out)
        check(err == want + "\n", "korval said %r, expected %r" % (err, want + "\n"))
        log("status 1, said: " + want)
    return run


case_no_display = no_display_case(None, "korval: no display: neither WAYLAND_DISPLAY nor DISPLAY is set")
case_dead_display = no_display_case(True, "korval: cannot open the display %s (no X server answers there)")


def case_help(s):
    """H opens the help menu over the main screen; any key closes it and repairs the screen."""
    help_ref = s.sim("help", "--keys", "@1 H", "--seconds", "3")
    main_ref = s.sim("after-help", "--keys", "@1 H @2 x", "--seconds", "3")
    s.start_x()
    s.start_korval()
    s.wait_main_screen()
    s.key("h")
    shot, _ = s.wait_for_screen("help", shows_help)
    s.compare(shot, help_ref, [("help menu box", HELP_BOX, [])], "the help menu")
    s.key("x")
    shot, _ = s.wait_main_screen("after-help")
    s.compare(shot, main_ref, MAIN_REGIONS, "the screen after the help menu")
    check(s.korval.poll() is None, "korval ended after the help menu")
    log("help menu box matches; closed by x, main screen repaired")


def case_layout(s):
    """On a Cyrillic layout the keys at the H and Q positions still open help and quit."""
    s.start_x()
    s.tool("setxkbmap", "-display", s.env["DISPLAY"], "ru")
    _, out = s.tool("setxkbmap", "-display", s.env["DISPLAY"], "-query")
    check(re.search(r"layout:\s+ru\b", out), "the layout did not change: " + out)
    s.start_korval()
    s.wait_main_screen()
    # The characters of those keys on this layout: xdotool presses the keys that type them.
    s.key("Cyrillic_er")
    s.wait_for_screen("help", shows_help)
    # The window may be gone before the key's release is sent to it.
    s.tool("xdotool", "key", "--window", s.window, "Cyrillic_shorti", ok=False)
    status = s.wait_exit()
    check(status == 0, "korval ended with status %s:\n%s" % (status, s.log_tail("korval")))
    log("ru layout: the H key opened the help menu, the Q key quit")


def case_icon(s):
    """The window carries the program's Earth icon for the window manager to show."""
    s.start_x()
    s.start_korval()
    _, out = s.tool("xprop", "-id", s.window, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    check("=" in out, "the window has no _NET_WM_ICON: " + out.strip())
    values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
    check(values[:2] == [64, 64], "the icon is %sx%s, expected 64x64" % tuple(values[:2]))
    pixels = values[2:]
    check(len(pixels) == 64 * 64, "the icon has %d pixels for 64x64" % len(pixels))
    clear = sum(1 for p in pixels if p >> 24 == 0)
    opaque = sum(1 for p in pixels if p >> 24 == 0xFF)
    # The globe, with the space around it see-through: nothing half transparent.
    check(clear + opaque == len(pixels) and 0.3 < clear / len(pixels) < 0.5,
          "not the Earth on a clear ground: %d clear, %d opaque of %d" % (clear, opaque, len(pixels)))
    log("_NET_WM_ICON: 64x64, %d pixels clear around the globe" % clear)


def case_min_size(s):
    """Under a window manager the window cannot be made smaller than the picture."""
    s.start_x()
    s.start_window_manager()
    s.start_korval()
    s.wait_main_screen()
    # First a size the window manager grants, so the smaller one has a change to wait for.
    s.tool("xdotool", "windowsize", s.window, "800", "600")
    s.wait_geometry(lambda size: size == (800, 600), "asked for 800x600")
    s.tool("xdotool", "windowsize", s.window, "500", "400")
    w, h = s.wait_geometry(lambda size: size != (800, 600), "asked for 500x400")
    check(w >= 640 and h >= 480, "asked for 500x400, the window became %dx%d" % (w, h))
    log("asked for 500x400, the window became %dx%d" % (w, h))


def fullscreen_case(window_manager, at_start):
    """F11 and Alt+Enter switch to full screen and back, with the picture intact, with or
    without a window manager (a kiosk runs X with just the program), from a window or
    from --fullscreen."""
    screen = (1280, 1024)

    def run(s):
        reference = s.sim("main", "--seconds", "3")
        s.start_x(*screen)
        if window_manager:
            s.start_window_manager()
        s.start_korval(*(["--fullscreen"] if at_start else []))
        s.wait_main_screen()
        windowed = {"size": (640, 480), "at": None}

        def wait_placement(full, what):
            deadline = time.monotonic() + DEADLINE
            while True:
                at, size = s.placement()
                if full and (at, size) == ((0, 0), screen):
                    return at, size
                if not full and size == windowed["size"] and windowed["at"] in (None, at):
                    windowed["at"] = at
                    return at, size
                check(time.monotonic() < deadline, "%s: the window stayed %dx%d at %d,%d" % ((what,) + size + at))
                time.sleep(0.1)

        def picture_intact(label, window):
            # Until korval has drawn the window at its new size the X server shows it
            # black; any picture it shows must be the whole picture at the new scale.
            deadline = time.monotonic() + DEADLINE
            while True:
                grab = s.grab(label, window)
                if not s.all_black(grab):
                    break
                check(time.monotonic() < deadline, "%s: %s stayed black" % (label, grab))
                time.sleep(0.1)
            picture = grab[:-4] + "-1to1.png"
            _, out = s.probe("unscale", grab, picture)
            s.compare(picture, reference, MAIN_REGIONS, label + ": the screen's pixels")
            shot, _ = s.wait_main_screen(label)
            s.compare(shot, reference, MAIN_REGIONS, label + ": the F12 screenshot")
            return out.strip()

        def expect(full, label):
            at, size = wait_placement(full, label)
            how = picture_intact(label, "root" if full else s.window)
            log("%s: %dx%d at %d,%d, %s" % ((label,) + size + at + (how,)))

        full = at_start
        if full:
            expect(True, "--fullscreen")
        for key in ["F11", "alt+Return"]:
            for _ in range(2):
                full = not full
                s.key(key)
                expect(full, "%s to %s" % (key, "full screen" if full else "the window"))
        check(s.korval.poll() is None, "korval ended while switching")
    return run


case_fullscreen = fullscreen_case(True, False)
case_fullscreen_bare = fullscreen_case(False, False)
case_fullscreen_start = fullscreen_case(True, True)
case_fullscreen_start_bare = fullscreen_case(False, True)


class ScreenSaverInfo(ctypes.Structure):
    _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]


class ScreenSaver:
    """The X server's own screen saver, set and read as `xset s` and the MIT-SCREEN-SAVER
    extension do."""
    ON = 1

    def __init__(self, display):
        try:
            self.x11 = ctypes.CDLL("libX11.so.6")
            self.xss = ctypes.CDLL("libXss.so.1")
        except OSError as e:
            raise Failure("cannot load Xlib or libXss (scripts/install-deps.sh installs them): %s" % e)
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XSetScreenSaver.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]
        self.x11.XResetScreenSaver.argtypes = [ctypes.c_void_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ScreenSaverInfo)]
        self.d = self.x11.XOpenDisplay(display.encode())
        check(self.d, "cannot open display " + display)
        self.info = ScreenSaverInfo()

    def restart(self, seconds):
        """`xset s SECONDS` (no cycling, the server's default blanking), counted from now:
        keys sent to a window are no user activity to the server, so the idle time is
        reset as a key on the keyboard would."""
        self.x11.XSetScreenSaver(self.d, seconds, 0, 2, 2)
        self.x11.XResetScreenSaver(self.d)
        self.x11.XFlush(self.d)

    def state(self):
        check(self.xss.XScreenSaverQueryInfo(self.d, self.x11.XDefaultRootWindow(self.d), ctypes.byref(self.info)),
              "the X server has no screen saver extension")
        return self.info.state, self.info.idle / 1000

    def close(self):
        self.x11.XCloseDisplay(self.d)


SAVER_TIMEOUT = 4


def screensaver_case(args, steps):
    """The screen saver comes on after SAVER_TIMEOUT idle seconds, or is held off, as the
    option and full screen say: steps are (keys to press, whether it comes on)."""
    def run(s):
        s.start_x()
        s.start_korval(*args)
        s.wait_main_screen()
        saver = ScreenSaver(s.env["DISPLAY"])
        full = "--fullscreen" in args
        try:
            for keys, comes_on in steps:
                for k in keys:
                    s.key(k)
                    # korval holds the screen saver off or lets it come on as it switches.
                    full = not full
                    want = (1280, 1024) if full else (640, 480)
                    s.wait_geometry(lambda size, want=want: size == want, "after " + k)
                saver.restart(SAVER_TIMEOUT)
                # Timed by the server's own idle count, which is what switches the saver on.
                deadline = time.monotonic() + DEADLINE
                state, idle = saver.state()
                while (state != ScreenSaver.ON and (comes_on or idle < SAVER_TIMEOUT + 2)
                       and time.monotonic() < deadline):
                    time.sleep(0.25)
                    state, idle = saver.state()
                what = "korval %s, keys %s" % (" ".join(args) or "(no option)", " ".join(keys) or "none")
                check((state == ScreenSaver.ON) == comes_on, "%s: after %.1f s idle the screen saver is %s"
                      % (what, idle, "on" if state == ScreenSaver.ON else "still off"))
                log("%s: screen saver %s after %.1f s idle" % (what, "on" if comes_on else "off", idle))
        finally:
            saver.close()
        check(s.korval.poll() is None, "korval ended")
    return run


case_screensaver_window = screensaver_case([], [([], True)])
case_screensaver_f11 = screensaver_case([], [(["F11"], False), (["F11"], True)])
case_screensaver_fullscreen = screensaver_case(["--fullscreen"], [([], False)])
case_screensaver_block = screensaver_case(["--screensaver=block"], [([], False)])
case_screensaver_allow = screensaver_case(["--fullscreen", "--screensaver=allow"], [([], True)])


IDLE_SECONDS = 10


def case_idle(s):
    """Left alone on the main screen, korval keeps the tick pace; its CPU time is reported."""
    s.start_x()
    k = s.start_korval()
    # The first picture may come before the first tick has written the debt.
    shows_debt = lambda rows: is_main_screen(rows) and DEBT_FIGURE.search(rows[5]) is not None
    _, rows0 = s.wait_for_screen("idle-t0", shows_debt)
    shot0 = s.last_shot_saved
    cpu0, t0 = cpu_seconds(k.pid), time.monotonic()
    time.sleep(max(0.0, t0 + IDLE_SECONDS - time.monotonic()))
    cpu1, t1 = cpu_seconds(k.pid), time.monotonic()
    _, rows1 = s.wait_for_screen("idle-t1", shows_debt)
    shot1 = s.last_shot_saved
    # A rebuild of the main screen (the homes screen after two screenfuls of cars)
    # would set the debt from the calendar again instead of counting ticks.
    check(is_main_screen(rows0) and is_main_screen(rows1), "the main screen was not showing at both ends")
    # The ticks are counted between the two pictures, so they are timed by when korval
    # saved them, however late this script saw them; the CPU time by the readings.
    shots = shot1 - shot0
    ticks = float(debt_of(rows1) - debt_of(rows0)) / TICK_INCREMENT
    expected = shots / TICK_SECONDS
    wall = t1 - t0
    cpu = cpu1 - cpu0
    log("ticks: %.1f seen over %.2f s, %.1f expected (%.1f %%)" % (ticks, shots, expected, 100 * ticks / expected))
    log("cars: %s" % rows1[20].strip())
    log("korval CPU: %.2f s over %.2f s of wall time = %.2f %% of one core" % (cpu, wall, 100 * cpu / wall))
    check(ticks >= 0.9 * expected, "korval fell behind: %.1f ticks in %.2f s, expected %.1f" % (ticks, shots, expected))


CASES = {
    "startup": case_startup,
    "quit": case_quit,
    "close_destroy": case_close_destroy,
    "close_wm_delete": case_close_wm_delete,
    "sigterm": case_sigterm,
    "sighup": case_sighup,
    "sigint": case_sigint,
    "help": case_help,
    "layout": case_layout,
    "screenshot_folder": case_screenshot_folder,
    "screenshot_failure": case_screenshot_failure,
    "save_refused": case_save_refused,
    "icon": case_icon,
    "min_size": case_min_size,
    "fullscreen": case_fullscreen,
    "fullscreen_bare": case_fullscreen_bare,
    "fullscreen_start": case_fullscreen_start,
    "fullscreen_start_bare": case_fullscreen_start_bare,
    "screensaver_window": case_screensaver_window,
    "screensaver_f11": case_screensaver_f11,
    "screensaver_fullscreen": case_screensaver_fullscreen,
    "screensaver_block": case_screensaver_block,
    "screensaver_allow": case_screensaver_allow,
    "idle": case_idle,
    "fifo_close": case_fifo_close,
    "devzero_close": case_devzero_close,
    "fifo_sigterm": case_fifo_sigterm,
    "devzero_sigint": case_devzero_sigint,
    "startup_sigterm": case_startup_sigterm,
    "no_display": case_no_display,
    "dead_display": case_dead_display,
    "lost_display": case_lost_display,
    "frozen_display": case_frozen_display,
    "silent_display": case_silent_display,
    "test_clock_refused": case_test_clock_refused,
    "autostart_command": case_autostart_command,
}


def main():
    return run_case(CASES, Session, __doc__)


if __name__ == "__main__":
    sys.exit(main())
