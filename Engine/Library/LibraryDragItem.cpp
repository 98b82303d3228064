#include "Engine/Library/LibraryDragItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>

namespace {

std::optional<double> number(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
  return v.toDouble();
}

}  // namespace

QByteArray LibraryDragItem::originToken() {
  static const QByteArray token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
  return token;
}

bool LibraryDragItem::fromThisProcess(const QMimeData& data, const QObject* dragSource) {
  if (!data.hasFormat(kMimeType)) return false;
  return dragSource || data.data(kOriginType) == originToken();
}

QMimeData* LibraryDragItem::mimeData() const {
  auto* data = new QMimeData;
  data->setData(kMimeType, encode());
  data->setData(kOriginType, originToken());
  return data;
}

LibraryDragItem LibraryDragItem::of(const LibraryHit& hit) {
  LibraryDragItem item;
  if (hit.url) item.path = hit.url->toLocalFile();
  if (hit.span) {
    item.start = hit.span->lower;
    item.end = hit.span->upper;
  }
  return item;
}

QByteArray LibraryDragItem::encode() const {
  QJsonObject o{{QStringLiteral("path"), path}};
  if (start) o.insert(QStringLiteral("start"), *start);
  if (end) o.insert(QStringLiteral("end"), *end);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<LibraryDragItem> LibraryDragItem::decode(const QByteArray& data) {
  const QJsonDocument doc = QJsonDocument::fromJson(data);
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  if (!o.value(QStringLiteral("path")).isString()) return std::nullopt;
  LibraryDragItem item;
  item.path = o.value(QStringLiteral("path")).toString();
  item.start = number(o, QStringLiteral("start"));
  item.end = number(o, QStringLiteral("end"));
  return item;
}

std::optional<LibraryHit::Span> LibraryDragItem::span() const {
  if (!start || !end || *start > *end) return std::nullopt;
  return LibraryHit::Span{*start, *end};
}
