#!/usr/bin/env python3
"""Plants include faults in small trees and checks that the layer check fails on each,
and passes the same tree without them."""

import os
import subprocess
import sys
import tempfile

CHECKER = sys.argv[1]

# A tree with one file in each of a few rooms, every include pointing down.
SOUND = {
    "src/data/font.h": "#pragma once\n#include <cstdint>\n",
    "src/device/draw.cpp": '#include "device/draw.h"\n#include "data/font.h"\n#include <vector>\n',
    "src/device/draw.h": "#pragma once\n#include <cstddef>\n",
    "src/program.h": '#pragma once\n#include "device/draw.h"\n',
    "src/app/startup.cpp": '#include "program.h"\n#include "startup.h"\n',
    "src/app/startup.h": "#pragma once\n",
    "host/common/files.cpp": '#include "common/files.h"\n#include <unistd.h>\n#include "program.h"\n',
    "host/common/files.h": "#pragma once\n",
    "host/common/version.h.in": "#pragma once\n",
    "host/png/png_writer.cpp": '#include <png.h>\n#include "common/files.h"\n#include "common/version.h"\n',
    "host/sdl/sdl_host.cpp": '#include <SDL.h>\n#include <X11/Xlib.h>\n#include "sdl_host.h"\n',
    "host/sdl/sdl_host.h": '#pragma once\n#include "png/png_writer.h"\n',
    "host/png/png_writer.h": "#pragma once\n",
    "host/sim/sim_host.h": '#pragma once\n#include "common/files.h"\n',
}

# Each planted fault: files added or replaced over the sound tree.
FAULTS = [
    ("a new host room without a rank",
     {"host/fb/fb_host.cpp": '#include "sdl/sdl_host.h"\n#include "sim/sim_host.h"\n'}),
    ("the core including a new host's header",
     {"host/fb/fb_host.h": "#pragma once\n",
      "src/device/draw.cpp": '#include "device/draw.h"\n#include "fb/fb_host.h"\n'}),
    ("a host including a sibling host", {"host/sim/sim_host.h": '#pragma once\n#include "sdl/sdl_host.h"\n'}),
    ("the core including a room above it", {"src/device/draw.h": '#pragma once\n#include "app/startup.h"\n'}),
    ("an include that names no file", {"src/app/startup.h": '#pragma once\n#include "startup_old.h"\n'}),
    ("a file loose in src/", {"src/helpers.h": "#pragma once\n"}),
    ("SDL in the core", {"src/device/draw.h": "#pragma once\n#include <SDL.h>\n"}),
    ("X11 in the core", {"src/device/draw.h": "#pragma once\n#include <X11/Xlib.h>\n"}),
    ("POSIX in the core", {"src/device/draw.h": "#pragma once\n#include <unistd.h>\n"}),
    ("Windows in the core", {"src/device/draw.h": "#pragma once\n#include <windows.h>\n"}),
    ("a C header in the core", {"src/device/draw.h": "#pragma once\n#include <stdio.h>\n"}),
    ("emscripten in the core", {"src/device/draw.h": "#pragma once\n#include <emscripten/emscripten.h>\n"}),
    ("SDL outside its host", {"host/common/files.h": "#pragma once\n#include <SDL.h>\n"}),
    ("libpng outside its room", {"host/sim/sim_host.h": "#pragma once\n#include <png.h>\n"}),
    ("two modules that include each other",
     {"src/device/a.h": '#pragma once\n#include "device/b.h"\n', "src/device/b.h": '#pragma once\n#include "a.h"\n'}),
]


def check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        subprocess.run(["git", "init", "-q", root], check=True)
        return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


failures = []
result = check(SOUND)
if result.returncode != 0:
    failures.append(f"the sound tree fails:\n{result.stdout}")
for name, planted in FAULTS:
    result = check({**SOUND, **planted})
    if result.returncode == 0:
        failures.append(f"passes with {name}:\n{result.stdout}")
if failures:
    print("\n".join(failures))
print(f"layer check: {len(FAULTS) + 1 - len(failures)} of {len(FAULTS) + 1} trees judged right")
sys.exit(1 if failures else 0)
