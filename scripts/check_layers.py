#!/usr/bin/env python3
"""Checks that every include in src/ and host/ points down the stack of rooms.

    host/desktop (korval's main, which picks its window)
    >  hosts (host/sdl, host/wayland, host/sim, host/web)  >  host/png  >  host/common
    >  app  >  screens, graphics  >  clock  >  program.h, settings.h  >  device  >  data

Fails on an include that points up or across, on a file or an include it cannot place
(a new folder is an error until it is given a rank below), on two modules that include
each other, and on headers that do not belong in a room: the core takes only the C++
standard library, and a platform library's headers belong to the one room that wraps it.
Files not yet added to git are checked too, so a new room is caught before its commit.
"""

import os
import re
import subprocess
import sys

RANKS = {
    "host/desktop": 10,
    "host/sdl": 9, "host/wayland": 9, "host/sim": 9, "host/web": 9,
    "host/png": 8,
    "host/common": 7,
    "src/app": 6,
    "src/screens": 5, "src/graphics": 5,
    "src/clock": 4,
    "src/state": 3,
    "src/device": 2,
    "src/data": 1,
}
STATE_FILES = {"src/program.h", "src/settings.h"}

# What the core may include: the C++ standard library, in its C++ spelling.
STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
cwctype deque exception execution filesystem format forward_list fstream functional future
initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version
""".split())

# A platform library's headers, by the room that wraps that library. Other system headers
# (POSIX, the C library) are left to the hosts.
LIBRARY_ROOMS = [
    (re.compile(r"^(SDL\w*\.h|SDL2/)"), "host/sdl"),
    (re.compile(r"^X11/"), "host/sdl"),
    (re.compile(r"^(png|pngconf)\.h$"), "host/png"),
    (re.compile(r"^emscripten"), "host/web"),
    (re.compile(r"^(wayland-|xkbcommon/|libdecor)"), "host/wayland"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def room_of(path):
    """The room of a file under src/ or host/, or None where it has no place."""
    if path in STATE_FILES:
        return "src/state"
    parts = path.split("/")
    if len(parts) < 3 or parts[0] not in ("src", "host"):
        return None
    return parts[0] + "/" + parts[1]


def exists(path):
    # Generated headers are made from a template of the same name beside them.
    return os.path.isfile(path) or os.path.isfile(path + ".in")


def resolve(including, name):
    """Where a quoted include points: beside the file, or from src/ or host/."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    for candidate in (beside, "src/" + name, "host/" + name):
        if exists(candidate):
            return candidate
    return None


def main():
    # The tree to check: the project's own, or one given (the checker's tests plant faults
    # in small trees of their own).
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    os.chdir(root)
    listed = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", "src", "host"],
        check=True, capture_output=True, text=True).stdout.split()
    files = sorted(f for f in listed
                   if f.endswith((".h", ".hpp", ".c", ".cc", ".cpp", ".inc")) and os.path.isfile(f))

    faults = []
    edges = set()
    for path in files:
        room = room_of(path)
        if room not in RANKS:
            faults.append(f"{path}: its room {room or os.path.dirname(path)} has no rank in the stack")
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, name = match.groups()
                where = f"{path}:{number}: {kind}{name}{'>' if kind == '<' else kind}"
                if kind == "<":
                    if room.startswith("src/"):
                        if name not in STANDARD_HEADERS:
                            faults.append(f"{where}: the core includes only the C++ standard library")
                        continue
                    owner = next((r for pattern, r in LIBRARY_ROOMS if pattern.search(name)), None)
                    if owner is not None and owner != room:
                        faults.append(f"{where}: that library belongs to {owner}")
                    continue
                target = resolve(path, name)
                if target is None:
                    faults.append(f"{where}: no such file beside it or under src/ or host/")
                    continue
                target_room = room_of(target)
                if target_room not in RANKS:
                    faults.append(f"{where}: {target} lies in no ranked room")
                    continue
                if target_room != room and RANKS[target_room] >= RANKS[room]:
                    faults.append(f"{where}: {target_room} is not below {room}")
                edges.add((os.path.splitext(path)[0], os.path.splitext(target)[0]))

    for a, b in sorted(edges):
        if a < b and (b, a) in edges:
            faults.append(f"{a} and {b} include each other")

    if faults:
        print("\n".join(faults))
        print(f"layers: {len(faults)} include(s) out of place (see above)")
        return 1
    print(f"layers: every include of {len(files)} files points down the stack")
    return 0


if __name__ == "__main__":
    sys.exit(main())
