#include "Platform/CacheKey.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace CacheKey {

FileStamp stamp(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return {static_cast<qint64>(st.st_size),
          static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9};
}

QString formatTime(double seconds, TimeFormat format) {
  if (!std::isfinite(seconds)) seconds = 0;
  if (format == TimeFormat::WholeSeconds) seconds = std::trunc(seconds);
  seconds += 0.0;  // -0 prints as "0"
  // Shortest round-trip digits in plain notation (never an exponent).
  char buffer[400];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed).ptr;
  QString text = QString::fromLatin1(buffer, end - buffer);
  if (format == TimeFormat::FractionalSeconds && !text.contains(QLatin1Char('.')))
    text += QStringLiteral(".0");
  return text;
}

QString keyText(const QString& path, TimeFormat format, const QString& suffix) {
  const FileStamp s = stamp(path);
  QStringList parts{path, QString::number(s.size), formatTime(s.modified, format)};
  if (!suffix.isEmpty()) parts.append(suffix);
  return parts.join(QLatin1Char('|'));
}

QString forFile(const QString& path, TimeFormat format, const QString& suffix, int hexDigits) {
  return forParts({keyText(path, format, suffix)}, hexDigits);
}

QString forParts(const QStringList& parts, int hexDigits) {
  const QByteArray digest =
      QCryptographicHash::hash(parts.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toHex()).left(std::clamp(hexDigits, 1, 64));
}

}  // namespace CacheKey
