#!/usr/bin/env python3
# The libraries and the test binaries compile in unity batches: the files of
# a batch share one translation unit, so two files' file-local helpers of the
# same name in the same namespace meet.
# A redefinition fails to compile, but an overload does not: a call in one
# file may silently pick the other file's helper. This lists every name that
# two files of one batch define at file scope (functions, types, constants),
# and exits 1 when there is one; such a file goes to QOR_UNITY_ALONE in
# tests/CMakeLists.txt (QOR_UNITY_ALONE_LIBS in CMakeLists.txt for a
# library's file) or renames its helper.
#   scripts/unity-clashes.py [build folder, default build/release]
import glob, os, re, sys

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
batches = glob.glob(os.path.join(build, "**", "CMakeFiles", "*", "Unity", "unity_*.cxx"),
                    recursive=True)
include = re.compile(r'#include "([^"]+)"')
# A file-scope definition starts in the first column: a function head, a
# struct or class, an alias or a constant.
defs = [
    re.compile(r"^(?!TEST|return|namespace|using namespace|#|//|}|static_assert)"
               r"[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]([A-Za-z_]\w*)\s*\((?:[^;]*|.*\})$"),
    re.compile(r"^(?:struct|class|enum(?: class)?)\s+([A-Za-z_]\w*)\s*(?:final\s*)?[:{]"),
    re.compile(r"^using\s+([A-Za-z_]\w*)\s*="),
    re.compile(r"^(?:static\s+)?(?:inline\s+)?(?:constexpr|const)\s+[\w:<>,\s\*&]+?\s([A-Za-z_]\w*)\s*(?:=|\{|\[)"),
]

namespace_open = re.compile(r"^(?:inline\s+)?namespace\s*([\w:]*)\s*\{\s*(?://.*)?$")
namespace_close = re.compile(r"^\}\s*//\s*namespace\b")

def names(path):
    found = set()
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except OSError:
        return found
    # Names are kept with the named namespaces around them (anonymous ones
    # add nothing: within one translation unit they are one namespace).
    scope = []
    for line in lines:
        opened = namespace_open.match(line)
        if opened:
            scope.append(opened.group(1) or "")
            continue
        if namespace_close.match(line) and scope:
            scope.pop()
            continue
        for d in defs:
            m = d.match(line)
            if m and m.group(1) not in ("main", "operator"):
                found.add("::".join([n for n in scope if n] + [m.group(1)]))
                # "constexpr double kA = 1, kB = 2;" defines every name.
                if d is defs[3]:
                    for more in re.findall(r",\s*([A-Za-z_]\w*)\s*(?:=|\{)", line):
                        found.add("::".join([n for n in scope if n] + [more]))
                break
    return found

clashes = 0
for batch in sorted(batches):
    files = include.findall(open(batch).read())
    seen = {}
    for f in files:
        for n in names(f):
            seen.setdefault(n, []).append(f)
    for n, where in sorted(seen.items()):
        if len(where) > 1:
            clashes += 1
            print(f"{os.path.basename(batch)}: '{n}' in " + ", ".join(os.path.relpath(w) for w in where))
if not batches:
    print("unity-clashes: no unity batches in", build)
sys.exit(1 if clashes else 0)
