#pragma once
// Where the program's run-time modules are: "../lib/qor-video/" from the
// running executable's folder, as installed, and as the build lays them
// out for the program, the tests and the benchmarks. Works before any
// application object exists.
//
// Thread contract: any thread.

#include <QString>

namespace Modules {

// "<the executable's folder>/../lib/qor-video/<fileName>", cleaned.
QString path(const QString& fileName);

// The module at `path` loaded (and never unloaded) and its C function
// `name`; or null and why not ("no such file", the loader's text, "no entry
// point").
struct Symbol {
  void* function = nullptr;
  QString failure;
};
Symbol resolve(const QString& path, const char* name);

}  // namespace Modules
