#!/usr/bin/env python3
"""Lists the include cycles between the folders of each top folder.

Within a top folder T (Engine, Agent, UI, Platform, ...), folder A reaches
folder B when a file in T/A includes "T/B/...". A top may be a deeper folder
whose sub-folders form a level of their own (Agent/Executor/Tools, whose
folders are the tool families); files directly in a top belong to no folder. A cycle is a group of
folders that all reach each other (a strongly connected component of that
graph with more than one folder). Each cycle is printed with the includes
that bind it, one "A -> B  (file)" line per folder edge. Prints nothing and
exits 0 when there is no cycle; exits 1 otherwise. scripts/check-source.sh
runs it.

    scripts/include-cycles.py [-v] [TOP...]   # default: every top folder
                                              # -v: every include of each edge
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOPS = ["Platform", "Engine", "Agent", "Agent/Executor/Tools", "Design", "UI", "App"]


def folder_graph(top):
    include = re.compile(r'^\s*#\s*include\s*"' + re.escape(top) + r'/([^/"]+)/[^"]*"', re.M)
    files = subprocess.run(["git", "ls-files", f"{top}/*.cpp", f"{top}/*.h"], cwd=ROOT,
                           check=True, capture_output=True, text=True).stdout.split()
    edges = {}  # (from, to) -> [file, ...]
    folders = set()
    for path in files:
        parts = path[len(top) + 1:].split("/")
        if len(parts) < 2:
            continue
        src = parts[0]
        folders.add(src)
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for dst in include.findall(text):
            if dst != src:
                edges.setdefault((src, dst), []).append(path)
    return folders, edges


def strongly_connected(folders, edges):
    succ = {f: sorted({b for (a, b) in edges if a == f}) for f in folders}
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in succ.get(v, []):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            groups.append(sorted(group))

    for f in sorted(folders):
        if f not in index:
            visit(f)
    return [g for g in groups if len(g) > 1]


def main():
    args = sys.argv[1:]
    verbose = "-v" in args
    tops = [a.rstrip("/") for a in args if a != "-v"] or TOPS
    found = 0
    for top in tops:
        folders, edges = folder_graph(top)
        for group in sorted(strongly_connected(folders, edges), key=len, reverse=True):
            found += 1
            members = set(group)
            print(f"cycle {found}: {len(group)} of {len(folders)} {top} folders: {' '.join(group)}")
            for (a, b), paths in sorted(edges.items()):
                if a in members and b in members:
                    shown = paths if verbose else paths[:1]
                    more = "" if verbose or len(paths) == 1 else f" (+{len(paths) - 1} more)"
                    print(f"  {a} -> {b}  ({', '.join(shown)}{more})")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
