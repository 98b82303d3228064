#pragma once
// Dense single-precision products on the system's BLAS (OpenBLAS): the dot
// products of many rows with one vector in one call, as picture search
// scores every frame of a file against a phrase.
//
// OpenBLAS is the module Platform/BlasModule opens on the first call; where
// it is missing the products are summed here, one row at a time (logged).
//
// Thread contract: rowDots() on any thread, several at once. setThreads()
// changes the library's process-wide thread count (OpenBLAS starts one per
// core otherwise); call it before products run, not during them.

#include <QtGlobal>

namespace Blas {

// out[i] = dot(rows[i * dimension …], vector) for i < count: one
// matrix-vector product over a row-major matrix of `count` rows of
// `dimension` values. Nothing for count 0.
void rowDots(const float* rows, qsizetype count, int dimension, const float* vector, float* out);

// The library's thread count; values below 1 become 1.
void setThreads(int threads);

}  // namespace Blas
