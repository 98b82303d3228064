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

}  // namespace Modules
