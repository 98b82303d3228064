#include "Platform/Vision/VisualEncoder.h"

#include "Platform/Vision/VisualSearchError.h"

#include <mutex>

namespace VisualEncoders {
namespace {

struct Runtime {
  std::mutex lock;
  Loader loader;
  std::function<void(int)> setThreads;
};

Runtime& runtime() {
  static Runtime r;
  return r;
}

}  // namespace

void install(Loader loader, std::function<void(int)> setThreads) {
  Runtime& r = runtime();
  std::lock_guard guard(r.lock);
  r.loader = std::move(loader);
  r.setThreads = std::move(setThreads);
}

std::unique_ptr<VisualEncoder> load(const QString& path) {
  Loader loader;
  {
    Runtime& r = runtime();
    std::lock_guard guard(r.lock);
    loader = r.loader;
  }
  if (!loader)
    throw VisualSearchError::model(QStringLiteral("no inference runtime in this program"));
  return loader(path);
}

void setThreads(int threads) {
  std::function<void(int)> set;
  {
    Runtime& r = runtime();
    std::lock_guard guard(r.lock);
    set = r.setThreads;
  }
  if (set) set(threads);
}

}  // namespace VisualEncoders
