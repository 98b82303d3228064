#!/usr/bin/python3
"""Regenerates the tiny stand-in encoders of the picture-search tests.

They have the inputs, outputs and "qor-visual.json" of the real encoders but
compute something a test can predict:

  ImageEncoder.pt  [N, 3, 32, 32] RGB floats 0..1 -> [N, 768]: the frame's
                   mean red, green and blue on axes 0, 1 and 2, zeros elsewhere
                   (a black frame gives the zero vector).
  TextEncoder.pt   [1, 64] int32 token ids -> [1, 768]: the sum of one row per
                   token; the rows of "red", "green" and "blue" are the unit
                   vectors of axes 0, 1 and 2, every other row is zero.
  tokenizer/tokenizer.json  the hand-made vocabulary and merges that spell
                   those three words.

Broken ones for the loader's checks:
  NoInfo.pt        an image encoder without "qor-visual.json".
  WrongDimension.pt  declares and gives 512 values.
  WrongOutput.pt   declares 768 values and gives 3.
  WrongTokens.pt   a text encoder that declares rows of 32 tokens.

Run from anywhere with Debian's python3-torch:
  /usr/bin/python3 tests/support/visual/make_tiny_encoders.py
"""

import json
import os

import torch

HERE = os.path.dirname(os.path.abspath(__file__))
DIMENSION = 768
IMAGE_SIZE = 32
TOKENS = 64


class MeanColour(torch.nn.Module):
    def __init__(self, dimension: int, axes: int):
        super().__init__()
        self.dimension = dimension
        self.axes = axes

    def forward(self, image: torch.Tensor) -> torch.Tensor:
        mean = image.mean(dim=[2, 3])[:, : self.axes]
        pad = torch.zeros(image.shape[0], self.dimension - self.axes, dtype=image.dtype)
        return torch.cat([mean, pad], dim=1)


class SumOfRows(torch.nn.Module):
    def __init__(self, table: torch.Tensor):
        super().__init__()
        self.table = torch.nn.Parameter(table, requires_grad=False)

    def forward(self, tokens: torch.Tensor) -> torch.Tensor:
        return self.table[tokens.long()].sum(dim=1)


# Token ids: the usual special ones first, then single characters, then the
# merged pieces. Merges are listed so that each word merges left to right
# without a pair of another word getting in the way.
SPECIAL = ["<pad>", "<eos>", "<bos>", "<unk>"]
CHARACTERS = ["\u2581", "r", "e", "d", "g", "n", "b", "l", "u"]
MERGES = [
    ["g", "r"], ["gr", "e"], ["gre", "e"], ["gree", "n"],
    ["r", "e"], ["re", "d"],
    ["b", "l"], ["bl", "u"], ["blu", "e"],
]


def vocabulary():
    names = SPECIAL + CHARACTERS
    for left, right in MERGES:
        joined = left + right
        if joined not in names:
            names.append(joined)
    return {name: i for i, name in enumerate(names)}


def encode(vocab, ranks, text, length):
    """The tokenizer's algorithm, to check the file spells the words."""
    text = text.lower().strip().replace(" ", "\u2581")
    symbols = []
    for ch in text:
        if ch in vocab:
            symbols.append(ch)
        else:
            symbols += ["<0x%02X>" % b for b in ch.encode("utf-8")]
    while len(symbols) >= 2:
        best = None
        for i in range(len(symbols) - 1):
            rank = ranks.get(symbols[i] + " " + symbols[i + 1])
            if rank is not None and (best is None or rank < best[0]):
                best = (rank, i)
        if best is None:
            break
        i = best[1]
        symbols[i : i + 2] = [symbols[i] + symbols[i + 1]]
    ids = [vocab.get(s, vocab.get("<unk>", 3)) for s in symbols][: length - 1]
    ids.append(vocab.get("<eos>", 1))
    return ids + [0] * (length - len(ids))


def save(module, name, info):
    extra = {} if info is None else {"qor-visual.json": json.dumps(info)}
    path = os.path.join(HERE, name)
    torch.jit.save(torch.jit.script(module), path, _extra_files=extra)
    print(path, os.path.getsize(path), "bytes")


def main():
    vocab = vocabulary()
    ranks = {" ".join(pair): i for i, pair in enumerate(MERGES)}
    for word in ("red", "green", "blue"):
        assert encode(vocab, ranks, word, TOKENS)[:2] == [vocab[word], vocab["<eos>"]], word

    os.makedirs(os.path.join(HERE, "tokenizer"), exist_ok=True)
    tokenizer = {"version": "1.0", "model": {"type": "BPE", "vocab": vocab, "merges": MERGES}}
    with open(os.path.join(HERE, "tokenizer", "tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump(tokenizer, f, ensure_ascii=False, indent=1)
        f.write("\n")

    table = torch.zeros(len(vocab), DIMENSION)
    for axis, word in enumerate(("red", "green", "blue")):
        table[vocab[word], axis] = 1.0

    image_info = {"input": "image", "size": IMAGE_SIZE, "dimension": DIMENSION}
    text_info = {"input": "tokens", "size": TOKENS, "dimension": DIMENSION}
    save(MeanColour(DIMENSION, 3), "ImageEncoder.pt", image_info)
    save(SumOfRows(table), "TextEncoder.pt", text_info)
    save(MeanColour(DIMENSION, 3), "NoInfo.pt", None)
    save(MeanColour(512, 3), "WrongDimension.pt",
         {"input": "image", "size": IMAGE_SIZE, "dimension": 512})
    save(MeanColour(3, 3), "WrongOutput.pt", image_info)
    save(SumOfRows(table), "WrongTokens.pt", {"input": "tokens", "size": 32, "dimension": DIMENSION})


if __name__ == "__main__":
    main()
