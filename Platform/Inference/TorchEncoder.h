#pragma once
// Search by picture's encoders on libtorch: TorchScript files run on the CPU.
// A file is an encoder when it carries the extra file "qor-visual.json"
// ({"input": "image" or "tokens", "size", "dimension"}): an image encoder
// takes [N, 3, size, size] RGB floats 0…1, a text encoder [1, 64] int32 token
// ids, and both give [N, 768] floats. This header drags no torch header into
// its includers; the program installs the loader at start (install()) and the
// engine reaches it through Platform/Vision/VisualEncoder.h only.
//
// Thread contract: load() on any thread; a loaded encoder runs from several
// threads at once (each call is one forward in inference mode). The thread
// setting is process-wide: set it before the first forward.

#include "Platform/Vision/VisualEncoder.h"

#include <QString>

#include <memory>

namespace TorchEncoder {

// Loads the file and checks it: its "qor-visual.json" says input "image" with
// a size of 1…4096 pixels or "tokens" with 64, and dimension 768; one forward
// of a zero input gives 1×768 floats. Throws VisualSearchError::model naming
// the file and what is wrong.
std::unique_ptr<VisualEncoder> load(const QString& path);

// Threads for inference (at least 1): torch's intra-op threads, and the cap
// on OpenBLAS's own pool (libopenblas0-pthread otherwise starts one thread
// per core in every process that loads it). A process whose BLAS is not
// OpenBLAS only gets torch's.
void setThreads(int threads);

// VisualEncoders::install(load, setThreads): App at start, tests and
// benchmarks of real encoders.
void install();

// What the runtime uses now: torch's intra-op threads; OpenBLAS's, or 0
// when the process's BLAS is not OpenBLAS.
int torchThreads();
int blasThreads();

}  // namespace TorchEncoder
