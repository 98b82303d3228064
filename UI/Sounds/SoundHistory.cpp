#include "UI/Sounds/SoundHistory.h"

#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace SoundHistory {

QList<Entry> load(const QString& folder) {
  QList<Entry> entries;
  // Names only: no file properties are fetched while listing.
  QDirIterator listing(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  while (listing.hasNext()) {
    const QString path = listing.next();
    const QString name = listing.fileName();
    if (!name.startsWith(QLatin1String("gen-")) || !name.endsWith(QLatin1String(".mp3"))) continue;
    QFile sidecar(AudioGen::sidecarPath(path));
    if (!sidecar.open(QIODevice::ReadOnly)) continue;
    std::optional<AudioGen::Sidecar> decoded = AudioGen::decodeSidecar(sidecar.readAll());
    if (!decoded) continue;
    entries.append({path, std::move(*decoded)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.sidecar.createdAt > b.sidecar.createdAt;
  });
  if (entries.size() > kMaxRows) entries.resize(kMaxRows);
  return entries;
}

QString shortName(const AudioGen::Sidecar& sidecar) {
  const QString label = sidecar.kind == AudioGen::Kind::music       ? QStringLiteral("music")
                        : sidecar.kind == AudioGen::Kind::voiceover ? QStringLiteral("vo")
                                                                    : QStringLiteral("sfx");
  return AudioGen::shortName(sidecar.prompt, label);
}

QString lengthText(const AudioGen::Sidecar& sidecar) {
  if (!sidecar.lengthSec) return {};
  const double seconds = std::trunc(*sidecar.lengthSec);
  if (!std::isfinite(seconds) || std::abs(seconds) > 1e15) return {};
  return QString::number(qint64(seconds)) + u's';
}

}  // namespace SoundHistory
