"""The session of korval's Wayland window: a weston of the case's own, in an Xvfb or
headless.
"""

import glob
import os
import re
import shutil
import subprocess
import time

from .common import DEADLINE, Failure, Skip, check, die_with_parent, is_main_screen, log
from .x11 import Session, SilentListener


SOCKET = "wayland-0"

WESTON_INI = """\
[core]
idle-time=0
[shell]
panel-position=none
background-color=0xff000000
locking=false
"""


class WaylandSession(Session):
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
        deadline = time.monotonic() + DEADLINE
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
        deadline = time.monotonic() + DEADLINE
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

    # weston draws no decorations, so korval has libdecor draw them with its plugin, as
    # installed here as on a user's machine; a case for a bare kiosk, which has none,
    # clears this, and korval gets a plugin folder that is empty.
    decorations = True
    # The display korval is told to open.
    wayland_display = SOCKET

    def korval_env(self):
        env = dict(self.env)
        env.pop("DISPLAY", None)
        env["WAYLAND_DISPLAY"] = self.wayland_display
        if self.decorations:
            check(glob.glob("/usr/lib/*/libdecor/plugins-1/*.so"),
                  "libdecor's plugin is not installed (scripts/install-deps.sh installs it)")
        else:
            empty = os.path.join(self.work, "no-decoration-plugins")
            os.makedirs(empty, exist_ok=True)
            env["LIBDECOR_PLUGIN_DIR"] = empty
        return env

    def launch(self, argv, cwd=None):
        out = open(os.path.join(self.work, "korval.log"), "wb")
        env = self.korval_env()
        err = subprocess.PIPE
        if self.trace:
            # The title is korval's to tell the compositor, which weston shows nowhere:
            # read from the requests korval sends it, as libwayland writes them down.
            env["WAYLAND_DEBUG"] = "client"
            err = open(self.trace, "wb")
        self.korval = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                       cwd=cwd or self.run_dir, preexec_fn=die_with_parent)
        self.err = None
        out.close()
        if self.trace:
            err.close()
        self.procs.append(self.korval)
        return self.korval

    def start_korval(self, *extra):
        return self.launch(self.korval_command(*extra))

    # The protocol trace korval writes, for a case that reads its title.
    trace = None
    LOST_DISPLAY_REASON = "the compositor closed the connection"

    def start_display(self, width=640, height=480):
        return self.start_weston(width, height), SOCKET

    def start_desktop(self, width, height):
        self.start_display(width, height)

    def wait_covers(self, screen):
        """Nothing to wait for: what weston shows is checked as a whole, and only a window
        that covers the screen shows the picture centred with black all around it."""

    def silent_display(self):
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.wayland_display = "wayland-7"
        self.cleanups.append(SilentListener(os.path.join(runtime, self.wayland_display)).close)
        return self.wayland_display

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
        deadline = time.monotonic() + DEADLINE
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

    def wait_mapped(self, accept=lambda w, h: w >= 320 and h >= 240, timeout=DEADLINE):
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

    def wait_for_shown(self, label, accept, timeout=DEADLINE):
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

    def wait_exit(self, timeout=DEADLINE):
        status = super().wait_exit(timeout)
        self.said()
        return status

    def said(self):
        """All korval wrote on standard error, once it ended: kept in self.err."""
        if self.err is None and self.korval.poll() is not None:
            self.err = self.stderr_text()
        return self.err or ""
