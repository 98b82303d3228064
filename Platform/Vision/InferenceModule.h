#pragma once
// The program's picture encoders live in a module of their own
// ("libqor-inference.so", libtorch and what it brings): opened on the first
// encoder load, not at start, so a session that never searches by picture
// never maps the runtime's few hundred libraries. It is installed beside the
// program ("../lib/qor-video/" from its folder), which is also where the
// build puts it for the program, the tests and the benchmarks.
//
// Thread contract: install() from the main thread before use; the loader it
// installs runs on any thread and opens the module once.

#include "Platform/Vision/VisualEncoder.h"

#include <QString>

#include <memory>

namespace InferenceModule {

// What the module's C entry point ("qorInferenceRuntime") gives: the loader
// and the thread setting of its runtime. `version` is kVersion of the build
// that made it; a module of another version is refused.
struct Runtime {
  int version = 0;
  std::unique_ptr<VisualEncoder> (*load)(const QString& path) = nullptr;
  void (*setThreads)(int threads) = nullptr;
};
inline constexpr int kVersion = 1;
inline constexpr const char* kEntryPoint = "qorInferenceRuntime";
inline constexpr const char* kFileName = "libqor-inference.so";

// "<the running program's folder>/../lib/qor-video/libqor-inference.so".
QString defaultPath();

// VisualEncoders::install() of a loader that opens the module at `path` on
// the first load. A module that is missing, does not open or is of another
// version makes that load (and every later one) throw
// VisualSearchError::model naming the file and why; nothing crashes. A
// thread setting given before the module is open is kept and passed on
// when it opens.
void install(const QString& path = defaultPath());

}  // namespace InferenceModule
