#!/usr/bin/python3
"""VisualEmbedBench's peer: python3-torch running the same TorchScript file.

  peer_embed.py image PATH THREADS BATCHES   frames per second over BATCHES
                                             forwards of 16 random frames
  peer_embed.py text PATH THREADS QUERIES    milliseconds per query over
                                             QUERIES forwards of [1, 64] ids

Timed as the application runs it: torch's intra-op threads set to THREADS
(the benchmark caps OpenBLAS's pool with OPENBLAS_NUM_THREADS, as the
application does with openblas_set_num_threads), inference mode, one
warm-up forward first. Before the time counts every output row must be 768 finite
values of non-zero length. Prints one JSON line.
"""

import json
import sys
import time

import torch


def check(out, rows):
    if out.shape != (rows, 768) or not torch.isfinite(out).all():
        sys.exit("peer: wrong output %s" % (tuple(out.shape),))
    norms = torch.nn.functional.normalize(out.float(), dim=1).norm(dim=1)
    if not torch.allclose(norms, torch.ones(rows), atol=1e-4):
        sys.exit("peer: an output row has no length")


def main():
    kind, path, threads, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    torch.set_num_threads(threads)
    model = torch.jit.load(path).eval()
    with torch.inference_mode():
        if kind == "image":
            frames = torch.rand(16, 3, 224, 224)
            check(model(frames), 16)
            start = time.perf_counter()
            for _ in range(count):
                check(model(frames), 16)
            seconds = time.perf_counter() - start
            print(json.dumps({"images_per_s": 16 * count / seconds, "threads": torch.get_num_threads()}))
        else:
            ids = torch.randint(0, 30000, (1, 64), dtype=torch.int32)
            check(model(ids), 1)
            start = time.perf_counter()
            for _ in range(count):
                check(model(ids), 1)
            seconds = time.perf_counter() - start
            print(json.dumps({"ms_per_query": 1000 * seconds / count, "threads": torch.get_num_threads()}))


if __name__ == "__main__":
    main()
