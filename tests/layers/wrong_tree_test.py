#!/usr/bin/env python3
"""The layer check on a small tree (wrong/) that breaks each rule once: an
upward include, an include beside, a circle of two modules, a system header
outside platform/. The check must fail and name each fault at its file and
line, and nothing more."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EXPECTED = [
    "wrong/assets/Beside.cpp:2: assets/ includes audio/Sound.h, from audio/ beside it",
    "wrong/common/System.cpp:3: <unistd.h> is a system header, seen only in platform/",
    "wrong/gpu/Upward.cpp:3: gpu/ includes app/Shell.h, from app/ above it",
    "include circle: wrong/graph/Left.h:2 (graph/Left includes graph/Right), "
    "wrong/graph/Right.cpp:3 (graph/Right includes graph/Left)",
    "4 layer fault(s) in wrong",
]

run = subprocess.run([sys.executable, os.path.join(HERE, "check_layers.py"), "wrong"], cwd=HERE,
                     capture_output=True, text=True)
lines = run.stdout.splitlines()
if run.returncode != 1 or lines != EXPECTED:
    print(f"exit status {run.returncode}, output:\n{run.stdout}{run.stderr}expected status 1 and:")
    print("\n".join(EXPECTED))
    sys.exit(1)
