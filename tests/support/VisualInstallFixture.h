#pragma once
// The picture-search model install against the loopback stand-in: the small
// archives of support/visual-install (make_fixtures.py writes them) pinned
// as the install's archives, the setting pointing at the stand-in, an empty
// models folder, and a fake encoder loader that reads a .pt file's first
// line ("image" or "tokens") as its input. Everything is put back when the
// scope ends. For binaries that link Engine.

#include "Engine/Footage/VisualModels.h"
#include "Platform/UserDefaults.h"
#include "Platform/Vision/VisualEncoder.h"
#include "Platform/Vision/VisualSearchError.h"
#include "support/StandInBackend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace VisualInstallFixture {

inline const QString kURLKey = QStringLiteral("qor.visualModels.url");
inline const QString kRoute = QStringLiteral("/models/siglip2/");

inline QByteArray fixture(const QString& name) {
  QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/support/visual-install/") + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// `bytes` pinned under `name`.
inline VisualModels::Artifact pin(const QString& name, const QByteArray& bytes) {
  return {name,
          QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
          bytes.size()};
}

inline const QStringList& names() {
  static const QStringList list{QStringLiteral("tokenizer.zip"),
                                QStringLiteral("ImageEncoder.pt.zip"),
                                QStringLiteral("TextEncoder.pt.zip")};
  return list;
}

class FakeEncoder : public VisualEncoder {
 public:
  explicit FakeEncoder(VisualEncoderInfo info) : info_(std::move(info)) {}
  const VisualEncoderInfo& info() const override { return info_; }
  std::vector<float> encodeImages(const std::vector<float>&, int count) override {
    return std::vector<float>(size_t(count) * 768);
  }
  std::vector<float> encodeTokens(const std::vector<int32_t>&, int count) override {
    return std::vector<float>(size_t(count) * 768);
  }

 private:
  VisualEncoderInfo info_;
};

// The loader the install calls. `hold` makes each load wait until
// release(); `failWith` makes it fail after that.
struct Loader {
  std::mutex lock;
  std::condition_variable released;
  bool hold = false;
  bool open = false;
  std::optional<QString> failWith;
  std::atomic<int> loads{0};
  std::atomic<int> waiting{0};
  QStringList paths;  // guarded by lock

  void release() {
    {
      std::lock_guard guard(lock);
      open = true;
    }
    released.notify_all();
  }

  std::unique_ptr<VisualEncoder> load(const QString& path) {
    ++loads;
    std::unique_lock guard(lock);
    paths.append(path);
    if (hold) {
      ++waiting;
      released.wait(guard, [this] { return open; });
    }
    if (failWith) throw VisualSearchError::model(*failWith);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      throw VisualSearchError::model(QStringLiteral("unreadable"));
    const QString input = QString::fromLatin1(file.readLine()).trimmed();
    if (input != u"image" && input != u"tokens")
      throw VisualSearchError::model(QStringLiteral("not a model"));
    return std::make_unique<FakeEncoder>(
        VisualEncoderInfo{input, input == u"image" ? 224 : 64, 768});
  }
};

struct Scope {
  StandInBackend backend;
  Loader loader;
  QString folder = VisualModels::directory();

  Scope() {
    QDir(folder).removeRecursively();
    folder = VisualModels::directory();
    QList<VisualModels::Artifact> pinned;
    for (const QString& name : names()) pinned.append(pin(name, fixture(name)));
    VisualModels::testing::setArtifacts(pinned);
    VisualModels::testing::setUnzip({}, {});
    UserDefaults::standard().setString(kURLKey, backend.url().toString() + kRoute);
    VisualEncoders::install([this](const QString& path) { return loader.load(path); });
  }
  ~Scope() {
    loader.release();
    VisualEncoders::install({});
    UserDefaults::standard().remove(kURLKey);
    VisualModels::testing::setArtifacts({});
    VisualModels::testing::setUnzip({}, {});
    VisualModels::testing::setFetchTimeLimit({});
    VisualModels::testing::resume();
    QDir(folder).removeRecursively();
  }

  QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
  QString route(const QString& name) const { return kRoute + name; }

  // Serves `bytes` under the archive's name, to every request.
  void serve(const QString& name, const QByteArray& bytes) {
    backend.setHandler(route(name), [bytes](const StandInBackend::Request&) {
      return StandInBackend::Reply::text(200, bytes);
    });
  }
  void serveFixtures() {
    for (const QString& name : names()) serve(name, fixture(name));
  }
  qsizetype fetches(const QString& name) const { return backend.requests(route(name)).size(); }
};

// install() (installAgain() when `again`, the user's own request) on a worker
// thread: "" when it succeeded, else the error's text.
inline QFuture<QString> installAsync(bool again = false) {
  return QtConcurrent::run([again]() -> QString {
    try {
      if (again)
        VisualModels::installAgain();
      else
        VisualModels::install();
      return {};
    } catch (const VisualSearchError& e) {
      return e.description();
    }
  });
}

}  // namespace VisualInstallFixture
