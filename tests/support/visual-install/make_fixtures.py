#!/usr/bin/env python3
"""Writes the small archives the model-installation tests serve from the
loopback stand-in. Run it from anywhere; it writes next to itself, and the
same run always writes the same bytes (fixed dates, stored entries).

  tokenizer.zip          tokenizer/tokenizer.json
  ImageEncoder.pt.zip    ImageEncoder.pt at the top level
  TextEncoder.pt.zip     TextEncoder.pt at the top level
  no-model.zip           an encoder archive without its .pt
  link.zip               a link "escape" to /tmp, a file written through it,
                         and ImageEncoder.pt
  lone-link.zip          a link "escape" to /tmp beside ImageEncoder.pt (unzip
                         itself unpacks this one without complaint)
  dotdot.zip             "../x" beside ImageEncoder.pt
  absolute.zip           "/tmp/qor-absolute-x" beside ImageEncoder.pt

The .pt files are not models: the tests install a fake loader that reads
the first line ("image" or "tokens") as the encoder's input.
"""

import os
import stat
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATE = (2024, 1, 1, 12, 0, 0)


def entry(name, mode=0o644, kind=stat.S_IFREG):
    info = zipfile.ZipInfo(name, DATE)
    info.create_system = 3  # Unix, so the mode bits below are what unzip reads
    info.external_attr = (kind | mode) << 16
    info.compress_type = zipfile.ZIP_STORED
    return info


def write(name, entries):
    with zipfile.ZipFile(os.path.join(HERE, name), "w") as archive:
        for info, data in entries:
            archive.writestr(info, data)


def folder(name):
    info = entry(name, 0o755, stat.S_IFDIR)
    info.external_attr |= 0x10  # the MS-DOS directory flag
    return info


TOKENIZER = b'{"model": {"type": "BPE", "vocab": {"<pad>": 0, "<eos>": 1}, "merges": []}}\n'
IMAGE = b"image\nstand-in image encoder\n"
TEXT = b"tokens\nstand-in text encoder\n"

write("tokenizer.zip", [(folder("tokenizer/"), b""),
                        (entry("tokenizer/tokenizer.json"), TOKENIZER)])
write("ImageEncoder.pt.zip", [(entry("ImageEncoder.pt"), IMAGE)])
write("TextEncoder.pt.zip", [(entry("TextEncoder.pt"), TEXT)])
write("no-model.zip", [(entry("README.txt"), b"no model here\n")])
write("link.zip", [(entry("escape", 0o777, stat.S_IFLNK), b"/tmp"),
                   (entry("escape/qor-through-link.txt"), b"written through a link\n"),
                   (entry("ImageEncoder.pt"), IMAGE)])
write("lone-link.zip", [(entry("escape", 0o777, stat.S_IFLNK), b"/tmp"),
                        (entry("ImageEncoder.pt"), IMAGE)])
write("dotdot.zip", [(entry("../x"), b"outside\n"), (entry("ImageEncoder.pt"), IMAGE)])
write("absolute.zip", [(entry("/tmp/qor-absolute-x"), b"outside\n"),
                       (entry("ImageEncoder.pt"), IMAGE)])
