#!/usr/bin/env python3
"""End-to-end tests of korval in a real X11 window.

Each case starts its own Xvfb (the server picks a free display itself, so cases run in
parallel without meeting), runs korval in a fresh directory, types keys with xdotool
and reads the picture back through korval's own F12 screenshot or a grab of the X
server. Regions that do not depend on the time of day are compared pixel for pixel
with korval-sim's picture at a fixed date.

    korval_e2e.py CASE --korval K --sim S --probe P --work DIR

Exit status: 0 passed, 1 failed, 77 skipped (no X server can be started here).
"""

import argparse
import ctypes
import decimal
import os
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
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


class Session:
    """One X server, optionally a window manager, and the processes of one case."""

    def __init__(self, args, case):
        self.args = args
        self.work = os.path.join(args.work, case)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.run_dir = os.path.join(self.work, "run")
        os.makedirs(self.run_dir)
        self.procs = []
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"):
            self.env.pop(name, None)
        # Window managers and toolkits keep caches and settings; keep them in here.
        self.env["HOME"] = self.work
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.work, "config")
        self.env["XDG_CACHE_HOME"] = os.path.join(self.work, "cache")
        self.korval = None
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

    def start_korval(self, *extra):
        self.korval = self.start(self.korval_command(*extra), "korval", cwd=self.run_dir)
        self.wait_window()
        return self.korval

    def wait_window(self):
        """Until korval's window shows; its id in self.window."""
        deadline = time.monotonic() + DEADLINE
        while True:
            rc, out = self.tool("xdotool", "search", "--onlyvisible", "--name", "KORVAL", ok=False)
            ids = out.split()
            if rc == 0 and ids and ids[0].isdigit():
                self.window = ids[0]
                return
            check(self.korval.poll() is None, "korval ended with status %s before its window showed:\n%s"
                  % (self.korval.returncode, self.log_tail("korval")))
            check(time.monotonic() < deadline, "no KORVAL window within %d s" % DEADLINE)
            time.sleep(0.05)

    def key(self, *keys):
        self.tool("xdotool", "key", "--window", self.window, *keys)

    def geometry(self):
        _, out = self.tool("xdotool", "getwindowgeometry", self.window)
        m = re.search(r"Geometry: (\d+)x(\d+)", out)
        check(m is not None, "no geometry in: " + out)
        return int(m.group(1)), int(m.group(2))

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

    def start_display(self):
        """The display server korval's window goes to: its process and the display's name."""
        return self.start_x(), self.env["DISPLAY"]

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


def ending_case(action):
    def run(s):
        s.start_x()
        k = s.start_korval()
        s.wait_main_screen()
        action(s, k)
        status = s.wait_exit()
        check(status == 0, "korval ended with status %s:\n%s" % (status, s.log_tail("korval")))
        log("korval ended with status 0")
    return run


case_quit = ending_case(lambda s, k: s.key("q"))
case_close_destroy = ending_case(lambda s, k: s.tool("xdotool", "windowclose", s.window))
case_close_wm_delete = ending_case(lambda s, k: send_wm_delete(s.env["DISPLAY"], s.window))
case_sigterm = ending_case(lambda s, k: k.send_signal(signal.SIGTERM))
case_sigint = ending_case(lambda s, k: k.send_signal(signal.SIGINT))
case_sighup = ending_case(lambda s, k: k.send_signal(signal.SIGHUP))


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

        def placement():
            _, out = s.tool("xdotool", "getwindowgeometry", s.window)
            m = re.search(r"Position: (-?\d+),(-?\d+).*\n.*Geometry: (\d+)x(\d+)", out)
            check(m is not None, "no position and geometry in: " + out)
            v = [int(g) for g in m.groups()]
            return (v[0], v[1]), (v[2], v[3])

        def wait_placement(full, what):
            deadline = time.monotonic() + DEADLINE
            while True:
                at, size = placement()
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
}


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


def main():
    return run_case(CASES, Session, __doc__)


if __name__ == "__main__":
    sys.exit(main())
