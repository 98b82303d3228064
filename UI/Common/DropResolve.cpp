#include "UI/Common/DropResolve.h"

#include "Platform/AppPaths.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>
#include <QUuid>

#include <vector>

namespace DropResolve {
namespace {

std::optional<QUrl> parsed(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (text.isEmpty() || !url.isValid()) return std::nullopt;
  return url;
}

// Picture, movie or sound content (audiovisual content included).
bool isMediaType(const QMimeType& type) {
  QStringList names = type.allAncestors();
  names.prepend(type.name());
  for (const QString& name : names)
    if (name.startsWith(QLatin1String("image/")) || name.startsWith(QLatin1String("video/")) ||
        name.startsWith(QLatin1String("audio/")))
      return true;
  return false;
}

}  // namespace

QString dropFolder() {
  const QString folder = AppPaths::dataFolder(QStringLiteral("drops"));
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return folder;
}

std::optional<QUrl> copyRepresentation(DropItemProvider& provider, const QString& type) {
  std::optional<QUrl> result;
  bool resumed = false;
  provider.loadFileRepresentation(type, [&](std::optional<QString> handed) {
    if (resumed) return;  // a second call for the same request does nothing
    resumed = true;
    if (!handed) return;
    const QString extension = QFileInfo(*handed).suffix();
    QString name =
        QStringLiteral("qor-drop-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
    const QString destination = dropFolder() + QLatin1Char('/') + name;
    // QFile::copy gives the copy the source's permissions; in the data
    // folder it is the user's only.
    if (QFile::copy(*handed, destination)) {
      AppPaths::keepPrivate(destination);
      result = QUrl::fromLocalFile(destination);
    }
  });
  return result;
}

std::optional<QUrl> load(DropItemProvider& provider) {
  if (provider.hasFileURLItem()) {
    if (const auto item = provider.loadFileURLItem()) {
      if (const auto* url = std::get_if<QUrl>(&*item)) return *url;
      if (const auto* bytes = std::get_if<QByteArray>(&*item))
        return parsed(QString::fromUtf8(*bytes));
      if (const auto* text = std::get_if<QString>(&*item)) return parsed(*text);
    }
  }
  const QMimeDatabase types;
  for (const QString& name : provider.registeredTypes()) {
    const QMimeType type = types.mimeTypeForName(name);
    if (!type.isValid() || !isMediaType(type)) continue;
    if (auto copy = copyRepresentation(provider, name)) return copy;
  }
  return std::nullopt;
}

namespace {

// The resolves themselves ("qor.drops"): a resolve waits for its copies,
// which may be long, so never on Qt's global pool.
WorkerPool& drops() {
  static WorkerPool& pool =
      Workers::named(QStringLiteral("qor.drops"), 2, QThread::InheritPriority);
  return pool;
}

}  // namespace

Outcome resolve(const DropItemProviders& providers) {
  Outcome outcome;
  if (providers.isEmpty()) return outcome;
  std::vector<std::optional<QUrl>> results(providers.size());
  // The call's own threads: every load runs, and each has ended before the
  // results are read.
  WorkerPool pool(QStringLiteral("qor.drops.load"), kMaxInFlight, QThread::InheritPriority,
                  WorkerPool::Queued::run);
  for (qsizetype i = 0; i < providers.size(); ++i)
    pool.start([&results, &providers, i] { results[i] = load(*providers.at(i)); });
  pool.waitForDone();
  for (const auto& slot : results)
    if (slot) outcome.urls.append(*slot);
  outcome.failed = int(providers.size() - outcome.urls.size());
  return outcome;
}

QCoro::Task<Outcome> urls(DropItemProviders providers) {
  if (providers.isEmpty()) co_return Outcome{};
  // Built before the await: a closure made inside an awaited expression
  // is destroyed twice by this compiler.
  QFuture<Outcome> work = drops().run([providers] { return resolve(providers); });
  co_return co_await work;
}

}  // namespace DropResolve
