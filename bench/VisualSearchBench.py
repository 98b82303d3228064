#!/usr/bin/env python3
"""The peer of VisualSearchBench's scoring: numpy widening the same half
floats and doing one matrix-vector product per file.

Arguments: the concatenated sidecars, the file count, the frames per file,
the query (768 float32 values, raw). Prints "seconds=<loop time> best=<file>
score=<best frame score>" timed by its own clock over the loop only (the
file is read before the clock starts).
"""
import sys
import time

import numpy as np

DIM = 768
HEADER = 24


def main():
    path, files, frames, query = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    data = np.fromfile(path, dtype=np.uint8)
    q = np.fromfile(query, dtype=np.float32)
    size = HEADER + (4 + 2 * DIM) * frames
    assert data.size == files * size and q.size == DIM
    start = time.perf_counter()
    best_file, best_score = -1, -np.inf
    for f in range(files):
        base = f * size + HEADER + 4 * frames
        halves = data[base:base + 2 * DIM * frames].view(np.float16).reshape(frames, DIM)
        scores = halves.astype(np.float32) @ q
        top = scores.max()
        if top > best_score:
            best_file, best_score = f, float(top)
    seconds = time.perf_counter() - start
    print(f"seconds={seconds:.6f} best={best_file} score={best_score:.6f}")


if __name__ == "__main__":
    main()
