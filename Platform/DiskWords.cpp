#include "Platform/DiskWords.h"

#include <algorithm>

namespace DiskWords {

namespace {

QString decimal(double value, int decimals) {
  QString text = QString::number(value, 'f', decimals);
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

}  // namespace

QString formatSize(qint64 bytes) {
  const double n = double(bytes);
  if (n >= 1e9) return decimal(n / 1e9, 2) + QStringLiteral(" GB");
  return decimal(n / 1e6, 1) + QStringLiteral(" MB");
}

QString fullDiskSentence(qint64 needed, qint64 free) {
  return QStringLiteral("Your disk is full. qor needs about ") +
         formatSize(std::max<qint64>(needed, 0)) +
         QStringLiteral(" free to work safely and there is ") +
         (free > 0 ? formatSize(free) : QStringLiteral("none left")) +
         QStringLiteral(". Free up some space and try again.");
}

}  // namespace DiskWords
