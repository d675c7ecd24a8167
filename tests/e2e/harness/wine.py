"""The session of korval.exe under Wine: an Xvfb and a Wine prefix of the case's own.
"""

import os
import shutil
import subprocess
import time

from .common import DEADLINE, TEST_CLOCK, TITLE, Failure, Skip, check, log
from .x11 import Session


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
        for name in ("korval", "console", "windows_probe"):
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
        # The user's folders are linked by the boot's desktop process, which may still be at
        # it when wineboot returns (on a busy machine it was): wait for the link itself.
        deadline = time.monotonic() + DEADLINE
        link = os.path.join(self.user_dir, "Pictures")
        while os.path.realpath(link) != os.path.realpath(self.pictures):
            check(time.monotonic() < deadline, "Wine did not link the user's Pictures to %s" % self.pictures)
            time.sleep(0.1)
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

    def run_windows(self, *command):
        """A Windows program (a path, or a name of Wine's such as reg) with its arguments, to
        its end in the case's folder: status, output, errors."""
        try:
            p = subprocess.run([self.wine] + list(command), env=self.env, cwd=self.run_dir,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("%s was still running %d s later" % (" ".join(command), DEADLINE))
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def run_korval(self, *argv):
        """korval.exe with argv to its end, without a window: status, output, errors."""
        return self.run_windows(self.args.korval, *argv)

    def windows_probe(self, *argv):
        """e2e_windows_probe.exe's words (see tests/windows/windows_probe.cpp)."""
        check(self.args.windows_probe, "this case needs --windows-probe (the build's e2e_windows_probe.exe)")
        status, out, err = self.run_windows(self.args.windows_probe, *argv)
        check(status == 0, "e2e_windows_probe %s ended with status %d: %s" % (" ".join(argv), status, err))
        return out.strip()

    def probe_window(self, what):
        """e2e_windows_probe.exe's words on korval's window."""
        return self.windows_probe(what, TITLE)

    def end_server(self):
        """Ends the prefix's Wine server and every program of it, as logging off does."""
        server = os.path.join(os.path.dirname(self.wine), "wineserver")
        if os.path.exists(server):
            for how in ("-k", "-w"):  # ended, and gone before its files are
                subprocess.run([server, how], env=self.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=DEADLINE)

    def close(self):
        super().close()
        # The prefix's server outlives its last program for a while; this one is ours.
        if self.wine is not None:
            self.end_server()
        # A prefix holds the better part of a gigabyte of Windows' files; the pictures and
        # logs stay.
        shutil.rmtree(self.env["WINEPREFIX"], ignore_errors=True)
