#!/usr/bin/env python3
"""Checks the index of docs/ARCHITECTURE.md against the source.

The index is the table under "## Where things live" (its rows; the prose
around it is not read). Every `Type::function` it names (a path before the type, `Outer::Type::function` and a trailing
"()" are allowed) must
  - be defined in a .h or .cpp under Platform/, Engine/, Agent/, UI/, App/
    or Design/: an out-of-line `Type::function(` definition, or a header
    that declares `class|struct|namespace Type` and `function(`;
  - be called outside the tests: a line of a source file (not under tests/,
    bench/ or fuzz/) that names `function(` (or `&Type::function`) in a
    file that also names `Type`, and is not its definition or declaration.
The check is grep-level on purpose: it catches a renamed or removed function
and a function only the tests still call, not every wrong sentence.
Prints what fails and exits 1; exits 0 when every name holds.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_DIRS = ("Platform", "Engine", "Agent", "UI", "App", "Design")
PAGE = ROOT / "docs" / "ARCHITECTURE.md"
DECL_WORDS = {"return", "co_return", "co_await", "co_yield", "else", "case", "throw", "new", "delete"}


def index_names(text):
    """The `A::b` names of the index table, as (type, function)."""
    section = re.search(r"^## Where things live\n(.*?)(?=^## )", text, re.S | re.M)
    if not section:
        sys.exit("check-architecture-index: no \"## Where things live\" index in docs/ARCHITECTURE.md")
    rows = "\n".join(l for l in section.group(1).splitlines() if l.startswith("|"))
    names = []
    for span in re.findall(r"`([^`]+)`", rows):
        span = re.sub(r"\(\)$", "", span.strip())
        span = span.rsplit("/", 1)[-1]
        if not re.fullmatch(r"[A-Za-z_]\w*(::[A-Za-z_]\w*)+", span):
            continue
        parts = span.split("::")
        names.append((span, parts[-2], parts[-1]))
    return names


def source_files():
    files = {}
    for top in SOURCE_DIRS:
        for path in (ROOT / top).rglob("*"):
            if path.suffix in (".h", ".cpp") and path.is_file():
                files[path] = path.read_text(encoding="utf-8", errors="replace")
    return files


def strip_comment(line):
    return line.split("//", 1)[0]


def is_definition(line, type_name, function):
    code = strip_comment(line)
    # An out-of-line definition starts at the first column with its type.
    if re.search(rf"\b{type_name}::{function}\s*\(", code) and re.match(r"[A-Za-z_]", code):
        if not code.rstrip().endswith(";") or re.match(r"\w[\w:<>,\s\*&]*\s[\*&]?\w", code):
            return True
    # A declaration: "ReturnType function(" with a type word before the name.
    m = re.search(rf"([\w>\*&\]]+)\s+[\*&]?{function}\s*\(", code)
    if m and m.group(1) not in DECL_WORDS and not re.search(rf"[.>:]{function}\s*\(", code):
        return True
    return False


def check(name, type_name, function, files):
    owner = re.compile(rf"\b(class|struct|namespace)\s+{type_name}\b")
    named = re.compile(rf"\b{function}\s*\(|&{type_name}::{function}\b")
    defined = any(
        re.search(rf"\b{type_name}::{function}\s*\(", text)
        or (path.suffix == ".h" and owner.search(text) and re.search(rf"\b{function}\s*\(", text))
        for path, text in files.items())
    if not defined:
        return f"{name}: no definition under {', '.join(SOURCE_DIRS)}"
    type_word = re.compile(rf"\b{type_name}\b")
    for path, text in files.items():
        if not type_word.search(text) or not named.search(text):
            continue
        for line in text.splitlines():
            if not named.search(strip_comment(line)):
                continue
            if not is_definition(line, type_name, function):
                return None
    return f"{name}: defined, but nothing outside the tests calls it"


def main():
    names = index_names(PAGE.read_text(encoding="utf-8"))
    if not names:
        sys.exit("check-architecture-index: the index names no Type::function")
    files = source_files()
    failures = [f for f in (check(n, t, fn, files) for n, t, fn in names) if f]
    for failure in failures:
        print(f"  {failure}", file=sys.stderr)
    if failures:
        print("check-architecture-index: the names above in docs/ARCHITECTURE.md's index do not hold "
              "(mend the index or the code)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
