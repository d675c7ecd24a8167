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

import glob
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import korval_e2e as x11  # noqa: E402  (the shared session, probes and regions)
from korval_e2e import HELP_BOX, MAIN_REGIONS, Failure, Skip, check, is_main_screen, log, shows_help  # noqa: E402

SOCKET = "wayland-0"

WESTON_INI = """\
[core]
idle-time=0
[shell]
panel-position=none
background-color=0xff000000
locking=false
"""


class WaylandSession(x11.Session):
    """An Xvfb, a weston inside it, and korval on weston's display."""

    def start_weston(self, width=640, height=480, layout=None, scale=1, headless=False):
        """weston with an output of width x height (in its logical pixels, scale times
        as many real ones), in an Xvfb of that real size, or headless without one."""
        if shutil.which("weston") is None:
            raise Skip("weston is not installed (scripts/install-deps.sh --all installs it)")
        if not headless:
            self.start_x(width * scale, height * scale)
        if layout is not None:
            # weston's X11 back end takes the X server's keyboard layout.
            self.tool("setxkbmap", "-display", self.env["DISPLAY"], layout)
        # A fresh one each time: a weston that was killed leaves its socket behind, which
        # the wait below would take for the new weston's.
        runtime = os.path.join(self.work, "runtime")
        shutil.rmtree(runtime, ignore_errors=True)
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        ini = os.path.join(self.work, "weston.ini")
        with open(ini, "w") as f:
            f.write(WESTON_INI)
        backend = "headless-backend.so" if headless else "x11-backend.so"
        self.weston = self.start(["weston", "--backend=" + backend, "--use-pixman", "--width=%d" % width,
                                  "--height=%d" % height, "--scale=%d" % scale, "--config=" + ini,
                                  "--socket=" + SOCKET], "weston")
        socket = os.path.join(runtime, SOCKET)
        deadline = time.monotonic() + x11.DEADLINE
        while not os.path.exists(socket):
            if self.weston.poll() is not None:
                raise Skip("weston could not be started: it said:\n" + self.log_tail("weston"))
            check(time.monotonic() < deadline, "weston made no socket within 20 s:\n" + self.log_tail("weston"))
            time.sleep(0.05)
        if headless:
            log("weston headless, %dx%d" % (width, height))
            return self.weston
        self.sync_pointer(width * scale, height * scale, scale)
        log("weston %dx%d at scale %d on X server %s" % (width, height, scale, self.env["DISPLAY"]))
        return self.weston

    def sync_pointer(self, width, height, scale):
        """Puts weston's pointer where the X server's is, in the middle of the screen.

        weston's X11 back end moves its pointer by how far the X pointer moved, from where
        weston put its own at the start, and that is not always where the X pointer was
        (the X pointer starts in the middle; weston's, depending on how its start-up went,
        there or in the top left corner). A click sent to a point then lands elsewhere:
        a title bar's click on the black background. Both pointers stop at the screen's
        edges, so a jump to one corner and then to the opposite one brings weston's to
        the X pointer's; the first jump only tells weston where the X pointer is. Weston
        draws its pointer over the empty screen: repeated until it shows there."""
        cx, cy = width // 2, height // 2
        deadline = time.monotonic() + x11.DEADLINE
        while True:
            for x, y in ((width - 1, height - 1), (0, 0), (width - 1, height - 1), (cx, cy)):
                self.tool("xdotool", "mousemove", str(x), str(y))
            x, y, w, h = self.shown_box("pointer")
            # The arrow's tip is its hot spot, at the top left of its picture.
            if abs(x - cx) <= 8 * scale and abs(y - cy) <= 8 * scale and w < 64 * scale and h < 64 * scale:
                return
            check(time.monotonic() < deadline, "weston's pointer is not where the X pointer is: weston shows "
                  "%dx%d at %d,%d, the X pointer is at %d,%d" % (w, h, x, y, cx, cy))
            time.sleep(0.1)

    # weston draws no decorations, so korval has libdecor draw them where its plugin is
    # installed. Most cases look at the picture alone, with a plugin folder that is empty.
    decorations = False

    def korval_env(self):
        env = dict(self.env)
        env.pop("DISPLAY", None)
        env["WAYLAND_DISPLAY"] = SOCKET
        if not self.decorations:
            empty = os.path.join(self.work, "no-decoration-plugins")
            os.makedirs(empty, exist_ok=True)
            env["LIBDECOR_PLUGIN_DIR"] = empty
        return env

    def start_korval(self, *extra):
        out = open(os.path.join(self.work, "korval.log"), "wb")
        env = self.korval_env()
        err = subprocess.PIPE
        if self.trace:
            # The title is korval's to tell the compositor, which weston shows nowhere:
            # read from the requests korval sends it, as libwayland writes them down.
            env["WAYLAND_DEBUG"] = "client"
            err = open(self.trace, "wb")
        self.korval = subprocess.Popen([self.args.korval] + list(extra), stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=err, env=env, cwd=self.run_dir, preexec_fn=x11.die_with_parent)
        out.close()
        if self.trace:
            err.close()
        self.procs.append(self.korval)
        return self.korval

    # The protocol trace korval writes, for a case that reads its title.
    trace = None
    LOST_DISPLAY_REASON = "the compositor closed the connection"

    def start_display(self):
        return self.start_weston(), SOCKET

    def wait_ready(self):
        self.wait_for_shown("ready", is_main_screen)

    def watch_title(self):
        self.trace = os.path.join(self.work, "korval-protocol.log")

    def title(self):
        with open(self.trace, "rb") as f:
            # libwayland 1.21 writes an object as xdg_toplevel@14, 1.23 (Debian 13) as
            # xdg_toplevel#14.
            titles = re.findall(rb'xdg_toplevel[@#]\d+\.set_title\("((?:[^"\\]|\\.)*)"\)', f.read())
        check(titles, "korval gave its window no title")
        return titles[-1].decode("utf-8", "replace")

    def key(self, *keys):
        self.tool("xdotool", "key", *keys)

    def grab_picture(self, label):
        """What weston shows, as the 640 x 480 picture at 1:1 (the window fills the screen
        or sits at its corner on a screen its own size); None when it is not that."""
        grab = self.grab(label)
        picture = grab[:-4] + "-1to1.png"
        rc, _ = self.probe("unscale", grab, picture, ok=False, retry=True)
        return picture if rc == 0 else None

    def shown_box(self, label):
        """Where weston's screen is not black: the window (and the pointer), as x, y, w, h."""
        grab = self.grab(label)
        _, out = self.tool("convert", grab, "-trim", "-format", "%X %Y %w %h", "info:")
        # An all-black grab trims to 1 x 1, with a warning before it.
        x, y, w, h = (int(v) for v in out.split()[-4:])
        return x, y, w, h

    def first_black_row(self, png, rows=100):
        """The first of the top rows whose first pixel is black: below a title bar."""
        _, out = self.tool("convert", png, "-crop", "1x%d+0+0" % rows, "+repage", "txt:-")
        for line in out.splitlines():
            m = re.match(r"0,(\d+): \(0,0,0\)", line)
            if m:
                return int(m.group(1))
        raise Failure("no black row in the top %d rows of %s" % (rows, png))

    def shown_size(self, label):
        return self.shown_box(label)[2:]

    corner = 0

    def window_box(self, accept, what):
        """Where the window shows on weston's 1280 x 1024 screen: what is not black there
        (a window without a title bar: its picture), with the pointer kept in the bottom
        right corner (and that corner left out), as x, y, w, h once accept(box) holds."""
        deadline = time.monotonic() + x11.DEADLINE
        while True:
            # A move each time, so weston has a motion to put its pointer there by.
            self.corner ^= 1
            self.tool("xdotool", "mousemove", str(1240 + self.corner), str(990 + self.corner))
            grab = self.grab("window")
            # Only a grab with the pointer in the corner: one where weston has not drawn
            # it there yet may show it where it was, beside the window.
            _, top = self.tool("convert", grab, "-crop", "64x48+1216+976", "-format", "%[max]", "info:")
            _, out = self.tool("convert", grab, "-fill", "black", "-draw", "rectangle 1216,976 1279,1023", "-trim",
                               "-format", "%X %Y %w %h", "info:")
            x, y, w, h = (int(v) for v in out.split()[-4:])
            if top.strip() != "0" and accept((x, y, w, h)):
                return x, y, w, h
            check(time.monotonic() < deadline, "%s: the window stayed %dx%d at %d,%d" % (what, w, h, x, y))
            time.sleep(0.1)

    def drag_resize(self, box, dx, dy):
        """Resizes the window at box by weston's own binding, Super and the right button
        dragged from near its bottom right corner by dx, dy."""
        x, y, w, h = box
        sx, sy = x + w - 8, y + h - 8
        # Each step its own xdotool call, and the drag in eight moves: weston 14 (Debian 13)
        # misses a resize whose press, one jump and release come in one burst, as the
        # grab its binding starts takes only the motions that come after it.
        self.tool("xdotool", "mousemove", str(sx), str(sy))
        self.tool("xdotool", "keydown", "super")
        self.tool("xdotool", "mousedown", "3")
        for i in range(1, 9):
            self.tool("xdotool", "mousemove", str(sx + dx * i // 8), str(sy + dy * i // 8))
        self.tool("xdotool", "mouseup", "3")
        self.tool("xdotool", "keyup", "super")

    def wait_mapped(self, accept=lambda w, h: w >= 320 and h >= 240, timeout=x11.DEADLINE):
        """Until weston shows the window somewhere on its black screen (and so has given it
        the keyboard): by default a grab with more than the pointer in it."""
        deadline = time.monotonic() + timeout
        while True:
            check(self.korval.poll() is None, "korval ended with status %s:\n%s"
                  % (self.korval.returncode, self.stderr_text()))
            w, h = self.shown_size("mapped")
            if accept(w, h):
                return w, h
            check(time.monotonic() < deadline, "weston showed no such window within %d s (%dx%d)" % (timeout, w, h))
            time.sleep(0.1)

    def wait_for_shown(self, label, accept, timeout=x11.DEADLINE):
        """Grabs what weston shows until its text rows satisfy accept(rows)."""
        deadline = time.monotonic() + timeout
        rows = []
        while True:
            check(self.korval.poll() is None, "korval ended with status %s:\n%s"
                  % (self.korval.returncode, self.stderr_text()))
            picture = self.grab_picture(label)
            if picture is not None:
                rows = self.text(picture)
                if accept(rows):
                    return picture, rows
            check(time.monotonic() < deadline, "the %s never showed; the last grab reads:\n%s" % (label, "\n".join(rows)))
            time.sleep(0.2)

    def stderr_text(self):
        if self.korval.poll() is None or self.korval.stderr is None:
            return ""
        return self.korval.stderr.read().decode("utf-8", "replace")

    def wait_exit(self, timeout=x11.DEADLINE):
        status = super().wait_exit(timeout)
        self.err = self.stderr_text()
        return status

    def said(self):
        return self.err


# ---------------------------------------------------------------------------- cases

def case_startup(s):
    """The window shows the main screen pixel for pixel as korval-sim draws it, and F12
    saves exactly that picture."""
    reference = s.sim("main", "--seconds", "3")
    s.start_weston()
    s.start_korval()
    shown, _ = s.wait_for_shown("main", is_main_screen)
    s.compare(shown, reference, MAIN_REGIONS, "the window's pixels")
    shot, _ = s.wait_main_screen("main-f12")
    s.compare(shot, reference, MAIN_REGIONS, "the F12 screenshot")
    log("the window and its F12 screenshot match korval-sim's main screen")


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
        deadline = time.monotonic() + x11.DEADLINE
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


def case_decorations(s):
    """With libdecor's plugin installed the window gets a title bar from it (weston draws
    none), which full screen takes away and gives back; maximized from it, the picture
    is centred at the largest whole scale below it, and the window goes back to its own
    size after; it cannot be made smaller than the picture, and its close button ends
    korval with status 0; korval says nothing about any of it."""
    check(glob.glob("/usr/lib/*/libdecor/plugins-1/*.so"),
          "libdecor's plugin is not installed (scripts/install-deps.sh --all installs it)")
    reference = s.sim("main", "--seconds", "3")
    s.decorations = True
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
    deadline = time.monotonic() + x11.DEADLINE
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
    deadline = time.monotonic() + x11.DEADLINE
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


def ending_case(action):
    def run(s):
        s.start_weston()
        k = s.start_korval()
        s.wait_for_shown("main", is_main_screen)
        action(s, k)
        status = s.wait_exit()
        check(status == 0, "korval ended with status %s: %s" % (status, s.err))
        check(s.err == "", "korval said %r" % s.err)
        log("korval ended with status 0, saying nothing")
    return run


case_sigterm = ending_case(lambda s, k: k.send_signal(signal.SIGTERM))
case_sigint = ending_case(lambda s, k: k.send_signal(signal.SIGINT))
case_sighup = ending_case(lambda s, k: k.send_signal(signal.SIGHUP))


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
                           stderr=subprocess.PIPE, timeout=x11.DEADLINE)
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
    shows_debt = lambda rows: is_main_screen(rows) and x11.DEBT_FIGURE.search(rows[5]) is not None
    _, rows0 = s.wait_for_screen("idle-t0", shows_debt)
    shot0 = s.last_shot_saved

    def switches():
        return sum(task_switches(k.pid, t) for t in os.listdir("/proc/%d/task" % k.pid))

    w0, cpu0, t0 = switches(), x11.cpu_seconds(k.pid), time.monotonic()
    time.sleep(max(0.0, t0 + 20 - time.monotonic()))
    w1, cpu1, t1 = switches(), x11.cpu_seconds(k.pid), time.monotonic()
    status = proc_status(k.pid)
    _, rows1 = s.wait_for_screen("idle-t20", shows_debt)
    shot1 = s.last_shot_saved
    check(is_main_screen(rows0) and is_main_screen(rows1), "the main screen was not showing at both ends")
    ticks = float(x11.debt_of(rows1) - x11.debt_of(rows0)) / x11.TICK_INCREMENT
    expected = (shot1 - shot0) / x11.TICK_SECONDS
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
    "hidpi": case_hidpi,
    "min_size": case_min_size,
    "decorations": case_decorations,
    "headless": case_headless,
    "sigterm": case_sigterm,
    "sigint": case_sigint,
    "sighup": case_sighup,
    "lost_display": x11.case_lost_display,
    "screenshot_folder": x11.case_screenshot_folder,
    "screenshot_failure": x11.case_screenshot_failure,
    "no_display": case_no_display,
    "idle": case_idle,
}


def main():
    return x11.run_case(CASES, lambda args, case: WaylandSession(args, "wayland-" + case), __doc__)


if __name__ == "__main__":
    sys.exit(main())
