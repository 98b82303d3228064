#!/usr/bin/python3
"""Writes random-weight base-size encoders for VisualEmbedBench.

  image PATH   ViT-B/16 image tower: 224 px RGB 0..1 in, patches of 16
               (196 tokens), 768 wide, 12 pre-norm layers of 12 heads and a
               3072 MLP, then an attention-pooling head: [N, 768] out.
  text PATH    the text tower of the same width and depth over [1, 64] int32
               ids, pooled at the last token: [1, 768] out. Its vocabulary is
               32,768 rows rather than the tokenizer's 256,000: a lookup costs
               the same whatever the table's height, and the smaller table
               keeps the file at ~440 MB instead of ~1.1 GB.

Each file is TorchScript with the extra file "qor-visual.json" the
application's loader checks. The weights are random (seeded): speed does
not depend on them. The files are large, so they are made at bench time and
never committed. Needs Debian's python3-torch.
"""

import json
import math
import os
import sys

import torch
from torch import nn

WIDTH = 768
LAYERS = 12
HEADS = 12
MLP = 3072
PATCH = 16
SIZE = 224
TOKENS = 64
VOCABULARY = 32768


class Attention(nn.Module):
    def __init__(self):
        super().__init__()
        self.qkv = nn.Linear(WIDTH, 3 * WIDTH)
        self.out = nn.Linear(WIDTH, WIDTH)

    def forward(self, x):
        n, t, _ = x.shape
        qkv = self.qkv(x).reshape(n, t, 3, HEADS, WIDTH // HEADS).permute(2, 0, 3, 1, 4)
        q, k, v = qkv.unbind(0)
        weights = torch.softmax(q @ k.transpose(-2, -1) / math.sqrt(WIDTH // HEADS), dim=-1)
        return self.out((weights @ v).transpose(1, 2).reshape(n, t, WIDTH))


class Layer(nn.Module):
    def __init__(self):
        super().__init__()
        self.norm1 = nn.LayerNorm(WIDTH, eps=1e-6)
        self.attention = Attention()
        self.norm2 = nn.LayerNorm(WIDTH, eps=1e-6)
        self.mlp = nn.Sequential(nn.Linear(WIDTH, MLP), nn.GELU(approximate="tanh"),
                                 nn.Linear(MLP, WIDTH))

    def forward(self, x):
        x = x + self.attention(self.norm1(x))
        return x + self.mlp(self.norm2(x))


class ImageTower(nn.Module):
    def __init__(self):
        super().__init__()
        self.patches = nn.Conv2d(3, WIDTH, PATCH, stride=PATCH)
        self.position = nn.Parameter(torch.randn(1, (SIZE // PATCH) ** 2, WIDTH) * 0.02)
        self.layers = nn.Sequential(*[Layer() for _ in range(LAYERS)])
        self.norm = nn.LayerNorm(WIDTH, eps=1e-6)
        self.probe = nn.Parameter(torch.randn(1, 1, WIDTH) * 0.02)
        self.pool = nn.MultiheadAttention(WIDTH, HEADS, batch_first=True)
        self.pool_norm = nn.LayerNorm(WIDTH, eps=1e-6)
        self.pool_mlp = nn.Sequential(nn.Linear(WIDTH, MLP), nn.GELU(approximate="tanh"),
                                      nn.Linear(MLP, WIDTH))

    def forward(self, image):
        x = self.patches(image * 2.0 - 1.0).flatten(2).transpose(1, 2) + self.position
        x = self.norm(self.layers(x))
        probe = self.probe.expand(x.shape[0], -1, -1)
        pooled = self.pool(probe, x, x, need_weights=False)[0]
        pooled = pooled + self.pool_mlp(self.pool_norm(pooled))
        return pooled[:, 0]


class TextTower(nn.Module):
    def __init__(self):
        super().__init__()
        self.tokens = nn.Embedding(VOCABULARY, WIDTH)
        self.position = nn.Parameter(torch.randn(1, TOKENS, WIDTH) * 0.02)
        self.layers = nn.Sequential(*[Layer() for _ in range(LAYERS)])
        self.norm = nn.LayerNorm(WIDTH, eps=1e-6)
        self.head = nn.Linear(WIDTH, WIDTH)

    def forward(self, ids):
        x = self.tokens(ids.long() % VOCABULARY) + self.position
        x = self.norm(self.layers(x))
        return self.head(x[:, -1])


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("image", "text"):
        sys.exit("usage: make_base_tower.py image|text PATH")
    kind, path = sys.argv[1], sys.argv[2]
    torch.manual_seed(16)
    if kind == "image":
        model, example = ImageTower().eval(), torch.rand(2, 3, SIZE, SIZE)
        info = {"input": "image", "size": SIZE, "dimension": WIDTH}
    else:
        model, example = TextTower().eval(), torch.randint(0, 1000, (1, TOKENS), dtype=torch.int32)
        info = {"input": "tokens", "size": TOKENS, "dimension": WIDTH}
    with torch.no_grad():
        traced = torch.jit.trace(model, example)
    partial = path + ".partial"
    torch.jit.save(traced, partial, _extra_files={"qor-visual.json": json.dumps(info)})
    os.replace(partial, path)
    print(path, os.path.getsize(path), "bytes")


if __name__ == "__main__":
    main()
