#!/usr/bin/python3
"""scripts/visual-models/convert.py on a generated tiny checkpoint.

A checkpoint with the public one's tensor names and a tiny configuration is
written as a real safetensors file (F32, F16 and BF16 tensors, and one
integer tensor the towers do not use), converted, and the traced files are
compared with a reference forward built from torch's own transformer layer
and multi-head attention. Exits 77 (skipped) where python3-torch is missing.
"""

import hashlib
import json
import os
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

SKIPPED = 77
try:
    import numpy as np
    import torch
    import torch.nn.functional as F
    from torch import nn
except ImportError:
    print("skipped: python3-torch or python3-numpy is not installed")
    sys.exit(SKIPPED)

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "scripts", "visual-models",
                                        "convert.py"))

VISION = {"width": 32, "heads": 4, "layers": 2, "hidden": 64, "patch": 16, "image": 224}
TEXT = {"width": 32, "heads": 4, "layers": 2, "hidden": 48, "vocab": 300, "length": 64}
EPS = 1e-6
# Stored in a narrower type; the reference uses the stored values.
HALF = {"vision_model.embeddings.position_embedding.weight", "text_model.head.weight"}
BFLOAT = {"vision_model.embeddings.patch_embedding.weight",
          "text_model.embeddings.token_embedding.weight"}


def to_bfloat16_bits(values):
    return (values.astype(np.float32).view(np.uint32) >> 16).astype(np.uint16)


def write_safetensors(path, tensors, extra=()):
    """`tensors`: name -> (dtype name, numpy array of that dtype's bytes)."""
    header, blobs, offset = {"__metadata__": {"format": "pt"}}, [], 0
    for name, (dtype, array) in list(tensors.items()) + list(extra):
        data = np.ascontiguousarray(array).tobytes()
        header[name] = {"dtype": dtype, "shape": list(array.shape),
                        "data_offsets": [offset, offset + len(data)]}
        blobs.append(data)
        offset += len(data)
    text = json.dumps(header).encode("utf-8")
    text += b" " * (-len(text) % 8)
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", len(text)))
        f.write(text)
        for blob in blobs:
            f.write(blob)


def tiny_weights(seed=7):
    """name -> float32 array, with the public checkpoint's names and layout."""
    rng = np.random.default_rng(seed)
    w = {}

    def put(name, *shape, scale=0.2, centre=0.0):
        w[name] = (centre + scale * rng.standard_normal(shape)).astype(np.float32)

    def layers(prefix, width, hidden, count):
        for i in range(count):
            p = f"{prefix}encoder.layers.{i}."
            for norm in ("layer_norm1", "layer_norm2"):
                put(p + norm + ".weight", width, scale=0.1, centre=1.0)
                put(p + norm + ".bias", width, scale=0.1)
            for proj in ("q_proj", "k_proj", "v_proj", "out_proj"):
                put(p + f"self_attn.{proj}.weight", width, width)
                put(p + f"self_attn.{proj}.bias", width, scale=0.05)
            put(p + "mlp.fc1.weight", hidden, width)
            put(p + "mlp.fc1.bias", hidden, scale=0.05)
            put(p + "mlp.fc2.weight", width, hidden)
            put(p + "mlp.fc2.bias", width, scale=0.05)

    v, t = VISION, TEXT
    put("vision_model.embeddings.patch_embedding.weight", v["width"], 3, v["patch"], v["patch"],
        scale=0.05)
    put("vision_model.embeddings.patch_embedding.bias", v["width"], scale=0.05)
    put("vision_model.embeddings.position_embedding.weight", (v["image"] // v["patch"]) ** 2,
        v["width"])
    layers("vision_model.", v["width"], v["hidden"], v["layers"])
    put("vision_model.post_layernorm.weight", v["width"], scale=0.1, centre=1.0)
    put("vision_model.post_layernorm.bias", v["width"], scale=0.1)
    put("vision_model.head.probe", 1, 1, v["width"], scale=1.0)
    put("vision_model.head.attention.in_proj_weight", 3 * v["width"], v["width"])
    put("vision_model.head.attention.in_proj_bias", 3 * v["width"], scale=0.05)
    put("vision_model.head.attention.out_proj.weight", v["width"], v["width"])
    put("vision_model.head.attention.out_proj.bias", v["width"], scale=0.05)
    put("vision_model.head.layernorm.weight", v["width"], scale=0.1, centre=1.0)
    put("vision_model.head.layernorm.bias", v["width"], scale=0.1)
    put("vision_model.head.mlp.fc1.weight", v["hidden"], v["width"])
    put("vision_model.head.mlp.fc1.bias", v["hidden"], scale=0.05)
    put("vision_model.head.mlp.fc2.weight", v["width"], v["hidden"])
    put("vision_model.head.mlp.fc2.bias", v["width"], scale=0.05)

    put("text_model.embeddings.token_embedding.weight", t["vocab"], t["width"], scale=1.0)
    put("text_model.embeddings.position_embedding.weight", t["length"], t["width"])
    layers("text_model.", t["width"], t["hidden"], t["layers"])
    put("text_model.final_layer_norm.weight", t["width"], scale=0.1, centre=1.0)
    put("text_model.final_layer_norm.bias", t["width"], scale=0.1)
    put("text_model.head.weight", t["width"], t["width"])
    put("text_model.head.bias", t["width"], scale=0.05)
    put("logit_scale", 1)
    put("logit_bias", 1)

    # Round the narrow ones to what their files hold.
    for name in HALF:
        w[name] = w[name].astype(np.float16).astype(np.float32)
    for name in BFLOAT:
        w[name] = (to_bfloat16_bits(w[name]).astype(np.uint32) << 16).view(np.float32)
    return w


def write_checkpoint(folder, weights):
    stored = {}
    for name, value in weights.items():
        if name in HALF:
            stored[name] = ("F16", value.astype(np.float16))
        elif name in BFLOAT:
            stored[name] = ("BF16", to_bfloat16_bits(value))
        else:
            stored[name] = ("F32", value)
    unused = [("text_model.embeddings.position_ids",
               ("I64", np.arange(TEXT["length"], dtype=np.int64).reshape(1, -1)))]
    write_safetensors(os.path.join(folder, "model.safetensors"), stored, unused)
    vocab = {"<pad>": 0, "<eos>": 1, "<bos>": 2, "<unk>": 3}
    vocab.update({chr(ord("a") + i): 4 + i for i in range(26)})
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump({"model": {"type": "BPE", "vocab": vocab, "merges": ["a b"]}}, f)
    config = {"model_type": "siglip",
              "text_config": {"num_attention_heads": TEXT["heads"], "layer_norm_eps": EPS,
                              "hidden_act": "gelu_pytorch_tanh"},
              "vision_config": {"num_attention_heads": VISION["heads"], "layer_norm_eps": EPS,
                                "hidden_act": "gelu_pytorch_tanh"}}
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(config, f)


# ---------------------------------------------------------------------------
# The reference: torch's own pre-norm transformer layer and multi-head
# attention, loaded with the same tensors.


def gelu_tanh(x):
    return F.gelu(x, approximate="tanh")


def reference_layers(w, prefix, width, heads, hidden, count):
    blocks = []
    for i in range(count):
        p = f"{prefix}encoder.layers.{i}."
        layer = nn.TransformerEncoderLayer(width, heads, hidden, dropout=0.0, activation=gelu_tanh,
                                           layer_norm_eps=EPS, batch_first=True, norm_first=True)
        g = lambda name: torch.from_numpy(w[p + name])
        with torch.no_grad():
            layer.self_attn.in_proj_weight.copy_(torch.cat(
                [g("self_attn.q_proj.weight"), g("self_attn.k_proj.weight"),
                 g("self_attn.v_proj.weight")]))
            layer.self_attn.in_proj_bias.copy_(torch.cat(
                [g("self_attn.q_proj.bias"), g("self_attn.k_proj.bias"), g("self_attn.v_proj.bias")]))
            layer.self_attn.out_proj.weight.copy_(g("self_attn.out_proj.weight"))
            layer.self_attn.out_proj.bias.copy_(g("self_attn.out_proj.bias"))
            layer.linear1.weight.copy_(g("mlp.fc1.weight"))
            layer.linear1.bias.copy_(g("mlp.fc1.bias"))
            layer.linear2.weight.copy_(g("mlp.fc2.weight"))
            layer.linear2.bias.copy_(g("mlp.fc2.bias"))
            layer.norm1.weight.copy_(g("layer_norm1.weight"))
            layer.norm1.bias.copy_(g("layer_norm1.bias"))
            layer.norm2.weight.copy_(g("layer_norm2.weight"))
            layer.norm2.bias.copy_(g("layer_norm2.bias"))
        blocks.append(layer.eval())
    return blocks


def layer_norm(x, w, name):
    return F.layer_norm(x, x.shape[-1:], torch.from_numpy(w[name + ".weight"]),
                        torch.from_numpy(w[name + ".bias"]), EPS)


def linear(x, w, name):
    return F.linear(x, torch.from_numpy(w[name + ".weight"]), torch.from_numpy(w[name + ".bias"]))


def reference_image(w, images):
    v = VISION
    t = lambda name: torch.from_numpy(w[name])
    with torch.no_grad():
        x = F.conv2d((images - 0.5) / 0.5, t("vision_model.embeddings.patch_embedding.weight"),
                     t("vision_model.embeddings.patch_embedding.bias"), stride=v["patch"])
        x = x.flatten(2).transpose(1, 2) + t("vision_model.embeddings.position_embedding.weight")
        for layer in reference_layers(w, "vision_model.", v["width"], v["heads"], v["hidden"],
                                      v["layers"]):
            x = layer(x)
        x = layer_norm(x, w, "vision_model.post_layernorm")
        pool = nn.MultiheadAttention(v["width"], v["heads"], batch_first=True).eval()
        pool.in_proj_weight.copy_(t("vision_model.head.attention.in_proj_weight"))
        pool.in_proj_bias.copy_(t("vision_model.head.attention.in_proj_bias"))
        pool.out_proj.weight.copy_(t("vision_model.head.attention.out_proj.weight"))
        pool.out_proj.bias.copy_(t("vision_model.head.attention.out_proj.bias"))
        probe = t("vision_model.head.probe").repeat(x.shape[0], 1, 1)
        pooled = pool(probe, x, x, need_weights=False)[0]
        mlp_in = layer_norm(pooled, w, "vision_model.head.layernorm")
        mlp = linear(gelu_tanh(linear(mlp_in, w, "vision_model.head.mlp.fc1")), w,
                     "vision_model.head.mlp.fc2")
        return (pooled + mlp)[:, 0]


def reference_text(w, tokens):
    s = TEXT
    t = lambda name: torch.from_numpy(w[name])
    with torch.no_grad():
        x = t("text_model.embeddings.token_embedding.weight")[tokens.long()]
        x = x + t("text_model.embeddings.position_embedding.weight")
        for layer in reference_layers(w, "text_model.", s["width"], s["heads"], s["hidden"],
                                      s["layers"]):
            x = layer(x)
        x = layer_norm(x, w, "text_model.final_layer_norm")
        return linear(x[:, -1, :], w, "text_model.head")


def run_convert(*args):
    return subprocess.run([sys.executable, CONVERT, *args, "--threads", "2"], capture_output=True,
                          text=True, timeout=600)


def overwrite(path, data):
    with open(path, "wb") as f:
        f.write(data)


def load_with_contract(path):
    extra = {"qor-visual.json": ""}
    module = torch.jit.load(path, _extra_files=extra)
    return module, json.loads(extra["qor-visual.json"])


class ConvertTinyCheckpoint(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        torch.set_num_threads(2)
        cls.temp = tempfile.TemporaryDirectory(prefix="qor-convert-")
        cls.checkpoint = os.path.join(cls.temp.name, "checkpoint")
        os.makedirs(cls.checkpoint)
        cls.weights = tiny_weights()
        write_checkpoint(cls.checkpoint, cls.weights)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_installed_encoders_match_the_reference_and_carry_their_contract(self):
        models = os.path.join(self.temp.name, "models")
        done = run_convert(self.checkpoint, "--models", models)
        self.assertEqual(done.returncode, 0, done.stderr)

        with open(os.path.join(self.checkpoint, "tokenizer.json"), "rb") as f:
            source = f.read()
        with open(os.path.join(models, "tokenizer", "tokenizer.json"), "rb") as f:
            self.assertEqual(f.read(), source)
        self.assertEqual(sorted(os.listdir(models)), ["ImageEncoder.pt", "TextEncoder.pt",
                                                      "tokenizer"])
        # Private, as the application keeps its data.
        for name, mode in (("", 0o700), ("tokenizer", 0o700), ("ImageEncoder.pt", 0o600),
                           ("TextEncoder.pt", 0o600), ("tokenizer/tokenizer.json", 0o600)):
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(models, name)).st_mode), mode, name)

        image, contract = load_with_contract(os.path.join(models, "ImageEncoder.pt"))
        self.assertEqual(contract, {"input": "image", "size": 224, "dimension": 32})
        text, contract = load_with_contract(os.path.join(models, "TextEncoder.pt"))
        self.assertEqual(contract, {"input": "tokens", "size": 64, "dimension": 32})

        generator = torch.Generator().manual_seed(3)
        with torch.no_grad():
            for batch in (1, 3, 5):
                images = torch.rand(batch, 3, 224, 224, generator=generator)
                got, want = image(images), reference_image(self.weights, images)
                self.assertEqual(tuple(got.shape), (batch, 32))
                self.assertLess(float((got - want).abs().max()), 1e-5, f"images, batch {batch}")

            for batch in (1, 2):
                tokens = torch.randint(0, TEXT["vocab"], (batch, 64), generator=generator,
                                       dtype=torch.int32)
                tokens[:, -20:] = 0  # padding after the phrase, as the tokenizer writes it
                got, want = text(tokens), reference_text(self.weights, tokens)
                self.assertEqual(tuple(got.shape), (batch, 32))
                self.assertLess(float((got - want).abs().max()), 1e-5, f"tokens, batch {batch}")

    def test_archives_hold_the_files_and_the_manifest_their_sizes_and_digests(self):
        archives = os.path.join(self.temp.name, "archives")
        done = run_convert(self.checkpoint, "--archives", archives)
        self.assertEqual(done.returncode, 0, done.stderr)
        manifest = json.loads(done.stdout)
        self.assertEqual([a["name"] for a in manifest],
                         ["tokenizer.zip", "ImageEncoder.pt.zip", "TextEncoder.pt.zip"])
        for artifact in manifest:
            path = os.path.join(archives, artifact["name"])
            self.assertEqual(artifact["bytes"], os.path.getsize(path))
            with open(path, "rb") as f:
                self.assertEqual(artifact["sha256"], hashlib.sha256(f.read()).hexdigest())
        self.assertEqual(sorted(os.listdir(archives)),
                         ["ImageEncoder.pt.zip", "TextEncoder.pt.zip", "tokenizer.zip"])

        with zipfile.ZipFile(os.path.join(archives, "tokenizer.zip")) as z:
            self.assertEqual(z.namelist(), ["tokenizer/tokenizer.json"])
        unpacked = os.path.join(self.temp.name, "unpacked")
        for name, kind in (("ImageEncoder.pt", "image"), ("TextEncoder.pt", "tokens")):
            with zipfile.ZipFile(os.path.join(archives, name + ".zip")) as z:
                self.assertEqual(z.namelist(), [name])
                z.extractall(unpacked)
            _, contract = load_with_contract(os.path.join(unpacked, name))
            self.assertEqual(contract["input"], kind)

    def test_a_damaged_checkpoint_is_refused_with_its_reason(self):
        broken = os.path.join(self.temp.name, "broken")
        os.makedirs(broken)
        write_checkpoint(broken, self.weights)
        weights = os.path.join(broken, "model.safetensors")
        cases = [
            ("truncated", lambda: os.truncate(weights, os.path.getsize(weights) - 700),
             "does not hold shape"),
            ("a tensor missing", lambda: write_checkpoint(broken, {
                k: v for k, v in self.weights.items() if k != "vision_model.head.probe"}),
             "vision_model.head.probe"),
            ("not a safetensors file", lambda: overwrite(weights, b"\xff" * 64), "header length"),
        ]
        for name, damage, reason in cases:
            with self.subTest(name):
                write_checkpoint(broken, self.weights)
                damage()
                models = os.path.join(self.temp.name, "models-" + name.replace(" ", "-"))
                done = run_convert(broken, "--models", models)
                self.assertEqual(done.returncode, 1)
                self.assertIn(reason, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertFalse(os.path.exists(os.path.join(models, "ImageEncoder.pt")))


if __name__ == "__main__":
    unittest.main()
