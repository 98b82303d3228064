#pragma once
// Internal to Platform/Blas. OpenBLAS (with its thread pool, started when
// the library loads) lives in a module of its own ("libqor-blas.so"),
// opened by the first product or thread setting rather than linked, so a
// session that never searches by picture never maps it. The module is found
// beside the program (Platform/Modules).
//
// Thread contract: runtime() on any thread (opened once).

#include <QtGlobal>

namespace BlasModule {

// What the module's C entry point ("qorBlasRuntime") gives: Blas::rowDots
// and Blas::setThreads as the header states them, on OpenBLAS.
struct Runtime {
  int version = 0;
  void (*rowDots)(const float* rows, qsizetype count, int dimension, const float* vector,
                  float* out) = nullptr;
  void (*setThreads)(int threads) = nullptr;
};
inline constexpr int kVersion = 1;
inline constexpr const char* kEntryPoint = "qorBlasRuntime";
inline constexpr const char* kFileName = "libqor-blas.so";

// The module's runtime, opened on the first call; null when it is missing,
// does not open or is of another build (logged once).
const Runtime* runtime();

}  // namespace BlasModule
