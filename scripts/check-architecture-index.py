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

The page is read as Markdown too, since a code formatter run over it once
turned its opening into C++-shaped lines that still read as text:
  - it opens with the heading "# Architecture";
  - the table of pages (the first table, headed "| subsystem | page |") has
    its separator row and two cells in every row, and every `docs/…` or
    `bench/…` page it names exists;
  - every table of the page has as many cells in each row as in its header,
    and no heading line lacks the space after its "#".
Prints what fails and exits 1; exits 0 when every name holds.

    scripts/check-architecture-index.py               # checks the page
    scripts/check-architecture-index.py --self-test   # checks broken copies are refused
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


def cells(row):
    """The cells of a Markdown table row (outer pipes dropped, `\\|` kept)."""
    inner = row.strip()
    inner = inner[1:] if inner.startswith("|") else inner
    inner = inner[:-1] if inner.endswith("|") and not inner.endswith("\\|") else inner
    return [c.strip() for c in re.split(r"(?<!\\)\|", inner)]


def markdown_faults(text, root=ROOT):
    """What keeps the page from reading as the Markdown it is meant to be."""
    faults = []
    lines = text.splitlines()
    if not lines or lines[0] != "# Architecture":
        faults.append(f"the page opens with {lines[0]!r}, not \"# Architecture\"" if lines
                      else "the page is empty")
    fenced = False
    tables = []  # (first line number, [rows])
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        if re.match(r"#+[^#\s]", line):
            faults.append(f"line {number}: a heading without a space after its '#': {line[:40]!r}")
        if line.startswith("|"):
            if tables and tables[-1][0] + len(tables[-1][1]) == number:
                tables[-1][1].append(line)
            else:
                tables.append((number, [line]))
    for first, rows in tables:
        width = len(cells(rows[0]))
        if len(rows) < 2 or not all(re.fullmatch(r":?-{3,}:?", c) for c in cells(rows[1])):
            faults.append(f"line {first}: a table without its separator row")
        for offset, row in enumerate(rows):
            if len(cells(row)) != width:
                faults.append(f"line {first + offset}: {len(cells(row))} cells in a table of {width}")
    pages = next((rows for _, rows in tables if cells(rows[0]) == ["subsystem", "page"]), None)
    if pages is None:
        faults.append("no table of pages (\"| subsystem | page |\") on the page")
    else:
        if tables[0][1] is not pages:
            faults.append("the table of pages is not the page's first table")
        if len(pages) < 3:
            faults.append("the table of pages lists no page")
        for row in pages[2:]:
            named = re.findall(r"`([^`]+)`", cells(row)[-1])
            if not named:
                faults.append(f"the table of pages names no page in {row!r}")
            for page in named:
                if not re.fullmatch(r"(docs|bench)/[\w.-]+\.md", page):
                    faults.append(f"the table of pages names {page!r}, not a page path")
                elif not (pathlib.Path(root) / page).is_file():
                    faults.append(f"the table of pages names {page}, which does not exist")
    return faults


def self_test():
    """Broken copies of the page are refused and the page itself is not."""
    good = PAGE.read_text(encoding="utf-8")
    opening = good.split("## Where things live", 1)[0]
    cases = [
        ("the page as it stands", good, False),
        ("a heading run through a formatter", good.replace("# Architecture", "#Architecture", 1), True),
        ("a page path spaced out", good.replace("`docs/editing.md`", "`docs / editing.md`", 1), True),
        ("a page that does not exist", good.replace("`docs/agent.md`", "`docs/agents.md`", 1), True),
        ("a row split across lines",
         good.replace(opening, opening.replace("| subject mattes |", "| subject\nmattes |", 1), 1), True),
        ("the table of pages gone",
         good.replace("| subsystem | page |", "subsystem and page", 1), True),
    ]
    failures = 0
    for name, text, broken in cases:
        if bool(markdown_faults(text)) != broken:
            failures += 1
            print(f"check-architecture-index self-test: {name}: "
                  f"{'accepted' if broken else 'refused'}", file=sys.stderr)
    return 1 if failures else 0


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
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    text = PAGE.read_text(encoding="utf-8")
    faults = markdown_faults(text)
    for fault in faults:
        print(f"  {fault}", file=sys.stderr)
    if faults:
        print("check-architecture-index: docs/ARCHITECTURE.md does not read as Markdown (restore "
              "it from git; never run a code formatter over Markdown)", file=sys.stderr)
        return 1
    names = index_names(text)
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
