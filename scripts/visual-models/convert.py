#!/usr/bin/python3
"""Builds the picture-search encoders from the public SigLIP 2 checkpoint.

Reads a downloaded SigLIP 2 base checkpoint folder ("model.safetensors",
"tokenizer.json", and "config.json" when present), rebuilds its image and
text towers in plain torch, traces each with torch.jit.trace and either
installs the three model files into the application's models folder or
writes the three release archives with their sizes and SHA-256 digests.

Runs on Debian's python3-torch and python3-numpy; nothing else is needed
(the safetensors file is read here, Debian 12 has no package for it).

Contract of the files written (read by the application):
- "ImageEncoder.pt": input float RGB 0...1, [N, 3, S, S] (S = 224 for the
  base checkpoint); the tower applies the model's own normalisation
  (x - 0.5) / 0.5. Output [N, D], not normalised.
- "TextEncoder.pt": input int32 token ids [N, L] (L = 64); output [N, D].
- each carries the extra file "qor-visual.json":
  {"input": "image" | "tokens", "size": S | L, "dimension": D}.
- "tokenizer/tokenizer.json": the checkpoint's tokenizer file, unchanged.

Usage:
  convert.py CHECKPOINT_DIR                  install into the models folder
  convert.py CHECKPOINT_DIR --models DIR     install into DIR
  convert.py CHECKPOINT_DIR --archives DIR   write the release archives and
                                             print their manifest (JSON)
"""

import argparse
import hashlib
import json
import math
import os
import re
import shutil
import struct
import sys
import tempfile
import zipfile

try:
    import numpy as np
    import torch
    import torch.nn.functional as F
    from torch import nn
except ImportError as missing:
    sys.exit(f"convert.py: {missing}; it runs on Debian's python3-torch and python3-numpy "
             "(sudo apt-get install python3-torch python3-numpy) with /usr/bin/python3.")

MODELS_SUBFOLDER = os.path.join("qor-video", "models", "siglip2-ts1")
EXTRA_FILE = "qor-visual.json"
HASH_CHUNK = 4 * 1024 * 1024


class ConvertError(Exception):
    """A problem with the user's files, reported without a traceback."""


# ---------------------------------------------------------------------------
# The safetensors file: an 8-byte little-endian header length, a JSON header
# naming each tensor's dtype, shape and byte range, then the raw tensors.

_DTYPES = {"F32": np.dtype("<f4"), "F16": np.dtype("<f2"), "BF16": np.dtype("<u2")}


class SafeTensors:
    """The tensors of one safetensors file, read on demand as float32."""

    def __init__(self, path):
        self.path = path
        try:
            size = os.path.getsize(path)
            with open(path, "rb") as f:
                head = f.read(8)
                if len(head) != 8:
                    raise ConvertError(f"{path}: too short for a safetensors file")
                (length,) = struct.unpack("<Q", head)
                if length > min(size - 8, 100 * 1024 * 1024):
                    raise ConvertError(f"{path}: header length {length} does not fit the file")
                header = json.loads(f.read(length).decode("utf-8"))
        except OSError as e:
            raise ConvertError(f"{path}: {e.strerror or e}") from e
        except (UnicodeDecodeError, json.JSONDecodeError) as e:
            raise ConvertError(f"{path}: unreadable header ({e})") from e
        if not isinstance(header, dict):
            raise ConvertError(f"{path}: the header is not a JSON object")
        self._data_start = 8 + length
        self._data_size = size - self._data_start
        self._entries = {k: v for k, v in header.items() if k != "__metadata__"}
        self._map = None

    def names(self):
        return list(self._entries)

    def __contains__(self, name):
        return name in self._entries

    def shape(self, name):
        return tuple(int(d) for d in self._entry(name)["shape"])

    def array(self, name):
        """The tensor `name` as a float32 numpy array (a copy)."""
        entry = self._entry(name)
        dtype_name = entry.get("dtype")
        if dtype_name not in _DTYPES:
            raise ConvertError(f"{name}: unsupported dtype {dtype_name!r} (F32, F16, BF16 are read)")
        dtype = _DTYPES[dtype_name]
        shape = self.shape(name)
        begin, end = (int(x) for x in entry["data_offsets"])
        count = math.prod(shape)
        if not 0 <= begin <= end <= self._data_size or end - begin != count * dtype.itemsize:
            raise ConvertError(f"{name}: its byte range {begin}..{end} does not hold shape {shape} "
                               f"of {dtype_name} inside the file")
        if self._map is None:
            self._map = np.memmap(self.path, dtype=np.uint8, mode="r")
        raw = self._map[self._data_start + begin:self._data_start + end].view(dtype)
        if dtype_name == "BF16":
            values = (raw.astype(np.uint32) << 16).view(np.float32)
        else:
            values = raw.astype(np.float32)
        return values.reshape(shape)

    def _entry(self, name):
        try:
            return self._entries[name]
        except KeyError:
            raise ConvertError(f"{self.path}: no tensor {name!r}") from None


# ---------------------------------------------------------------------------
# Configuration: widths from the tensors' shapes; heads, epsilon and the
# activation from config.json (or --config), with the base model's values
# when it is absent.


def _layer_count(tensors, prefix):
    pattern = re.compile(re.escape(prefix) + r"encoder\.layers\.(\d+)\.")
    indices = {int(m.group(1)) for m in map(pattern.match, tensors.names()) if m}
    if not indices or indices != set(range(len(indices))):
        raise ConvertError(f"no complete run of {prefix}encoder.layers.N in the checkpoint")
    return len(indices)


def tower_configs(tensors, config):
    vision_json = config.get("vision_config", {}) if config else {}
    text_json = config.get("text_config", {}) if config else {}

    out, channels, patch, patch_w = tensors.shape("vision_model.embeddings.patch_embedding.weight")
    positions, width = tensors.shape("vision_model.embeddings.position_embedding.weight")
    side = math.isqrt(positions)
    if patch != patch_w or side * side != positions or width != out:
        raise ConvertError("the vision tower's patch and position embeddings do not agree")
    vision = {
        "width": width,
        "channels": channels,
        "patch": patch,
        "image_size": side * patch,
        "layers": _layer_count(tensors, "vision_model."),
        "heads": int(vision_json.get("num_attention_heads", width // 64)),
        "eps": float(vision_json.get("layer_norm_eps", 1e-6)),
        "act": vision_json.get("hidden_act", "gelu_pytorch_tanh"),
    }

    vocab, text_width = tensors.shape("text_model.embeddings.token_embedding.weight")
    length, _ = tensors.shape("text_model.embeddings.position_embedding.weight")
    projection, _ = tensors.shape("text_model.head.weight")
    text = {
        "width": text_width,
        "vocab": vocab,
        "length": length,
        "projection": projection,
        "layers": _layer_count(tensors, "text_model."),
        "heads": int(text_json.get("num_attention_heads", text_width // 64)),
        "eps": float(text_json.get("layer_norm_eps", 1e-6)),
        "act": text_json.get("hidden_act", "gelu_pytorch_tanh"),
    }
    for name, tower in (("vision", vision), ("text", text)):
        if tower["heads"] <= 0 or tower["width"] % tower["heads"]:
            raise ConvertError(f"{name} tower: width {tower['width']} does not split into "
                               f"{tower['heads']} heads")
        if tower["act"] not in ("gelu_pytorch_tanh", "gelu"):
            raise ConvertError(f"{name} tower: activation {tower['act']!r} is not supported")
    if projection != width:
        raise ConvertError(f"the towers give {width} and {projection} values; they must agree")
    return vision, text


# ---------------------------------------------------------------------------
# The towers. Attribute names follow the checkpoint's tensor names, so that
# each tower takes its tensors with load_state_dict(strict=True).


class Attention(nn.Module):
    def __init__(self, width, heads):
        super().__init__()
        self.heads = heads
        self.q_proj = nn.Linear(width, width)
        self.k_proj = nn.Linear(width, width)
        self.v_proj = nn.Linear(width, width)
        self.out_proj = nn.Linear(width, width)

    def _split(self, x):  # [N, T, C] -> [N, H, T, C / H]
        return x.reshape(x.shape[0], x.shape[1], self.heads, -1).transpose(1, 2)

    def forward(self, x):
        q, k, v = self._split(self.q_proj(x)), self._split(self.k_proj(x)), self._split(self.v_proj(x))
        scores = torch.matmul(q, k.transpose(-1, -2)) * (q.shape[-1] ** -0.5)
        mixed = torch.matmul(scores.softmax(dim=-1), v)
        return self.out_proj(mixed.transpose(1, 2).reshape(x.shape[0], x.shape[1], -1))


class Mlp(nn.Module):
    def __init__(self, width, hidden, act):
        super().__init__()
        self.approximate = "tanh" if act == "gelu_pytorch_tanh" else "none"
        self.fc1 = nn.Linear(width, hidden)
        self.fc2 = nn.Linear(hidden, width)

    def forward(self, x):
        return self.fc2(F.gelu(self.fc1(x), approximate=self.approximate))


class EncoderLayer(nn.Module):
    """Pre-norm block: x + attention(norm(x)), then x + mlp(norm(x))."""

    def __init__(self, width, heads, hidden, eps, act):
        super().__init__()
        self.layer_norm1 = nn.LayerNorm(width, eps=eps)
        self.self_attn = Attention(width, heads)
        self.layer_norm2 = nn.LayerNorm(width, eps=eps)
        self.mlp = Mlp(width, hidden, act)

    def forward(self, x):
        x = x + self.self_attn(self.layer_norm1(x))
        return x + self.mlp(self.layer_norm2(x))


class Encoder(nn.Module):
    def __init__(self, tower, hidden):
        super().__init__()
        self.layers = nn.ModuleList(
            EncoderLayer(tower["width"], tower["heads"], hidden, tower["eps"], tower["act"])
            for _ in range(tower["layers"]))

    def forward(self, x):
        for layer in self.layers:
            x = layer(x)
        return x


class PoolingAttention(nn.Module):
    """Multi-head attention of one query over all tokens, with the packed
    q/k/v projection of the checkpoint's pooling head."""

    def __init__(self, width, heads):
        super().__init__()
        self.heads = heads
        self.in_proj_weight = nn.Parameter(torch.empty(3 * width, width))
        self.in_proj_bias = nn.Parameter(torch.empty(3 * width))
        self.out_proj = nn.Linear(width, width)

    def forward(self, query, x):  # query [1, 1, C], x [N, T, C] -> [N, 1, C]
        wq, wk, wv = self.in_proj_weight.chunk(3)
        bq, bk, bv = self.in_proj_bias.chunk(3)
        q = F.linear(query, wq, bq).reshape(1, 1, self.heads, -1).transpose(1, 2)
        k = F.linear(x, wk, bk).reshape(x.shape[0], x.shape[1], self.heads, -1).transpose(1, 2)
        v = F.linear(x, wv, bv).reshape(x.shape[0], x.shape[1], self.heads, -1).transpose(1, 2)
        scores = torch.matmul(q, k.transpose(-1, -2)) * (q.shape[-1] ** -0.5)
        mixed = torch.matmul(scores.softmax(dim=-1), v)  # [N, H, 1, C / H]
        return self.out_proj(mixed.transpose(1, 2).reshape(x.shape[0], 1, -1))


class PoolingHead(nn.Module):
    """A learned probe attends over the tokens, then norm and a residual MLP."""

    def __init__(self, tower, hidden):
        super().__init__()
        width = tower["width"]
        self.probe = nn.Parameter(torch.empty(1, 1, width))
        self.attention = PoolingAttention(width, tower["heads"])
        self.layernorm = nn.LayerNorm(width, eps=tower["eps"])
        self.mlp = Mlp(width, hidden, tower["act"])

    def forward(self, x):
        pooled = self.attention(self.probe, x)
        pooled = pooled + self.mlp(self.layernorm(pooled))
        return pooled[:, 0]


class PatchEmbeddings(nn.Module):
    def __init__(self, tower):
        super().__init__()
        self.patch_embedding = nn.Conv2d(tower["channels"], tower["width"], tower["patch"],
                                         stride=tower["patch"])
        self.position_embedding = nn.Embedding((tower["image_size"] // tower["patch"]) ** 2,
                                               tower["width"])

    def forward(self, pixels):
        patches = self.patch_embedding(pixels).flatten(2).transpose(1, 2)
        return patches + self.position_embedding.weight


class ImageTower(nn.Module):
    """Float RGB 0...1 [N, 3, S, S] -> [N, D]."""

    def __init__(self, tower, hidden):
        super().__init__()
        self.embeddings = PatchEmbeddings(tower)
        self.encoder = Encoder(tower, hidden)
        self.post_layernorm = nn.LayerNorm(tower["width"], eps=tower["eps"])
        self.head = PoolingHead(tower, hidden)

    def forward(self, images):
        x = self.embeddings((images - 0.5) / 0.5)
        return self.head(self.post_layernorm(self.encoder(x)))


class TokenEmbeddings(nn.Module):
    def __init__(self, tower):
        super().__init__()
        self.token_embedding = nn.Embedding(tower["vocab"], tower["width"])
        self.position_embedding = nn.Embedding(tower["length"], tower["width"])

    def forward(self, tokens):
        return self.token_embedding(tokens.long()) + self.position_embedding.weight


class TextTower(nn.Module):
    """int32 ids [N, L] -> [N, D]: the last position's state through the head."""

    def __init__(self, tower, hidden):
        super().__init__()
        self.embeddings = TokenEmbeddings(tower)
        self.encoder = Encoder(tower, hidden)
        self.final_layer_norm = nn.LayerNorm(tower["width"], eps=tower["eps"])
        self.head = nn.Linear(tower["width"], tower["projection"])

    def forward(self, tokens):
        x = self.final_layer_norm(self.encoder(self.embeddings(tokens)))
        return self.head(x[:, -1, :])


def _load(module, tensors, prefix):
    """Copies each of the module's tensors from `prefix` + its name, one at a
    time (the text tower's embedding table alone is 0.8 GB)."""
    wanted = module.state_dict()
    missing = sorted(name for name in wanted if prefix + name not in tensors)
    if missing:
        raise ConvertError(f"the checkpoint lacks {', '.join(prefix + m for m in missing[:5])}"
                           + (" and more" if len(missing) > 5 else ""))
    with torch.no_grad():
        for name, target in wanted.items():
            value = torch.from_numpy(tensors.array(prefix + name))
            if tuple(value.shape) != tuple(target.shape):
                raise ConvertError(f"{prefix + name}: shape {tuple(value.shape)}, expected "
                                   f"{tuple(target.shape)}")
            target.copy_(value)
    return module.eval()


def build_towers(tensors, config):
    """The two towers in eval mode, with the checkpoint's weights."""
    vision, text = tower_configs(tensors, config)
    vision_hidden = tensors.shape("vision_model.encoder.layers.0.mlp.fc1.weight")[0]
    text_hidden = tensors.shape("text_model.encoder.layers.0.mlp.fc1.weight")[0]
    image = _load(ImageTower(vision, vision_hidden), tensors, "vision_model.")
    words = _load(TextTower(text, text_hidden), tensors, "text_model.")
    return image, words, vision, text


# ---------------------------------------------------------------------------
# Tracing, checking and writing.


def example_inputs(vision, text, batch, seed=0):
    generator = torch.Generator().manual_seed(seed)
    images = torch.rand(batch, vision["channels"], vision["image_size"], vision["image_size"],
                        generator=generator)
    tokens = torch.randint(0, text["vocab"], (batch, text["length"]), generator=generator,
                           dtype=torch.int64).to(torch.int32)
    return images, tokens


def trace(module, example):
    with torch.no_grad():
        return torch.jit.trace(module, example, check_trace=False)


def largest_difference(a, b, example):
    with torch.no_grad():
        return float((a(example) - b(example)).abs().max())


def make_private_folders(path):
    """Creates `path` and its missing parents with mode 0700, as the
    application makes the folders of its data."""
    missing = []
    while path and not os.path.isdir(path):
        missing.append(path)
        path = os.path.dirname(path)
    for folder in reversed(missing):
        os.mkdir(folder, 0o700)


def save(traced, path, contract):
    """Writes the traced module with its contract, through a temporary file
    beside `path`, so `path` is either the old file or the whole new one.
    The file is the user's alone (0600), as the application's data files are."""
    folder = os.path.dirname(path) or "."
    fd, temporary = tempfile.mkstemp(prefix=".convert-", suffix=".pt", dir=folder)
    os.close(fd)
    try:
        torch.jit.save(traced, temporary,
                       _extra_files={EXTRA_FILE: json.dumps(contract, separators=(",", ":"))})
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def copy_file(source, path):
    folder = os.path.dirname(path)
    fd, temporary = tempfile.mkstemp(prefix=".convert-", dir=folder)
    os.close(fd)
    try:
        shutil.copyfile(source, temporary)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def read_tokenizer(path, vocab_rows):
    """Checks the tokenizer file as the application reads it, and that its ids
    fit the text tower's embedding table."""
    try:
        with open(path, "rb") as f:
            document = json.loads(f.read().decode("utf-8"))
    except OSError as e:
        raise ConvertError(f"{path}: {e.strerror or e}") from e
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise ConvertError(f"{path}: not JSON ({e})") from e
    model = document.get("model") if isinstance(document, dict) else None
    if not isinstance(model, dict) or not isinstance(model.get("vocab"), dict) \
            or not isinstance(model.get("merges"), list):
        raise ConvertError(f"{path}: no model.vocab object and model.merges list")
    ids = [v for v in model["vocab"].values() if isinstance(v, (int, float))]
    if ids and max(ids) >= vocab_rows:
        raise ConvertError(f"{path}: ids reach {int(max(ids))}, the text tower has {vocab_rows} rows")


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(HASH_CHUNK), b""):
            digest.update(chunk)
    return digest.hexdigest()


def write_zip(archive, entries):
    """`entries`: (name inside the archive, source file). Fixed timestamps and
    modes, so the same inputs give the same archive."""
    with zipfile.ZipFile(archive, "w", compression=zipfile.ZIP_DEFLATED, allowZip64=True) as z:
        for name, source in entries:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o100644 << 16
            info.file_size = os.path.getsize(source)
            with open(source, "rb") as src, z.open(info, "w") as dst:
                shutil.copyfileobj(src, dst, HASH_CHUNK)


def default_models_folder():
    """Where the application looks: $XDG_DATA_HOME (when absolute) or
    ~/.local/share, then qor-video/models/siglip2-ts1."""
    data = os.environ.get("XDG_DATA_HOME", "")
    if not os.path.isabs(data):
        data = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, MODELS_SUBFOLDER)


def read_config(checkpoint, config_path):
    path = config_path or os.path.join(checkpoint, "config.json")
    if not os.path.exists(path):
        if config_path:
            raise ConvertError(f"{config_path}: no such file")
        return None
    try:
        with open(path, "rb") as f:
            config = json.loads(f.read().decode("utf-8"))
    except (OSError, UnicodeDecodeError, json.JSONDecodeError) as e:
        raise ConvertError(f"{path}: unreadable ({e})") from e
    if not isinstance(config, dict):
        raise ConvertError(f"{path}: not a JSON object")
    return config


def convert(checkpoint, models=None, archives=None, config_path=None, log=print):
    """Converts and checks both towers; installs them into `models` or writes
    the archives into `archives`. Gives the archives' manifest (archives) or
    the installed paths (models)."""
    weights = os.path.join(checkpoint, "model.safetensors")
    tokenizer = os.path.join(checkpoint, "tokenizer.json")
    tensors = SafeTensors(weights)
    config = read_config(checkpoint, config_path)
    image, words, vision, text = build_towers(tensors, config)
    read_tokenizer(tokenizer, text["vocab"])
    dimension = text["projection"]
    log(f"image tower: {vision['layers']} layers, width {vision['width']}, {vision['heads']} heads, "
        f"{vision['image_size']} px; text tower: {text['layers']} layers, width {text['width']}, "
        f"{text['heads']} heads, {text['length']} tokens; {dimension} values")

    traced_image = trace(image, example_inputs(vision, text, 2)[0])
    traced_text = trace(words, example_inputs(vision, text, 1)[1])
    # The traced graphs must give what the towers give, at another batch size.
    check_images, check_tokens = example_inputs(vision, text, 3, seed=1)
    for name, a, b, x in (("image", image, traced_image, check_images),
                          ("text", words, traced_text, check_tokens)):
        difference = largest_difference(a, b, x)
        log(f"{name} tower: traced graph within {difference:.2e} of the module")
        if difference > 1e-4:
            raise ConvertError(f"the traced {name} tower differs from its module by {difference}")

    contracts = {
        "ImageEncoder.pt": (traced_image, {"input": "image", "size": vision["image_size"],
                                           "dimension": dimension}),
        "TextEncoder.pt": (traced_text, {"input": "tokens", "size": text["length"],
                                         "dimension": dimension}),
    }

    if archives is not None:
        os.makedirs(archives, exist_ok=True)
        manifest = []
        with tempfile.TemporaryDirectory(dir=archives, prefix=".convert-") as work:
            os.makedirs(os.path.join(work, "tokenizer"))
            copy_file(tokenizer, os.path.join(work, "tokenizer", "tokenizer.json"))
            jobs = [("tokenizer.zip", [("tokenizer/tokenizer.json",
                                        os.path.join(work, "tokenizer", "tokenizer.json"))])]
            for name, (traced, contract) in contracts.items():
                save(traced, os.path.join(work, name), contract)
                jobs.append((name + ".zip", [(name, os.path.join(work, name))]))
            for archive, entries in jobs:
                path = os.path.join(archives, archive)
                write_zip(path, entries)
                manifest.append({"name": archive, "sha256": sha256_of(path),
                                 "bytes": os.path.getsize(path)})
        return manifest

    folder = models or default_models_folder()
    make_private_folders(os.path.join(folder, "tokenizer"))
    written = []
    for name, (traced, contract) in contracts.items():
        save(traced, os.path.join(folder, name), contract)
        written.append(os.path.join(folder, name))
    # The tokenizer last: the application counts the models as installed
    # once all three files are there.
    copy_file(tokenizer, os.path.join(folder, "tokenizer", "tokenizer.json"))
    written.append(os.path.join(folder, "tokenizer", "tokenizer.json"))
    return written


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Builds the picture-search encoders from a SigLIP 2 checkpoint folder "
                    "(model.safetensors, tokenizer.json, optional config.json).")
    parser.add_argument("checkpoint", help="the downloaded checkpoint folder")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--models", metavar="DIR",
                       help=f"install into DIR (default: {default_models_folder()})")
    where.add_argument("--archives", metavar="DIR",
                       help="write tokenizer.zip, ImageEncoder.pt.zip and TextEncoder.pt.zip "
                            "into DIR and print their sizes and SHA-256 digests as JSON")
    parser.add_argument("--config", metavar="FILE",
                        help="the checkpoint's config.json (default: the one in the folder; "
                             "without one, 64-wide attention heads and the base model's values)")
    parser.add_argument("--threads", type=int, default=min(4, os.cpu_count() or 1),
                        help="threads for tracing and checking (default: %(default)s)")
    args = parser.parse_args(argv)
    torch.set_num_threads(max(1, args.threads))

    log = (lambda text: print(text, file=sys.stderr)) if args.archives else print
    try:
        result = convert(args.checkpoint, models=args.models, archives=args.archives,
                         config_path=args.config, log=log)
    except ConvertError as e:
        print(f"convert.py: {e}", file=sys.stderr)
        return 1
    if args.archives:
        print(json.dumps(result, indent=2))
    else:
        for path in result:
            print(f"installed {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
