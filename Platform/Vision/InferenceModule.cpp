#include "Platform/Vision/InferenceModule.h"

#include "Platform/Modules.h"
#include "Platform/Vision/VisualSearchError.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <optional>

namespace InferenceModule {
namespace {

// The module at one path, opened at most once; the library stays loaded for
// the rest of the process (encoders it made may live until exit).
class Opened {
 public:
  explicit Opened(QString path) : path_(std::move(path)) {}

  // The runtime, or the reason it is not there (the same on every call).
  const Runtime& runtime() {
    std::lock_guard guard(lock_);
    if (!tried_) open();
    if (!runtime_) throw VisualSearchError::model(failure_);
    return *runtime_;
  }

  // Passed on now when the module is open, else when it opens.
  void setThreads(int threads) {
    std::lock_guard guard(lock_);
    if (runtime_ && runtime_->setThreads)
      runtime_->setThreads(threads);
    else
      threads_ = threads;
  }

 private:
  void open() {
    tried_ = true;
    const QString name = QFileInfo(path_).fileName();
    const auto fail = [&](const QString& why) {
      failure_ = QStringLiteral("the picture encoders' runtime %1 could not be loaded: %2")
                     .arg(QDir::toNativeSeparators(path_), why);
    };
    const Modules::Symbol entry = Modules::resolve(path_, kEntryPoint);
    if (!entry.function) return fail(entry.failure);
    const Runtime* r = reinterpret_cast<const Runtime* (*)()>(entry.function)();
    if (!r || r->version != kVersion || !r->load)
      return fail(name + QStringLiteral(" is of another build of the program"));
    runtime_ = *r;
    if (threads_ && runtime_->setThreads) runtime_->setThreads(*threads_);
  }

  const QString path_;
  std::mutex lock_;
  bool tried_ = false;
  std::optional<Runtime> runtime_;
  std::optional<int> threads_;
  QString failure_;
};

}  // namespace

QString defaultPath() { return Modules::path(QLatin1String(kFileName)); }

void install(const QString& path) {
  auto opened = std::make_shared<Opened>(QDir::cleanPath(path));
  VisualEncoders::install([opened](const QString& model) { return opened->runtime().load(model); },
                          [opened](int threads) { opened->setThreads(threads); });
}

}  // namespace InferenceModule
