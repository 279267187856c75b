#!/usr/bin/env python3
"""Keeps src/ one stack of layers.

Every #include "..." of a file under src/ is checked against the order of its
folders: a folder may include its own files and those of the folders below
it, never one above it nor one beside it on the same step. A module (a header
and its source, e.g. gpu/Programs.h and gpu/Programs.cpp) may not reach
itself again through the modules it includes. The operating system's,
the toolkits' and the GL headers are seen only in platform/. Each fault is
printed as file:line: what is wrong; the exit status is 1 when there is any.

    check_layers.py SRC_DIR
"""
import os
import re
import sys

# Lowest first; folders on one step do not include each other.
STACK = [
    ["platform"],
    ["common"],
    ["content"],
    ["assets", "audio", "timeline"],
    ["gpu"],
    ["graph"],
    ["scenes"],
    ["app"],
]
STEP = {folder: step for step, folders in enumerate(STACK) for folder in folders}
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
# Headers of the system, the toolkits and GL, by name or by how they begin:
# only platform/ includes them (the rest reaches GL through common/GlApi.h).
PLATFORM_ONLY = ("unistd.h", "fcntl.h", "dlfcn.h", "pthread.h", "poll.h", "dirent.h", "termios.h",
                 "windows.h", "mmsystem.h")
PLATFORM_ONLY_FOLDERS = ("sys/", "SDL", "gtk/", "gdk/", "glib", "EGL/", "GL/", "KHR/", "X11/")


def source_files(root):
    for folder, folders, names in os.walk(root):
        folders.sort()
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/")


def resolve(root, including, included):
    """The included file's path under root, or None when it is not under it
    (a system header, a generated one)."""
    for candidate in (included, os.path.join(os.path.dirname(including), included)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def module_of(path):
    return os.path.splitext(path)[0]


def shortest_path(edges, members, start, goal):
    """The modules from start to goal (both included), inside members."""
    paths = {start: [start]}
    queue = [start]
    while queue:
        node = queue.pop(0)
        if node == goal:
            return paths[node]
        for nxt in sorted(edges.get(node, ())):
            if nxt in members and nxt not in paths:
                paths[nxt] = paths[node] + [nxt]
                queue.append(nxt)
    raise AssertionError("members of one group reach each other")


def find_circles(edges):
    """Every strongly connected group of more than one module, as a list of
    modules in a circle (each includes the next, the last the first)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)

    # One circle through each include inside a group: the include and the
    # shortest way back, each circle named once.
    circles, seen = [], set()
    for group in groups:
        members = set(group)
        for first in group:
            for second in sorted(edges.get(first, ())):
                if second not in members:
                    continue
                back = shortest_path(edges, members, second, first)
                circle = [first] + back[:-1]
                turn = circle.index(min(circle))
                circle = circle[turn:] + circle[:turn]
                if tuple(circle) not in seen:
                    seen.add(tuple(circle))
                    circles.append(circle)
    return circles


def main(argv):
    if len(argv) != 2:
        print("usage: check_layers.py SRC_DIR", file=sys.stderr)
        return 2
    root = argv[1]
    if not os.path.isdir(root):
        print(f"check_layers.py: {root} is not a folder", file=sys.stderr)
        return 2

    faults = []
    edges = {}  # module -> modules it includes
    where = {}  # (module, module) -> first file:line that makes the edge
    for path in source_files(root):
        folder = path.split("/")[0]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                system = SYSTEM_INCLUDE.match(line)
                if system and folder != "platform":
                    name = system.group(1)
                    if name in PLATFORM_ONLY or name.startswith(PLATFORM_ONLY_FOLDERS):
                        faults.append(f"{os.path.join(root, path)}:{number}: <{name}> is a system header, "
                                      "seen only in platform/")
                    continue
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, match.group(1))
                if target is None:
                    continue
                place = f"{os.path.join(root, path)}:{number}"
                to = target.split("/")[0]
                if folder in STEP and to in STEP and folder != to:
                    if STEP[to] > STEP[folder]:
                        faults.append(f"{place}: {folder}/ includes {target}, from {to}/ above it")
                    elif STEP[to] == STEP[folder]:
                        faults.append(f"{place}: {folder}/ includes {target}, from {to}/ beside it")
                elif folder in STEP and to not in STEP:
                    faults.append(f"{place}: {target} is in {to}/, a folder outside the stack")
                source, dest = module_of(path), module_of(target)
                if source != dest:
                    edges.setdefault(source, set()).add(dest)
                    where.setdefault((source, dest), place)
        if folder not in STEP:
            faults.append(f"{os.path.join(root, path)}:1: {folder}/ is a folder outside the stack")

    for circle in find_circles(edges):
        steps = []
        for i, module in enumerate(circle):
            nxt = circle[(i + 1) % len(circle)]
            steps.append(f"{where[(module, nxt)]} ({module} includes {nxt})")
        faults.append("include circle: " + ", ".join(steps))

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s) in {root}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
