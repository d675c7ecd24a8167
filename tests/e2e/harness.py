"""What every real-window test of korval shares: the X server, the window manager, the
compositor (weston) and the Wine prefix a case runs korval in, finding korval's window,
keys, grabs and F12 screenshots, the comparison with korval-sim's pictures, the command
line of a driver, and the cases every window must pass (its ending, a display that goes,
freezes or never answers, the autostart entry's command).

The drivers hold only their cases: korval_e2e.py (the SDL window on X11), wayland_e2e.py
(the Wayland window) and windows_e2e.py (korval.exe under Wine). A case is a function of
one session; a session starts what the case needs and ends it all in close().
"""

import argparse
import ctypes
import decimal
import glob
import os
import re
import select
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import threading
import time

SKIPPED = 77

# How long a case waits for what it checks before it fails. On a busy machine a step that
# usually takes a fraction of a second can take many seconds; only a fault takes this long.
DEADLINE = 120

# korval-sim's fixed clock for the reference pictures.
SIM_START = ["--date", "03-15-1993", "--time", "12:00:00"]

# One tick is two steps of the PC timer (the 0.1 s wait ends at the second step).
TICK_SECONDS = 2 * 65536 / 1193180
# The built-in deficit and the per-tick increment the clock derives from it (the tick
# length is a single-precision 0.11 there).
DEFAULT_DEFICIT = 483000000000
TICK_INCREMENT = DEFAULT_DEFICIT / 31536000 * struct.unpack("f", struct.pack("f", 0.11))[0]

# Regions of the main screen that stay the same whatever the date and time:
# (name, (x0, y0, x1, y1) inclusive, [excluded rectangles]).
MAIN_REGIONS = [
    ("title row", (0, 0, 639, 15), []),
    ("heading row", (0, 32, 639, 47), []),
    ("debt frame", (24, 60, 237, 116), [(48, 80, 215, 95)]),
    ("per-taxpayer label", (0, 128, 249, 143), []),
    ("per-taxpayer frame", (24, 156, 237, 212), [(88, 176, 167, 191)]),
    ("car panel border", (250, 55, 620, 300), [(254, 59, 616, 295)]),
    ("lower-right frame border", (261, 307, 612, 446), [(264, 310, 609, 443)]),
    # The marker column between 1992 and 1994 moves with the growth since October.
    ("chart with labels", (0, 221, 255, 463), [(185, 221, 190, 427)]),
    ("key line", (0, 464, 639, 479), []),
]
HELP_BOX = (170, 100, 460, 340)

# The whole picture, for a run on the test clock, which shows exactly korval-sim's.
WHOLE_SCREEN = [("the whole screen", (0, 0, 639, 479), [])]
# korval-sim's fixed moment, as the test clock (KORVAL_TEST_CLOCK) takes it.
TEST_CLOCK = "%s %s" % (SIM_START[1], SIM_START[3])

# The window's title as korval sets it; an X window is korval's only with exactly this
# name (a pattern for xdotool, which matches regular expressions).
TITLE = "KORVAL - U.S. National Debt Clock"
TITLE_PATTERN = "^KORVAL - U\\.S\\. National Debt Clock$"


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def log(msg):
    print(msg, flush=True)


def check(condition, msg):
    if not condition:
        raise Failure(msg)


def die_with_parent():
    # Nothing this test starts may outlive it, even when ctest kills it on a time-out.
    try:
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass




def is_main_screen(rows):
    return (len(rows) >= 30 and "U.S. NATIONAL DEBT - 1993" in rows[0]
            and "Debt Increase in Automobile Equivalents" in rows[2]
            and rows[29].startswith("Press [H]elp,[F]acts,[P]ork,[S]&L,[T]oggle,[U]pdate,[Q]uit")
            and "HELP MENU" not in rows[7])


def shows_help(rows):
    return "HELP MENU" in rows[7]


DEBT_FIGURE = re.compile(r"\$([\d,]+\.\d\d)")


def debt_of(rows):
    m = DEBT_FIGURE.search(rows[5])
    check(m is not None, "no debt figure on row 6: %r" % rows[5])
    return decimal.Decimal(m.group(1).replace(",", ""))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the line; fields[0] here is field 3.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def send_wm_delete(display, window):
    """What a window manager sends when the close button is pressed."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    d = x11.XOpenDisplay(display.encode())
    check(d, "cannot open display " + display)
    ev = Event()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = int(window)
    ev.xclient.message_type = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.data[0] = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    ev.xclient.data[1] = 0  # CurrentTime
    check(x11.XSendEvent(d, int(window), 0, 0, ctypes.byref(ev)) != 0, "XSendEvent failed")
    x11.XFlush(d)
    x11.XCloseDisplay(d)




def shows_debt(rows):
    return is_main_screen(rows) and DEBT_FIGURE.search(rows[5]) is not None


def taken_display_numbers():
    """The display numbers an X server may answer on here: its lock file, its socket file,
    its abstract socket (which a server in another mount namespace shares with us while
    its files are out of sight) or its TCP port."""
    taken = set()
    for folder, pattern in (("/tmp", r"\.X(\d+)-lock"), ("/tmp/.X11-unix", r"X(\d+)")):
        try:
            names = os.listdir(folder)
        except OSError:
            names = []
        for name in names:
            m = re.fullmatch(pattern, name)
            if m:
                taken.add(int(m.group(1)))
    try:
        with open("/proc/net/unix") as f:
            for line in f.read().splitlines()[1:]:
                m = re.search(r"@?/tmp/\.X11-unix/X(\d+)$", line)
                if m:
                    taken.add(int(m.group(1)))
    except OSError:
        pass
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                lines = f.read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            port = int(fields[1].rsplit(":", 1)[1], 16)
            if fields[3] == "0A" and 6000 <= port < 6000 + 65536:  # listening
                taken.add(port - 6000)
    return taken


def free_display_number():
    """A display number no X server on this machine answers on."""
    taken = taken_display_numbers()
    for n in range(90, 200):
        if n not in taken:
            return n
    raise Skip("every display number from 90 to 199 is taken")



class Session:
    """One X server, optionally a window manager, and the processes of one case: korval's
    SDL window on X11. The other windows' sessions below change what differs."""

    # All korval writes goes to a log of its own, so a case can ask that it said nothing.
    SAYS_ALONE = True

    def __init__(self, args, case):
        self.args = args
        self.work = os.path.join(args.work, case)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.run_dir = os.path.join(self.work, "run")
        os.makedirs(self.run_dir)
        self.procs = []
        # What close() undoes besides ending the processes, last first.
        self.cleanups = []
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "KORVAL_TEST_CLOCK"):
            self.env.pop(name, None)
        # Window managers and toolkits keep caches and settings; keep them in here.
        self.env["HOME"] = self.work
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.work, "config")
        self.env["XDG_CACHE_HOME"] = os.path.join(self.work, "cache")
        self.korval = None
        self.window = None
        # Where F12 pictures land: the current directory, with no pictures folder in HOME.
        self.shot_dir = self.run_dir
        self.seen_shots = set()
        self.shot_count = 0
        self.last_shot_saved = 0.0

    def start(self, proc_args, name, stdin=subprocess.DEVNULL, **kw):
        out = open(os.path.join(self.work, name + ".log"), "wb")
        p = subprocess.Popen(proc_args, stdin=stdin, stdout=out, stderr=subprocess.STDOUT,
                             env=self.env, preexec_fn=die_with_parent, **kw)
        out.close()
        self.procs.append(p)
        return p

    def log_tail(self, name, lines=8):
        try:
            with open(os.path.join(self.work, name + ".log"), "rb") as f:
                return "\n".join(f.read().decode("utf-8", "replace").splitlines()[-lines:])
        except OSError:
            return ""

    def start_x(self, width=1280, height=1024):
        if shutil.which("Xvfb") is None:
            raise Skip("Xvfb is not installed, so no X server can be started (scripts/install-deps.sh installs it)")
        r, w = os.pipe()
        xvfb = self.start(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (width, height),
                           "-nolisten", "tcp", "-noreset"], "xvfb", pass_fds=(w,))
        os.close(w)
        number = b""
        deadline = time.monotonic() + DEADLINE
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([r], [], [], 0.2)
            if ready:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
            elif xvfb.poll() is not None:
                break
        os.close(r)
        if not number.strip().isdigit():
            raise Skip("no X server could be started: Xvfb said:\n" + self.log_tail("xvfb"))
        self.env["DISPLAY"] = ":" + number.strip().decode()
        log("X server %s, %dx%d" % (self.env["DISPLAY"], width, height))
        return xvfb

    def tool(self, *argv, timeout=DEADLINE, ok=True):
        try:
            p = subprocess.run(list(argv), env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=timeout)
        except FileNotFoundError:
            raise Failure("%s is not installed (scripts/install-deps.sh installs it)" % argv[0])
        except subprocess.TimeoutExpired:
            raise Failure("%s did not finish within %d s" % (" ".join(argv), timeout))
        out = p.stdout.decode("utf-8", "replace")
        if ok and p.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(argv), p.returncode, out.strip()))
        return p.returncode, out

    def start_window_manager(self):
        if shutil.which("openbox") is None:
            raise Failure("openbox is not installed (scripts/install-deps.sh installs it)")
        # Openbox runs the start-up command once it manages the screen: a window mapped
        # before then waits unseen for it.
        ready = os.path.join(self.work, "openbox-ready")
        wm = self.start(["openbox", "--sm-disable", "--startup", "touch " + shlex.quote(ready)], "openbox")
        deadline = time.monotonic() + DEADLINE
        while True:
            if os.path.exists(ready):
                _, out = self.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", ok=False)
                check("window id" in out, "openbox started but announced no window manager: " + out.strip())
                return
            check(wm.poll() is None, "the window manager ended with status %s:\n%s"
                  % (wm.returncode, self.log_tail("openbox")))
            check(time.monotonic() < deadline, "the window manager did not come up within %d s:\n%s"
                  % (DEADLINE, self.log_tail("openbox")))
            time.sleep(0.05)

    def korval_command(self, *extra):
        return [self.args.korval] + list(extra)

    def launch(self, argv, cwd=None):
        """korval started with argv (its own command line or what starts it), in the case's
        run folder unless cwd says otherwise; nothing waited for."""
        self.korval = self.start(argv, "korval", cwd=cwd or self.run_dir)
        return self.korval

    def start_korval(self, *extra):
        self.launch(self.korval_command(*extra))
        self.wait_window()
        return self.korval

    def window_pid(self):
        """The process an X window of korval's names as its own (_NET_WM_PID)."""
        return self.korval.pid

    def wait_window(self):
        """Until korval's window shows; its id in self.window. Only a window with korval's
        exact title, and of korval's process where that is known, is korval's: another
        window's title can hold the word KORVAL (a console's, naming its program's path)."""
        deadline = time.monotonic() + DEADLINE
        argv = ["xdotool", "search", "--all", "--onlyvisible"]
        pid = self.window_pid()
        if pid is not None:
            argv += ["--pid", str(pid)]
        argv += ["--name", TITLE_PATTERN]
        while True:
            _, out = self.tool(*argv, ok=False)
            ids = [w for w in out.split() if w.isdigit()]
            check(len(ids) <= 1, "%d windows are korval's (%s): %s" % (len(ids), " ".join(argv), " ".join(ids)))
            if ids:
                self.window = ids[0]
                return
            check(self.korval.poll() is None, "korval ended with status %s before its window showed:\n%s"
                  % (self.korval.returncode, self.log_tail("korval")))
            check(time.monotonic() < deadline, "no window titled %r within %d s" % (TITLE, DEADLINE))
            time.sleep(0.05)

    def key(self, *keys):
        self.tool("xdotool", "key", "--window", self.window, *keys)

    def geometry(self):
        _, out = self.tool("xdotool", "getwindowgeometry", self.window)
        m = re.search(r"Geometry: (\d+)x(\d+)", out)
        check(m is not None, "no geometry in: " + out)
        return int(m.group(1)), int(m.group(2))

    def placement(self):
        """The window's position and size, as the X server has them."""
        _, out = self.tool("xdotool", "getwindowgeometry", self.window)
        m = re.search(r"Position: (-?\d+),(-?\d+).*\n.*Geometry: (\d+)x(\d+)", out)
        check(m is not None, "no position and geometry in: " + out)
        v = [int(g) for g in m.groups()]
        return (v[0], v[1]), (v[2], v[3])

    def wait_geometry(self, accept, what):
        """The window's size once accept(size) holds for it."""
        deadline = time.monotonic() + DEADLINE
        while True:
            size = self.geometry()
            if accept(size):
                return size
            check(time.monotonic() < deadline, "%s: the window stayed %dx%d" % ((what,) + size))
            time.sleep(0.05)

    def screenshot(self, label):
        """Presses F12 and returns the path of the picture korval saved."""
        self.shot_count += 1
        self.key("F12")
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline:
            new = [n for n in os.listdir(self.shot_dir)
                   if n.startswith("korval-") and n.endswith(".png") and n not in self.seen_shots]
            if new:
                check(len(new) == 1, "one F12 made several pictures: %s" % new)
                name = new[0]
                check(re.fullmatch(r"korval-\d{8}-\d{6}(-\d+)?\.png", name), "unexpected name " + name)
                self.seen_shots.add(name)
                # When korval saved it (by the wall clock), within a tick of the key: this
                # stands for the moment the picture showed, however late the key got
                # through a busy X server and this script saw the file.
                self.last_shot_saved = os.stat(os.path.join(self.shot_dir, name)).st_mtime_ns / 1e9
                path = os.path.join(self.work, "%02d-%s.png" % (self.shot_count, label))
                shutil.copyfile(os.path.join(self.shot_dir, name), path)
                return path
            check(self.korval.poll() is None, "korval ended (%s) instead of saving a screenshot:\n%s"
                  % (self.korval.returncode, self.log_tail("korval")))
            time.sleep(0.05)
        raise Failure("F12 saved no screenshot within %d s" % DEADLINE)

    def grab(self, label, window="root"):
        path = os.path.join(self.work, "grab-%s.png" % label)
        self.tool("import", "-window", window, path)
        return path

    def grab_picture(self, label):
        """What the screen shows, as the 640 x 480 picture at 1:1 (korval fills the screen,
        or its window sits at the corner of a screen its own size); None when it is not
        that."""
        grab = self.grab(label)
        picture = grab[:-4] + "-1to1.png"
        rc, out = self.probe("unscale", grab, picture, ok=False, retry=True)
        # Where and at what scale the picture was found, for the log.
        self.fitted = out.strip()
        return picture if rc == 0 else None

    def grab_shown(self, label):
        """grab_picture and its text rows; no rows while the screen is not the picture."""
        picture = self.grab_picture(label)
        return (picture, self.text(picture)) if picture is not None else (None, None)

    def all_black(self, png):
        return self.tool("convert", png, "-format", "%[max]", "info:")[1].strip() == "0"

    def probe(self, *argv, ok=True, retry=False):
        """retry: a picture that cannot be read yet (status 2) is an answer, for a caller
        that grabs again until it can."""
        try:
            p = subprocess.run([self.args.probe] + list(argv), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("e2e_png %s did not finish" % argv[0])
        out = p.stdout.decode("utf-8", "replace")
        if (p.returncode == 2 and not retry) or (ok and p.returncode != 0):
            raise Failure("e2e_png %s: %s" % (" ".join(argv), out.strip()))
        return p.returncode, out

    def text(self, png):
        return self.probe("text", png)[1].split("\n")

    def sim(self, label, *argv):
        """korval-sim's picture and text for the same keys at the fixed date."""
        d = os.path.join(self.work, "sim-" + label)
        os.makedirs(d, exist_ok=True)
        png = os.path.join(self.work, "sim-%s.png" % label)
        p = subprocess.run([self.args.sim] + SIM_START + ["--dir", d, "--png", png] + list(argv),
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=DEADLINE)
        check(p.returncode == 0, "korval-sim failed: " + p.stdout.decode("utf-8", "replace"))
        return png

    def sim_same_moment(self, label, rows):
        """korval-sim's picture of the moment whose debt the text rows show: the main screen
        at that tick. The first tick's time is not known from outside, so the run is moved
        by whole ticks until its debt is the same."""
        debt = debt_of(rows)
        base = debt_of(self.text(self.sim("%s-base" % label, "--seconds", "0.5")))
        ticks = round(float(debt - base) / TICK_INCREMENT)
        seconds = 0.5 + ticks * TICK_SECONDS
        for _ in range(8):
            png = self.sim("%s-%d" % (label, ticks), "--seconds", "%.4f" % seconds)
            shown = debt_of(self.text(png))
            if shown == debt:
                return png
            step = 1 if shown < debt else -1
            ticks += step
            seconds += step * TICK_SECONDS
        raise Failure("korval-sim never showed the debt $%s near %.2f s" % (debt, seconds))

    def wait_same_moment(self, label, grab_shown):
        """Grabs (grab_shown(label): a picture at 1:1 and its rows, or no rows) until one
        shows korval-sim's picture of the moment it shows, pixel for pixel: for korval on
        the test clock. A grab can catch the window between the bands of one tick's
        update, so only a picture that stays wrong fails."""
        deadline = time.monotonic() + DEADLINE
        while True:
            picture, rows = grab_shown(label)
            if rows is not None and shows_debt(rows):
                reference = self.sim_same_moment(label, rows)
                rc, _ = self.probe("diff", picture, reference, "0", "0", "639", "479", ok=False)
                if rc == 0:
                    return picture, reference
            check(self.korval.poll() is None, "korval ended (%s):\n%s" % (self.korval.returncode, self.said()))
            check(time.monotonic() < deadline, "the screen never showed korval-sim's picture; last grab %s"
                  % picture)
            time.sleep(0.2)

    def wait_for_screen(self, label, accept, timeout=DEADLINE):
        """F12 until the picture's text rows satisfy accept(rows)."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screenshot(label)
            rows = self.text(shot)
            if accept(rows):
                return shot, rows
            if time.monotonic() > deadline:
                raise Failure("the %s never showed; last picture %s reads:\n%s" % (label, shot, "\n".join(rows)))
            time.sleep(0.2)

    def wait_main_screen(self, label="main"):
        return self.wait_for_screen(label, is_main_screen)

    def wait_for_shown(self, label, accept, timeout=DEADLINE):
        """Until what the window shows satisfies accept(rows): here its F12 screenshots."""
        return self.wait_for_screen(label, accept, timeout)

    # What a case needs of either window system, so one case serves both windows.
    LOST_DISPLAY_REASON = "the X server closed the connection"

    def start_display(self, width=1280, height=1024):
        """The display server korval's window goes to: its process and the display's name."""
        return self.start_x(width, height), self.env["DISPLAY"]

    def start_desktop(self, width, height):
        """A display as a user's session has it, for what starts at log-in: a window
        manager."""
        self.start_display(width, height)
        self.start_window_manager()

    def silent_display(self):
        """A display whose server takes every connection and never answers: its name."""
        # Above the numbers the dead-display case takes, so the two never meet.
        folder = "/tmp/.X11-unix"
        if not os.path.isdir(folder):
            os.makedirs(folder)
            os.chmod(folder, 0o1777)
        taken = taken_display_numbers()
        for n in range(200, 300):
            if n not in taken:
                try:
                    self.cleanups.append(SilentListener(os.path.join(folder, "X%d" % n)).close)
                except OSError:
                    continue  # taken since the look
                self.env["DISPLAY"] = ":%d" % n
                return self.env["DISPLAY"]
        raise Skip("every display number from 200 to 299 is taken")

    def wait_covers(self, screen):
        """Until korval's window covers the whole screen of size screen."""
        self.wait_window()
        deadline = time.monotonic() + DEADLINE
        while True:
            at, size = self.placement()
            if (at, size) == ((0, 0), screen):
                return
            check(time.monotonic() < deadline, "the window stayed %dx%d at %d,%d" % (size + at))
            time.sleep(0.1)

    def wait_ready(self):
        """Until keys reach the window: start_korval waited for it to show."""

    def watch_title(self):
        """Before start_korval, for a case that reads the title."""

    def title(self):
        return self.tool("xdotool", "getwindowname", self.window)[1].strip()

    def said(self):
        """All korval wrote, once it ended."""
        with open(os.path.join(self.work, "korval.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def compare(self, actual, reference, regions, what):
        bad = []
        for name, box, excluded in regions:
            argv = ["diff", actual, reference] + [str(v) for v in box]
            for e in excluded:
                argv += ["-%d" % e[0], str(e[1]), str(e[2]), str(e[3])]
            rc, out = self.probe(*argv, ok=False)
            if rc != 0:
                bad.append("%s: %s" % (name, out.strip().replace("\n", "; ")))
        check(not bad, "%s (%s) differs from korval-sim's %s:\n  %s" % (what, actual, reference, "\n  ".join(bad)))

    def wait_exit(self, timeout=DEADLINE):
        try:
            return self.korval.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("korval was still running %d s later" % timeout)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        for undo in reversed(self.cleanups):
            undo()
        self.cleanups = []


class SilentListener:
    """A Unix socket at path that takes every connection and never answers, as a display
    server that hangs does: its clients wait for the first reply."""

    def __init__(self, path):
        self.path = path
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            self.sock.bind(path)
        except OSError:
            self.sock.close()
            raise
        self.sock.listen(8)
        self.held = []
        threading.Thread(target=self.take, daemon=True).start()

    def take(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return  # closed
            self.held.append(conn)

    def close(self):
        self.sock.close()
        for conn in self.held:
            conn.close()
        try:
            os.unlink(self.path)
        except OSError:
            pass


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




def find_wine():
    for candidate in ["/usr/lib/wine/wine64", "wine64"]:
        path = shutil.which(candidate)
        if path:
            return path
    raise Skip("wine64 is not installed (scripts/install-deps.sh --all installs it)")


class WineSession(Session):
    """An Xvfb, a Wine prefix of the case's own, and korval.exe in it."""

    # Wine writes its own words into the same stream as korval.exe.
    SAYS_ALONE = False

    def __init__(self, args, case):
        # korval.exe starts in the case's own folder.
        for name in ("korval", "console"):
            if getattr(args, name):
                setattr(args, name, os.path.abspath(getattr(args, name)))
        super().__init__(args, case)
        self.wine = None
        self.env.update({
            "WINEPREFIX": os.path.join(self.work, "prefix"),
            "WINEDEBUG": "-all",
            # A new prefix would offer to install Mono and Gecko, which nothing here uses.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "KORVAL_TEST_CLOCK": TEST_CLOCK,
        })
        # Wine makes the user's Pictures folder a link to the desktop's pictures folder.
        config = self.env["XDG_CONFIG_HOME"]
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_PICTURES_DIR="$HOME/Bilder"\n')
        self.pictures = os.path.join(self.work, "Bilder")
        os.makedirs(self.pictures)
        self.shot_dir = self.pictures

    def start_wine(self, with_x=True):
        """Xvfb (unless not with_x) and a booted prefix; the prefix's user folder."""
        self.wine = find_wine()
        if with_x:
            self.x_server = self.start_x()
        boot = self.start([self.wine, "wineboot", "--init"], "wineboot")
        try:
            status = boot.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("wineboot did not finish within %d s" % DEADLINE)
        check(status == 0, "wineboot ended with status %s:\n%s" % (status, self.log_tail("wineboot")))
        users = os.path.join(self.env["WINEPREFIX"], "drive_c", "users")
        names = [n for n in os.listdir(users) if n != "Public"]
        check(len(names) == 1, "the prefix has users %s" % names)
        self.user = names[0]
        self.user_dir = os.path.join(users, self.user)
        check(os.path.realpath(os.path.join(self.user_dir, "Pictures")) == os.path.realpath(self.pictures),
              "Wine did not link the user's Pictures to %s" % self.pictures)
        log("Wine prefix booted for user %s" % self.user)

    def korval_command(self, *extra):
        return [self.wine, self.args.korval] + list(extra)

    def start_display(self):
        self.start_wine()
        return self.x_server, self.env["DISPLAY"]

    def window_pid(self):
        """None: a program Wine starts from another (korval.exe from a console) is a Unix
        process of its own, which the started one is not the parent of; the exact title
        tells korval's window from the console's."""
        return None

    def run_korval(self, *argv):
        """korval.exe with argv to its end, without a window: status, output, errors."""
        try:
            p = subprocess.run(self.korval_command(*argv), env=self.env, cwd=self.run_dir,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("korval.exe %s was still running %d s later" % (" ".join(argv), DEADLINE))
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def close(self):
        super().close()
        # The prefix's server outlives its last program for a while; this one is ours.
        if self.wine is not None:
            server = os.path.join(os.path.dirname(self.wine), "wineserver")
            if os.path.exists(server):
                for how in ("-k", "-w"):  # ended, and gone before its files are
                    subprocess.run([server, how], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=DEADLINE)
        # A prefix holds the better part of a gigabyte of Windows' files; the pictures and
        # logs stay.
        shutil.rmtree(self.env["WINEPREFIX"], ignore_errors=True)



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
              "stopped" % (what, k.returncode, name))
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


TITLE = "KORVAL - U.S. National Debt Clock"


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



def run_case(cases, make_session, description, options=()):
    """The command line of a real-window test: runs one case of `cases` in the session
    make_session(args, case) makes; 0 passed, 1 failed, SKIPPED skipped. options: more
    (flag, help) the script takes."""
    ap = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("case", choices=sorted(cases))
    ap.add_argument("--korval", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--work", required=True, help="directory for this run's files (kept for inspection)")
    for flag, text in options:
        ap.add_argument(flag, help=text)
    args = ap.parse_args()

    # ctest ends a test that runs too long with SIGTERM; clean up on the way out.
    def stop(signum, _frame):
        raise Failure("stopped by signal %d" % signum)
    signal.signal(signal.SIGTERM, stop)

    s = make_session(args, args.case)
    try:
        cases[args.case](s)
    except Skip as e:
        print("SKIP: %s" % e, flush=True)
        return SKIPPED
    except Failure as e:
        print("FAIL: %s\n(pictures and logs are in %s)" % (e, s.work), flush=True)
        return 1
    finally:
        s.close()
    print("PASS", flush=True)
    return 0

