#!/usr/bin/env python3
"""The peer of SourceStoreBench's scoring: numpy over the same mapped
half floats of an attached source's vector file, widened and scored in
blocks of 4,096 rows with one matrix-vector product each.

Arguments: the vector file, the row count, the query (768 float32 values,
raw). Prints "seconds=<loop time> best=<row> score=<best score>" timed by its
own clock over the loop only (the file is mapped before the clock starts).
"""
import sys
import time

import numpy as np

DIM = 768
BLOCK = 4096


def main():
    path, rows, query = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    halves = np.memmap(path, dtype=np.float16, mode="r", shape=(rows, DIM))
    q = np.fromfile(query, dtype=np.float32)
    assert q.size == DIM
    start = time.perf_counter()
    scores = np.empty(rows, dtype=np.float32)
    block = np.empty((BLOCK, DIM), dtype=np.float32)
    for first in range(0, rows, BLOCK):
        n = min(BLOCK, rows - first)
        np.copyto(block[:n], halves[first:first + n])
        np.matmul(block[:n], q, out=scores[first:first + n])
    best = int(scores.argmax())
    seconds = time.perf_counter() - start
    print(f"seconds={seconds:.6f} best={best} score={float(scores[best]):.6f}")


if __name__ == "__main__":
    main()
