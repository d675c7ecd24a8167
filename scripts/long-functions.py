#!/usr/bin/env python3
"""Lists the longest functions of src/ and host/ (brace-matched bodies, data tables
excluded): `long-functions.py [N]` prints the N longest (default 10)."""
import re
import subprocess
import sys

def functions(path):
    text = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(text):
        line = text[i]
        # A function definition: a line ending with "{" that has a parameter list and is
        # not a control statement or a lambda in a call.
        if re.match(r"^[A-Za-z~].*\)\s*(const)?\s*(override)?\s*(noexcept)?\s*\{\s*$", line) and not re.match(
                r"^\s*(if|for|while|switch|else|do)\b", line):
            depth = 0
            for j in range(i, len(text)):
                depth += text[j].count("{") - text[j].count("}")
                if depth == 0:
                    yield j - i + 1, path, i + 1, line.strip()
                    i = j
                    break
        i += 1

files = subprocess.run(["git", "ls-files", "src/*.cpp", "host/*.cpp", "src/*.h", "host/*.h"],
                       capture_output=True, text=True, check=True).stdout.split()
found = [f for p in files if not p.startswith("src/data/") for f in functions(p)]
for n, path, line, head in sorted(found, reverse=True)[: int(sys.argv[1]) if len(sys.argv) > 1 else 10]:
    print(f"{n:4d}  {path}:{line}  {head[:90]}")
