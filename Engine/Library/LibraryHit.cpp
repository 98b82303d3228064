#include "Engine/Library/LibraryHit.h"

#include <QFileInfo>

#include <algorithm>

QString shortestDecimal(double value) {
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  if (text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('n')) ||
      text.contains(QLatin1Char('i')))
    return text;  // exponents, NaN and infinities as they stand
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

QString LibraryHit::id() const {
  QString key;
  if (url)
    key = url->path();
  else if (vavoz)
    key = vavoz->asset.id;
  return key + QLatin1Char('|') + shortestDecimal(span ? span->lower : -1.0);
}

QString LibraryHit::name() const {
  if (asset) return asset->name;
  if (vavoz) return vavoz->asset.name;
  if (url) return QFileInfo(url->path()).fileName();
  return {};
}

LibraryHit LibraryHit::projectTile(const MediaAsset& asset) {
  LibraryHit hit;
  hit.asset = asset;
  hit.url = asset.url;
  hit.peak = std::min(asset.duration / 2, 1.0);
  return hit;
}
