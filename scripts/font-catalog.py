#!/usr/bin/env python3
"""Writes the shipped font catalogue (Engine/Typography/GoogleFontsCatalog.json).

The catalogue is a stand-in copy in the format of "catalog.json": the
families of the Debian font packages named in scripts/packages.txt, each
with its weights, italics and variation axes read from the installed font
files with FreeType (through ctypes), and a category from a small table of
name patterns. The first weekly refresh from the font service replaces it.

Usage: scripts/font-catalog.py [output]   (the packages must be installed)
"""
import ctypes
import ctypes.util
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "Engine", "Typography", "GoogleFontsCatalog.json")

# Family name patterns to the service's category words, first match wins.
CATEGORIES = [
    (r"Mono\b|Code\b", "Monospace"),
    (r"Serif\b(?! Display)|Serif Display", "Serif"),
    (r"Sans\b|^Inter\b", "Sans Serif"),
    (r"Music|Symbols|Emoji|Math", "Display"),
]
# Families the font matcher should try first (lower is more popular).
POPULARITY = ["Inter", "DejaVu Sans", "DejaVu Serif", "JetBrains Mono", "DejaVu Sans Mono"]

FT_STYLE_FLAG_ITALIC = 1


class FaceRec(ctypes.Structure):
    _fields_ = [("num_faces", ctypes.c_long), ("face_index", ctypes.c_long),
                ("face_flags", ctypes.c_long), ("style_flags", ctypes.c_long),
                ("num_glyphs", ctypes.c_long), ("family_name", ctypes.c_char_p),
                ("style_name", ctypes.c_char_p)]


class VarAxis(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("minimum", ctypes.c_long), ("default", ctypes.c_long),
                ("maximum", ctypes.c_long), ("tag", ctypes.c_ulong), ("strid", ctypes.c_uint)]


class MMVar(ctypes.Structure):
    _fields_ = [("num_axis", ctypes.c_uint), ("num_designs", ctypes.c_uint),
                ("num_namedstyles", ctypes.c_uint), ("axis", ctypes.POINTER(VarAxis)),
                ("namedstyle", ctypes.c_void_p)]


ft = ctypes.CDLL(ctypes.util.find_library("freetype") or "libfreetype.so.6")
ft.FT_Get_Sfnt_Table.restype = ctypes.c_void_p
library = ctypes.c_void_p()
assert ft.FT_Init_FreeType(ctypes.byref(library)) == 0


def describe(path):
    face = ctypes.POINTER(FaceRec)()
    if ft.FT_New_Face(library, path.encode(), 0, ctypes.byref(face)) != 0:
        return None
    rec = face.contents
    family = rec.family_name.decode("utf-8", "replace") if rec.family_name else None
    italic = bool(rec.style_flags & FT_STYLE_FLAG_ITALIC)
    os2 = ft.FT_Get_Sfnt_Table(face, 2)  # FT_SFNT_OS2
    weight = ctypes.cast(os2 + 4, ctypes.POINTER(ctypes.c_ushort)).contents.value if os2 else 400
    axes = []
    mm = ctypes.POINTER(MMVar)()
    if ft.FT_Get_MM_Var(face, ctypes.byref(mm)) == 0:
        for i in range(mm.contents.num_axis):
            a = mm.contents.axis[i]
            tag = a.tag.to_bytes(4, "big").decode("latin-1")
            axes.append({"tag": tag, "min": a.minimum / 65536, "max": a.maximum / 65536})
        ft.FT_Done_MM_Var(library, mm)
    ft.FT_Done_Face(face)
    return family, weight, italic, axes


def font_files():
    packages = [line.strip() for line in open(os.path.join(ROOT, "scripts", "packages.txt"))
                if line.strip().startswith("fonts-")]
    for package in packages:
        listing = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True)
        for path in sorted(listing.stdout.split("\n")):
            if path.lower().endswith((".ttf", ".otf")) and os.path.isfile(path):
                yield path


def category(family):
    for pattern, word in CATEGORIES:
        if re.search(pattern, family):
            return word
    return "Sans Serif"


def main():
    families = {}
    for path in font_files():
        described = describe(path)
        if not described or not described[0]:
            continue
        name, weight, italic, axes = described
        entry = families.setdefault(name, {"weights": set(), "italics": False, "axes": {}})
        wght = next((a for a in axes if a["tag"] == "wght"), None)
        if wght:
            entry["weights"].update(w for w in range(100, 1000, 100) if wght["min"] <= w <= wght["max"])
        else:
            entry["weights"].add(int(round(weight / 100.0) * 100) or 100)
        entry["italics"] |= italic
        for a in axes:
            entry["axes"].setdefault(a["tag"], a)
    out = []
    for name in sorted(families):
        e = families[name]
        out.append({
            "family": name,
            "category": category(name),
            "popularity": POPULARITY.index(name) + 1 if name in POPULARITY else None,
            "weights": sorted(e["weights"]),
            "italics": e["italics"],
            "width": None,
            "thickness": None,
            "axes": [e["axes"][t] for t in sorted(e["axes"])],
        })
    target = sys.argv[1] if len(sys.argv) > 1 else OUTPUT
    with open(target, "w") as f:
        json.dump(out, f, separators=(",", ":"))
        f.write("\n")
    print(f"{target}: {len(out)} families")


main()
