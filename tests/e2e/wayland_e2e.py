#!/usr/bin/env python3
"""End-to-end tests of korval's Wayland window, under a weston of each case's own.

weston runs with its X11 back end and the pixman renderer inside an Xvfb of the case's
own, so xdotool's keys reach korval through weston as a keyboard's would, and a grab of
the X server is what weston shows: korval's window, composited. korval runs as a native
Wayland client (WAYLAND_DISPLAY set, DISPLAY unset). Its pictures are compared pixel for
pixel with korval-sim's, as the X11 cases do.

    wayland_e2e.py CASE --korval K --sim S --probe P --work DIR

Exit status: 0 passed, 1 failed, 77 skipped (weston cannot be started here).
"""
import os
import select
import signal
import subprocess
import sys
import time

# The harness is imported from beside this script, and leaves no compiled copy in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (DEADLINE, HELP_BOX, MAIN_REGIONS, TEST_CLOCK, TICK_INCREMENT,  # noqa: E402
                     TICK_SECONDS, WHOLE_SCREEN, Failure, WaylandSession, case_autostart_command,
                     case_frozen_display, case_lost_display, case_save_refused, case_screenshot_failure, case_screenshot_folder,
                     case_silent_display, case_test_clock_refused, check, cpu_seconds, debt_of, is_main_screen, log,
                     run_case, shows_debt, shows_help, signal_case)

# ---------------------------------------------------------------------------- cases

def case_startup(s):
    """On the test clock the window shows the whole screen pixel for pixel as korval-sim
    draws the same moment, and F12 saves exactly that picture."""
    s.env["KORVAL_TEST_CLOCK"] = TEST_CLOCK
    s.start_weston()
    s.start_korval()
    _, reference = s.wait_same_moment("main", s.grab_shown)
    log("the window shows korval-sim's %s pixel for pixel" % os.path.basename(reference))
    shot, rows = s.wait_for_screen("main-f12", shows_debt)
    reference = s.sim_same_moment("main-f12", rows)
    s.compare(shot, reference, WHOLE_SCREEN, "the F12 screenshot")
    log("the F12 screenshot is korval-sim's %s pixel for pixel" % os.path.basename(reference))


def case_keys(s):
    """H opens the help menu, Esc closes it and repairs the screen, Q ends with status 0."""
    help_ref = s.sim("help", "--keys", "@1 H", "--seconds", "3")
    main_ref = s.sim("after-help", "--keys", "@1 H @2 {Esc}", "--seconds", "3")
    s.start_weston()
    s.start_korval()
    s.wait_for_shown("main", is_main_screen)
    s.key("h")
    shown, _ = s.wait_for_shown("help", shows_help)
    s.compare(shown, help_ref, [("help menu box", HELP_BOX, [])], "the help menu")
    s.key("Escape")
    shown, _ = s.wait_for_shown("after-help", is_main_screen)
    s.compare(shown, main_ref, MAIN_REGIONS, "the screen after the help menu")
    s.key("q")
    status = s.wait_exit()
    check(status == 0 and s.err == "", "Q: korval ended with status %s, said %r" % (status, s.err))
    log("help menu shown and closed by Esc; Q ended korval with status 0")


def case_layout(s):
    """On a Cyrillic layout the keys at the H and Q positions still open help and quit."""
    s.start_weston(layout="ru")
    s.start_korval()
    s.wait_for_shown("main", is_main_screen)
    s.key("Cyrillic_er")
    s.wait_for_shown("help", shows_help)
    s.key("Cyrillic_shorti")
    status = s.wait_exit()
    check(status == 0, "korval ended with status %s: %s" % (status, s.err))
    log("ru layout: the H key opened the help menu, the Q key quit")


def case_key_repeat(s):
    """A key held down repeats, at the compositor's rate, as Wayland leaves repeating to
    the program: in the update dialog's entry one press of 1 types a single 1."""
    s.start_weston()
    s.start_korval()
    s.wait_for_shown("main", is_main_screen)
    s.key("u")
    s.wait_for_shown("update dialog", lambda rows: "Enter National Debt" in rows[21])
    s.tool("xdotool", "keydown", "1")
    try:
        _, rows = s.wait_for_shown("repeated ones", lambda rows: "? 111" in rows[22])
    finally:
        s.tool("xdotool", "keyup", "1")
    log("held down, 1 repeated: %s" % rows[22].strip())
    s.korval.send_signal(signal.SIGTERM)
    status = s.wait_exit()
    check(status == 0, "SIGTERM: korval ended with status %s: %s" % (status, s.err))


def case_fullscreen(s):
    """F11 and Alt+Enter switch to full screen and back; in full screen the picture is at
    the largest whole scale, centred, every source pixel a whole block."""
    reference = s.sim("main", "--seconds", "3")
    s.start_weston(1280, 1024)
    s.start_korval()
    s.wait_mapped()
    # As a window it is 640 x 480 somewhere on the 1280 x 1024 screen: no full-screen picture.
    shot, _ = s.wait_main_screen("window")
    s.compare(shot, reference, MAIN_REGIONS, "the F12 screenshot in the window")
    for key in ["F11", "alt+Return"]:
        s.key(key)
        shown, _ = s.wait_for_shown("%s-full" % key, is_main_screen)
        s.compare(shown, reference, MAIN_REGIONS, "%s to full screen: the screen's pixels" % key)
        s.key(key)
        deadline = time.monotonic() + DEADLINE
        while s.grab_picture("%s-back" % key) is not None:
            check(time.monotonic() < deadline, "%s again: the picture still fills the screen" % key)
            time.sleep(0.2)
        shot, _ = s.wait_main_screen("%s-window" % key)
        s.compare(shot, reference, MAIN_REGIONS, "%s back to the window: the F12 screenshot" % key)
        log("%s: to full screen at scale 2, centred, and back to the window" % key)
    check(s.korval.poll() is None, "korval ended while switching")


def case_fullscreen_start(s):
    """--fullscreen starts in full screen."""
    reference = s.sim("main", "--seconds", "3")
    s.start_weston(1280, 1024)
    s.start_korval("--fullscreen")
    shown, _ = s.wait_for_shown("full", is_main_screen)
    s.compare(shown, reference, MAIN_REGIONS, "--fullscreen: the screen's pixels")
    log("--fullscreen: the picture fills the screen at scale 2")
    s.korval.send_signal(signal.SIGTERM)
    status = s.wait_exit()
    check(status == 0 and s.err == "", "SIGTERM: korval ended with status %s, said %r" % (status, s.err))


def case_decorations(s):
    """With libdecor's plugin installed the window gets a title bar from it (weston draws
    none), which full screen takes away and gives back; maximized from it, the picture
    is centred at the largest whole scale below it, and the window goes back to its own
    size after; it cannot be made smaller than the picture, and its close button ends
    korval with status 0; korval says nothing about any of it."""
    reference = s.sim("main", "--seconds", "3")
    s.start_weston(1280, 1024)
    s.start_korval()
    # The picture is 640 x 480; the title bar stands above it.
    x, y, w, h = s.window_box(lambda b: b[2] == 640 and b[3] >= 480 + 20, "decorated")
    log("decorated window: %dx%d at %d,%d for the 640x480 picture" % (w, h, x, y))
    s.key("F11")
    shown, _ = s.wait_for_shown("full", is_main_screen)
    s.compare(shown, reference, MAIN_REGIONS, "full screen: the screen's pixels")
    s.key("F11")
    s.window_box(lambda b: b[2:] == (w, h), "F11 twice")
    log("F11 twice: back to %dx%d with the title bar" % (w, h))
    # A double click on the title bar maximizes the window: a new size, below the title
    # bar, where the picture must be at the largest whole scale and centred.
    s.tool("xdotool", "mousemove", str(x + w // 2), str(y + (h - 480) // 2), "click", "--repeat", "2",
           "--delay", "80", "1")
    s.tool("xdotool", "mousemove", "1279", "1023")
    deadline = time.monotonic() + DEADLINE
    while True:
        grab = s.grab("maximized")
        content = grab[:-4] + "-content.png"
        title_bar = s.first_black_row(grab)
        s.tool("convert", grab, "-crop", "1280x%d+0+%d" % (1024 - title_bar, title_bar), "+repage", content)
        picture = content[:-4] + "-1to1.png"
        rc, out = s.probe("unscale", content, picture, ok=False, retry=True)
        if rc == 0 and is_main_screen(s.text(picture)):
            break
        check(time.monotonic() < deadline, "maximized: the window below its title bar is not the picture at a "
              "whole scale, centred: %s" % out.strip())
        time.sleep(0.2)
    s.compare(picture, reference, MAIN_REGIONS, "maximized: the window's pixels")
    log("maximized: %s" % out.strip())
    s.tool("xdotool", "mousemove", "400", str(title_bar // 2), "click", "--repeat", "2", "--delay", "80", "1")
    # The size it had as a window, not the maximized one.
    s.window_box(lambda b: b[2:] == (w, h), "double click again")
    log("double click again: back to %dx%d" % (w, h))
    resize_to_minimum(s, "the decorated window")
    # The close button, the title bar's last, asks korval to close, as Q does.
    x, y, w, h = s.window_box(lambda b: b[2:] == (w, h), "before the close button")
    s.tool("xdotool", "mousemove", str(x + w - 16), str(y + (h - 480) // 2), "click", "1")
    status = s.wait_exit()
    check(status == 0 and s.err == "", "the close button: korval ended with status %s, said %r" % (status, s.err))
    log("the close button ended korval with status 0")


def resize_to_minimum(s, what):
    """The window changes when dragged larger, but dragged far smaller it stops at its
    minimum, the size it opened with, and shows just what it showed then. (Without a
    title bar the window's edges are the picture's black: its picture, centred in the
    window, shows the change of size.)"""
    box = s.window_box(lambda b: b[2] >= 600 and b[3] >= 450, what)
    s.drag_resize(box, 160, 120)
    grown = s.window_box(lambda b: b != box, what + " dragged larger")
    s.drag_resize(grown, -500, -400)
    shrunk = s.window_box(lambda b: b != grown, what + " dragged smaller")
    check(shrunk == box, "%s: dragged 500 x 400 smaller it shows %dx%d at %d,%d, not the %dx%d at %d,%d it "
          "opened with" % ((what,) + shrunk[2:] + shrunk[:2] + box[2:] + box[:2]))
    log("%s: %dx%d at %d,%d, dragged larger %dx%d at %d,%d, dragged smaller back to it"
        % ((what,) + box[2:] + box[:2] + grown[2:] + grown[:2]))


def case_min_size(s):
    """The window cannot be made smaller than the picture."""
    s.start_weston(1280, 1024)
    s.start_korval()
    resize_to_minimum(s, "the window")
    check(s.korval.poll() is None, "korval ended while being resized")


def case_hidpi(s):
    """On an output of scale 2 the window draws in its real pixels: the 640 x 480 window
    is 1280 x 960 of them, every source pixel a sharp 2 x 2 block."""
    reference = s.sim("main", "--seconds", "3")
    s.start_weston(scale=2)
    s.start_korval()
    shown, _ = s.wait_for_shown("main", is_main_screen)
    s.compare(shown, reference, MAIN_REGIONS, "the window's pixels at scale 2")
    log("scale 2: the picture in 2 x 2 blocks, matching korval-sim's")


def case_headless(s):
    """Under weston's headless back end (no seat, no keyboard) the window still opens and
    shows its picture; SIGTERM ends it with status 0."""
    s.start_weston(headless=True)
    s.env["KORVAL_TRACE_STARTUP"] = "1"
    k = s.start_korval()
    said = b""
    deadline = time.monotonic() + DEADLINE
    while b"first picture presented" not in said:
        check(time.monotonic() < deadline, "no picture presented within 20 s; korval said %r" % said)
        ready, _, _ = select.select([k.stderr], [], [], 0.2)
        if ready:
            chunk = os.read(k.stderr.fileno(), 4096)
            if not chunk:
                raise Failure("korval ended with status %s under headless weston, saying %r" % (k.wait(), said))
            said += chunk
    k.send_signal(signal.SIGTERM)
    status = s.wait_exit()
    check(status == 0, "SIGTERM: korval ended with status %s: %s" % (status, s.err))
    check(s.err == "", "korval said %r after its first picture" % s.err)
    log("headless weston: the first picture was presented; SIGTERM ended korval with status 0")


def bare(case):
    """case on a kiosk's machine, where libdecor has no plugin: no decorations."""
    def run(s):
        s.decorations = False
        case(s)
    return run


case_fullscreen_bare = bare(case_fullscreen)
case_fullscreen_start_bare = bare(case_fullscreen_start)
case_min_size_bare = bare(case_min_size)
case_sigterm = signal_case(signal.SIGTERM)
case_sigint = signal_case(signal.SIGINT)
case_sighup = signal_case(signal.SIGHUP)


def case_no_display(s):
    """A Wayland display nobody answers: one line, status 1, no crash."""
    env = dict(s.env)
    env.pop("DISPLAY", None)
    runtime = os.path.join(s.work, "runtime")
    os.makedirs(runtime, mode=0o700)
    env["XDG_RUNTIME_DIR"] = runtime
    env["WAYLAND_DISPLAY"] = "wayland-none"
    cannot_open = "korval: cannot open the Wayland display wayland-none\n"
    # Asked for X with only a Wayland display, SDL would take the Wayland display itself.
    no_x = "korval: no X display: DISPLAY is not set (--display=wayland opens the Wayland display)\n"
    for extra, want in (([], cannot_open), (["--display=wayland"], cannot_open), (["--display=x11"], no_x)):
        argv = [s.args.korval] + extra
        p = subprocess.run(argv, env=env, cwd=s.run_dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=DEADLINE)
        err = p.stderr.decode("utf-8", "replace")
        check(p.returncode == 1, "%s ended with status %d, expected 1" % (" ".join(argv), p.returncode))
        check(err == want, "%s said %r, expected %r" % (" ".join(argv), err, want))
        log("%s: status 1, said: %s" % (" ".join(extra) or "(no option)", want.strip()))


def proc_status(pid):
    with open("/proc/%d/status" % pid) as f:
        return dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)


def case_idle(s):
    """Left alone on the main screen, korval keeps the tick pace; its wake-ups, CPU time,
    threads and memory are reported."""
    s.start_weston()
    k = s.start_korval()
    s.wait_for_shown("idle-start", is_main_screen)
    # The first picture may come before the first tick has written the debt; the ticks
    # are timed by when korval saved the two pictures, however late this script saw them.
    _, rows0 = s.wait_for_screen("idle-t0", shows_debt)
    shot0 = s.last_shot_saved

    def switches():
        return sum(task_switches(k.pid, t) for t in os.listdir("/proc/%d/task" % k.pid))

    w0, cpu0, t0 = switches(), cpu_seconds(k.pid), time.monotonic()
    time.sleep(max(0.0, t0 + 20 - time.monotonic()))
    w1, cpu1, t1 = switches(), cpu_seconds(k.pid), time.monotonic()
    status = proc_status(k.pid)
    _, rows1 = s.wait_for_screen("idle-t20", shows_debt)
    shot1 = s.last_shot_saved
    check(is_main_screen(rows0) and is_main_screen(rows1), "the main screen was not showing at both ends")
    ticks = float(debt_of(rows1) - debt_of(rows0)) / TICK_INCREMENT
    expected = (shot1 - shot0) / TICK_SECONDS
    wall = t1 - t0
    log("ticks: %.1f seen, %.1f expected" % (ticks, expected))
    log("korval on weston: %.1f wake-ups a second, %.2f %% of one core, %s threads, %s resident"
        % ((w1 - w0) / wall, 100 * (cpu1 - cpu0) / wall, status["Threads"].strip(), status["VmRSS"].strip()))
    check(ticks >= 0.9 * expected, "korval fell behind: %.1f ticks, expected %.1f" % (ticks, expected))


def task_switches(pid, task):
    """A thread's context switches so far: each sleep that ends is one."""
    with open("/proc/%d/task/%s/status" % (pid, task)) as f:
        fields = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
    return int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])


CASES = {
    "startup": case_startup,
    "keys": case_keys,
    "layout": case_layout,
    "key_repeat": case_key_repeat,
    "fullscreen": case_fullscreen,
    "fullscreen_start": case_fullscreen_start,
    "fullscreen_bare": case_fullscreen_bare,
    "fullscreen_start_bare": case_fullscreen_start_bare,
    "min_size_bare": case_min_size_bare,
    "hidpi": case_hidpi,
    "min_size": case_min_size,
    "decorations": case_decorations,
    "headless": case_headless,
    "sigterm": case_sigterm,
    "sigint": case_sigint,
    "sighup": case_sighup,
    "lost_display": case_lost_display,
    "screenshot_folder": case_screenshot_folder,
    "screenshot_failure": case_screenshot_failure,
    "save_refused": case_save_refused,
    "no_display": case_no_display,
    "idle": case_idle,
    "frozen_display": case_frozen_display,
    "silent_display": case_silent_display,
    "test_clock_refused": case_test_clock_refused,
    "autostart_command": case_autostart_command,
}


def main():
    return run_case(CASES, lambda args, case: WaylandSession(args, "wayland-" + case), __doc__)


if __name__ == "__main__":
    sys.exit(main())
