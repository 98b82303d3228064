#include "UI/Home/HomeText.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace HomeText {

QString whenLabel(const QDateTime& date, const QDateTime& now) {
  const qint64 s = date.secsTo(now);
  if (s < 90) return QStringLiteral("just now");
  if (s < 3600) return QString::number(s / 60) + QStringLiteral("m ago");
  if (s < 86400) return QString::number(s / 3600) + QStringLiteral("h ago");
  if (s < 172800) return QStringLiteral("yesterday");
  if (s < 604800) return QString::number(s / 86400) + QStringLiteral("d ago");
  return QLocale().toString(date.toLocalTime(), QStringLiteral("MMM d")).toLower();
}

QString whenLabel(const QDateTime& date) { return whenLabel(date, QDateTime::currentDateTime()); }

double timelineLength(const VideoClip& clip) { return clip.effectiveDuration(); }

QString lengthText(double seconds) {
  const long long whole = std::llround(seconds);  // halves away from zero
  if (whole <= 59) return QString::number(whole) + QStringLiteral("s");
  return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

QString stagedLine(const QList<VideoClip>& clips) {
  if (clips.isEmpty()) return QStringLiteral("sound ready");
  double total = 0;
  for (const VideoClip& clip : clips) total += timelineLength(clip);
  const qsizetype n = clips.size();
  return QString::number(n) + (n == 1 ? QStringLiteral(" clip") : QStringLiteral(" clips")) +
         QStringLiteral(" \u00B7 ") + lengthText(total);
}

double posterTime(const VideoClip& clip) {
  return clip.sourceStart + std::min(clip.sourceDuration / 10.0, 0.5);
}

QString displayName(const QString& path) { return QFileInfo(path).completeBaseName(); }

}  // namespace HomeText
