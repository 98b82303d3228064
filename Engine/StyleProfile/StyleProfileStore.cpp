#include "Engine/StyleProfile/StyleProfileStore.h"

#include "Engine/MeasureRecords/RecordJson.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

StyleProfileStore::StyleProfileStore(QString folder, DiskGuard::Probe probe, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), probe_(std::move(probe)) {
  reload();
}

StyleProfileStore& StyleProfileStore::shared() {
  static StyleProfileStore* store =
      new StyleProfileStore(AppPaths::dataRoot() + QStringLiteral("/style-profiles"));
  return *store;
}

QString StyleProfileStore::fileName(const QString& id) {
  QString kept;
  for (const QChar c : id) {
    if (c.isLetterOrNumber() || c == QLatin1Char('-')) kept.append(c);
  }
  if (kept.isEmpty()) {
    const QByteArray digest =
        QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    kept = QStringLiteral("profile-") + QString::fromLatin1(digest);
  }
  return kept + QStringLiteral(".json");
}

std::optional<StyleProfile> StyleProfileStore::profile(const QString& id) const {
  for (const StyleProfile& p : profiles_) {
    if (p.id == id) return p;
  }
  return std::nullopt;
}

QString StyleProfileStore::uniqueName(const QString& base) const {
  QString name = base;
  const QString last = base.section(QLatin1Char('/'), -1);
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot >= 0 ? last.mid(dot + 1) : QString();
  name.remove(QLatin1Char('.') + extension);
  name = name.trimmed();
  if (name.isEmpty()) name = QStringLiteral("Look");
  const auto taken = [this](const QString& candidate) {
    return std::any_of(profiles_.begin(), profiles_.end(),
                       [&](const StyleProfile& p) { return p.name == candidate; });
  };
  if (!taken(name)) return name;
  for (int n = 2;; ++n) {
    const QString candidate = QStringLiteral("%1 %2").arg(name).arg(n);
    if (!taken(candidate)) return candidate;
  }
}

bool StyleProfileStore::save(const StyleProfile& profile) {
  try {
    DiskGuard::ensureWritable(folder_, kSaveBytes, probe_);
  } catch (const DiskGuard::Failure&) {
    return false;
  }
  const std::optional<QByteArray> bytes =
      StyleReference::writeJson(profile.toJson(), QJsonDocument::Indented);
  if (!bytes) return false;
  if (!AtomicFile::write(QDir(folder_).filePath(fileName(profile.id)), *bytes).ok()) return false;
  reload();
  return true;
}

void StyleProfileStore::reload() {
  QList<StyleProfile> loaded;
  const QFileInfoList entries =
      QDir(folder_).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
  for (const QFileInfo& entry : entries) {
    if (entry.fileName().startsWith(QLatin1Char('.')) || entry.suffix() != QLatin1String("json"))
      continue;
    QFile file(entry.filePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) continue;
    QString measuredFailure;
    std::optional<StyleProfile> p =
        StyleProfile::fromJson(document.object(), nullptr, &measuredFailure);
    if (!p) continue;
    if (!measuredFailure.isEmpty())
      Log::line(QStringLiteral("looks"),
                QStringLiteral("%1: the measurement does not read (%2); loaded without it")
                    .arg(entry.fileName(), measuredFailure));
    loaded.append(std::move(*p));
  }
  std::stable_sort(loaded.begin(), loaded.end(), [](const StyleProfile& a, const StyleProfile& b) {
    return a.createdAt > b.createdAt;
  });
  profiles_ = std::move(loaded);
  emit profilesChanged();
}
