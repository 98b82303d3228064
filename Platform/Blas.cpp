#include "Platform/Blas.h"

#include "Platform/BlasModule.h"
#include "Platform/Log.h"
#include "Platform/Modules.h"

namespace BlasModule {

const Runtime* runtime() {
  static const Runtime* const opened = []() -> const Runtime* {
    const QString path = Modules::path(QLatin1String(kFileName));
    const auto fail = [&](const QString& why) -> const Runtime* {
      Log::line(QStringLiteral("Blas"),
                QStringLiteral("the BLAS library %1 could not be loaded: %2; products are "
                               "computed without it")
                    .arg(path, why));
      return nullptr;
    };
    const Modules::Symbol entry = Modules::resolve(path, kEntryPoint);
    if (!entry.function) return fail(entry.failure);
    const Runtime* r = reinterpret_cast<const Runtime* (*)()>(entry.function)();
    if (!r || r->version != kVersion || !r->rowDots || !r->setThreads)
      return fail(QStringLiteral("of another build of the program"));
    return r;
  }();
  return opened;
}

}  // namespace BlasModule

namespace Blas {

void rowDots(const float* rows, qsizetype count, int dimension, const float* vector, float* out) {
  if (count <= 0 || dimension <= 0) return;
  if (const BlasModule::Runtime* r = BlasModule::runtime()) {
    r->rowDots(rows, count, dimension, vector, out);
    return;
  }
  // Without the module the scores are the same sums, one row at a time.
  for (qsizetype i = 0; i < count; ++i) {
    const float* row = rows + i * dimension;
    float sum = 0;
    for (int k = 0; k < dimension; ++k) sum += row[k] * vector[k];
    out[i] = sum;
  }
}

void setThreads(int threads) {
  if (const BlasModule::Runtime* r = BlasModule::runtime()) r->setThreads(threads);
}

}  // namespace Blas
