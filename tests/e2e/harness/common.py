"""What every window test needs whatever the window: constants of the pictures and the
clock, the failure and skip of a case, reading the screen's text, the X display numbers
in use, and a driver's command line.
"""

import argparse
import ctypes
import decimal
import os
import re
import signal
import struct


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
    # korval starts in a folder of the case's own, so a program named from here is named
    # by its whole path.
    for name in ("korval", "sim", "probe"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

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
