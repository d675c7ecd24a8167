"""The session of korval's SDL window on X11, which the other sessions build on: an Xvfb,
optionally a window manager, korval's window found, keys, grabs, F12 screenshots and
the comparison with korval-sim's pictures.
"""

import os
import re
import select
import shlex
import shutil
import socket
import subprocess
import threading
import time

from .common import (DEADLINE, Failure, SIM_START, Skip, TICK_INCREMENT, TICK_SECONDS, TITLE, TITLE_PATTERN, check,
                     debt_of, die_with_parent, is_main_screen, log, shows_debt, taken_display_numbers)


class Session:
    """One X server, optionally a window manager, and the processes of one case: korval's
    SDL window on X11. The other windows' sessions (wayland, wine) change what differs."""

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
