#!/usr/bin/env python3
"""Lists the include cycles between the folders of each top folder.

Within a top folder T (Engine, Agent, UI, Platform, ...), folder A reaches
folder B when a file in T/A includes "T/B/...". A top may be a deeper folder
whose sub-folders form a level of their own (Agent/Executor/Tools, whose
folders are the tool families); files directly in a top belong to no folder. A cycle is a group of
folders that all reach each other (a strongly connected component of that
graph with more than one folder). Each cycle is printed with the includes
that bind it, one "A -> B  (file)" line per folder edge.

The tool families' level has neighbours the folder graph cannot see: the
executor's own files (Agent/Executor/*, one folder above the families, which
every family includes), the files directly in Agent/Executor/Tools (beside
the families, ToolBodies.h among them, which families include too) and
Support (which every family stands on). A family header reached from any of
them closes a cycle through every family that includes them, so two rules
hold whatever the graph says:
  - no header of the executor's own, nor one directly in Executor/Tools,
    includes a family (their .cpp files may: they are the dispatch wiring,
    included by nobody);
  - no file of Executor/Tools/Support includes a family.
Each include that breaks one is printed as "refused: file -> include".

An include is read in either form, "..." or <...>: a project header named in
angle brackets still binds its folders. check-source.sh refuses that form
for the project's own headers as well.

Prints nothing and exits 0 when there is no cycle and no refused include;
exits 1 otherwise. scripts/check-source.sh runs it.

    scripts/include-cycles.py [-v] [TOP...]   # default: every top folder
                                              # -v: every include of each edge
    scripts/include-cycles.py --self-test     # plants cycles in a scratch tree
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXECUTOR = "Agent/Executor"
FAMILIES = "Agent/Executor/Tools"
SUPPORT = "Support"
TOPS = ["Platform", "Engine", "Agent", "Agent/Executor/Tools", "Design", "UI", "App"]


def tracked(root, *patterns):
    return subprocess.run(["git", "ls-files", *patterns], cwd=root, check=True,
                          capture_output=True, text=True).stdout.split()


def include_of(prefix, capture):
    """An #include of a header under `prefix`, "..." or <...>; `capture` is
    the pattern of what follows the prefix's slash."""
    return re.compile(r'^\s*#\s*include\s*["<]' + re.escape(prefix) + "/" + capture + r'[">]',
                      re.M)


def folder_graph(top, root=ROOT):
    include = include_of(top, r'([^/"<>]+)/[^"<>]*')
    files = tracked(root, f"{top}/*.cpp", f"{top}/*.h")
    edges = {}  # (from, to) -> [file, ...]
    folders = set()
    for path in files:
        parts = path[len(top) + 1:].split("/")
        if len(parts) < 2:
            continue
        src = parts[0]
        folders.add(src)
        for dst in include.findall(read(root, path)):
            if dst != src:
                edges.setdefault((src, dst), []).append(path)
    return folders, edges


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def refused_family_includes(root=ROOT):
    """The (file, include) pairs that break the families' two outer rules."""
    include = re.compile(r'^\s*#\s*include\s*["<](' + re.escape(FAMILIES) +
                         r'/([^/"<>]+)/[^"<>]*)[">]', re.M)
    own_headers = [p for p in tracked(root, f"{EXECUTOR}/*.h") if p.count("/") == 2]
    own_headers += [p for p in tracked(root, f"{FAMILIES}/*.h") if p.count("/") == 3]
    support = tracked(root, f"{FAMILIES}/{SUPPORT}/*.cpp", f"{FAMILIES}/{SUPPORT}/*.h")
    refused = []
    for path in own_headers + support:
        for target, family in include.findall(read(root, path)):
            if family != SUPPORT:
                refused.append((path, target))
    return refused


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


def report(tops, root=ROOT, verbose=False, out=sys.stdout):
    """Prints each cycle of the tops and each refused include; answers their count."""
    found = 0
    for top in tops:
        folders, edges = folder_graph(top, root)
        for group in sorted(strongly_connected(folders, edges), key=len, reverse=True):
            found += 1
            members = set(group)
            print(f"cycle {found}: {len(group)} of {len(folders)} {top} folders: {' '.join(group)}",
                  file=out)
            for (a, b), paths in sorted(edges.items()):
                if a in members and b in members:
                    shown = paths if verbose else paths[:1]
                    more = "" if verbose or len(paths) == 1 else f" (+{len(paths) - 1} more)"
                    print(f"  {a} -> {b}  ({', '.join(shown)}{more})", file=out)
    if any(t == FAMILIES or FAMILIES.startswith(t + "/") for t in tops):
        for path, target in refused_family_includes(root):
            found += 1
            print(f"refused: {path} -> {target}  (the executor's headers, the headers beside "
                  "the families and Support include no tool family)", file=out)
    return found


def self_test():
    """Plants each kind of cycle in a scratch tree and checks it is refused."""
    base = {
        f"{EXECUTOR}/ToolServices.h": f'#include "{FAMILIES}/Support/EditHelp.h"\n',
        f"{EXECUTOR}/ToolDispatch.cpp": f'#include "{FAMILIES}/Text/TextTools.h"\n',
        f"{FAMILIES}/Support/EditHelp.h": f'#include "{EXECUTOR}/ToolServices.h"\n',
        f"{FAMILIES}/Text/TextTools.h": f'#include "{EXECUTOR}/ToolServices.h"\n'
                                        f'#include "{FAMILIES}/Support/EditHelp.h"\n',
        f"{FAMILIES}/Edit/EditTools.h": f'#include "{FAMILIES}/Support/EditHelp.h"\n'
                                        f'#include "{FAMILIES}/ToolBodies.h"\n',
        f"{FAMILIES}/ToolBodies.h": f'#include "{EXECUTOR}/ToolSpec.h"\n',
        f"{FAMILIES}/ToolBodies.cpp": f'#include "{FAMILIES}/Text/TextTools.h"\n',
        f"{EXECUTOR}/ToolSpec.h": "",
        "Engine/A/One.h": '#include "Engine/B/Two.h"\n',
        "Engine/B/Two.h": "",
    }
    cases = [
        ("the tree as it stands", {}, 0),
        ("an executor header includes a family",
         {f"{EXECUTOR}/ToolServices.h": f'#include "{FAMILIES}/Text/TextTools.h"\n'}, 1),
        ("Support includes a family",
         {f"{FAMILIES}/Support/EditHelp.h": f'#include "{FAMILIES}/Edit/EditTools.h"\n'}, 1),
        ("two families include each other",
         {f"{FAMILIES}/Edit/EditTools.h": f'#include "{FAMILIES}/Text/TextTools.h"\n',
          f"{FAMILIES}/Text/Extra.h": f'#include "{FAMILIES}/Edit/EditTools.h"\n'}, 1),
        ("two Engine folders include each other",
         {"Engine/B/Two.h": '#include "Engine/A/One.h"\n'}, 1),
        ("a header beside the families includes a family",
         {f"{FAMILIES}/ToolBodies.h": f'#include "{FAMILIES}/Text/TextTools.h"\n'}, 1),
        ("an executor header includes a family in angle brackets",
         {f"{EXECUTOR}/ToolServices.h": f'#include <{FAMILIES}/Text/TextTools.h>\n'}, 1),
        ("two Engine folders include each other, one in angle brackets",
         {"Engine/B/Two.h": '#include <Engine/A/One.h>\n'}, 1),
        ("two families include each other, one in angle brackets",
         {f"{FAMILIES}/Edit/EditTools.h": f'#include <{FAMILIES}/Text/TextTools.h>\n',
          f"{FAMILIES}/Text/Extra.h": f'#include "{FAMILIES}/Edit/EditTools.h"\n'}, 1),
    ]
    failures = 0
    for name, planted, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**base, **planted}.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            subprocess.run(["git", "init", "-q"], cwd=root, check=True)
            subprocess.run(["git", "add", "-A"], cwd=root, check=True)
            with open(os.devnull, "w") as sink:
                got = report(["Engine", "Agent", FAMILIES], root, out=sink)
        if (got > 0) != (expected > 0):
            failures += 1
            print(f"include-cycles self-test: {name}: found {got}, expected "
                  f"{'some' if expected else 'none'}", file=sys.stderr)
    return 1 if failures else 0


def main():
    args = sys.argv[1:]
    if args == ["--self-test"]:
        return self_test()
    verbose = "-v" in args
    tops = [a.rstrip("/") for a in args if a != "-v"] or TOPS
    return 1 if report(tops, verbose=verbose) else 0


if __name__ == "__main__":
    sys.exit(main())
