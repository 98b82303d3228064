// The BLAS module: OpenBLAS's CBLAS behind the entry point
// Platform/BlasModule.h describes. The program opens this library on the
// first product or thread setting.

#include "Platform/BlasModule.h"

#include <cblas.h>

#include <algorithm>
#include <limits>

namespace {

void rowDots(const float* rows, qsizetype count, int dimension, const float* vector, float* out) {
  if (count <= 0 || dimension <= 0) return;
  // BLAS counts rows in an int: a larger matrix goes in slices.
  constexpr qsizetype kSlice = std::numeric_limits<int>::max() / 2;
  for (qsizetype from = 0; from < count; from += kSlice) {
    const int n = int(std::min(kSlice, count - from));
    cblas_sgemv(CblasRowMajor, CblasNoTrans, n, dimension, 1.0f, rows + from * dimension, dimension,
                vector, 1, 0.0f, out + from, 1);
  }
}

void setThreads(int threads) { openblas_set_num_threads(std::max(1, threads)); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const BlasModule::Runtime* qorBlasRuntime() {
  static const BlasModule::Runtime runtime{BlasModule::kVersion, &rowDots, &setThreads};
  return &runtime;
}
