#include "Engine/WebMotion/Elements.h"

#include "Engine/WebMotion/WebSlots.h"
#include "Platform/FileRead.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <mutex>

namespace WebMotionBaker {

namespace {

// The least recently used record goes first once the cache is full.
struct CacheEntry {
  Elements record;
  quint64 used = 0;
};
std::mutex cacheLock;
quint64 cacheClock = 0;
QHash<QString, CacheEntry>& cache() {
  static auto* c = new QHash<QString, CacheEntry>;  // never destroyed: readers on other threads
  return *c;
}

double number(const QVariant& v, double fallback) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int ||
                v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Float)
             ? d
             : fallback;
}

QString text(const QVariant& v) {
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

}  // namespace

QString Elements::background(const QVariantMap& element) {
  const QString bg = text(element.value(QStringLiteral("background")));
  if (WebSlots::hexFromCSS(bg)) return bg;
  QString image = text(element.value(QStringLiteral("backgroundImage")));
  if (!element.contains(QStringLiteral("backgroundImage"))) image = QStringLiteral("none");
  if (image != QStringLiteral("none")) {
    static const QRegularExpression colour(
        QStringLiteral(R"re((rgba?\([^)]*\)|#[0-9a-fA-F]{3,8}))re"));
    const QRegularExpressionMatch m = colour.match(image);
    if (m.hasMatch()) return m.captured(1);
  }
  return bg;
}

void Elements::add(const QList<QVariantMap>& frame, bool isMidpoint) {
  if (elements.isEmpty() || isMidpoint) {
    elements.clear();
    for (const QVariantMap& e : frame) {
      const QVariant isTextValue = e.value(QStringLiteral("isText"));
      elements.append({text(e.value(QStringLiteral("label"))),
                       isTextValue.typeId() == QMetaType::Bool && isTextValue.toBool(),
                       text(e.value(QStringLiteral("color"))), background(e),
                       number(e.value(QStringLiteral("fontSize")), 0)});
    }
  }
  QList<QList<double>> row;
  QStringList rowLabels;
  for (const QVariantMap& e : frame) {
    row.append({number(e.value(QStringLiteral("x")), 0), number(e.value(QStringLiteral("y")), 0),
                number(e.value(QStringLiteral("w")), 0), number(e.value(QStringLiteral("h")), 0),
                number(e.value(QStringLiteral("a")), 1.0)});
    rowLabels.append(text(e.value(QStringLiteral("label"))));
  }
  boxes.append(row);
  labels.append(rowLabels);
}

void Elements::addEmptyRow() {
  boxes.append(QList<QList<double>>());
  labels.append(QStringList());
}

std::optional<QRectF> Elements::rect(const QString& label, double time, double fps) const {
  if (boxes.isEmpty()) return std::nullopt;
  qsizetype position = -1;
  for (qsizetype i = 0; i < elements.size(); ++i)
    if (elements[i].label == label) {
      position = i;
      break;
    }
  if (position < 0) return std::nullopt;
  const double f = std::floor(time * fps);
  const qsizetype last = boxes.size() - 1;
  const qsizetype index =
      std::isfinite(f) ? qsizetype(std::clamp(f, 0.0, double(last))) : (f > 0 ? last : 0);
  const QList<QList<double>>& row = boxes[index];
  // The row's own labels when it has them: the first box of that label.
  if (index < labels.size() && labels[index].size() == row.size())
    position = labels[index].indexOf(label);
  if (position < 0 || position >= row.size()) return std::nullopt;
  const QList<double>& box = row[position];
  if (box.size() < 4) return std::nullopt;
  if (box.size() > 4 && box[4] < 0.08) return std::nullopt;
  return QRectF(box[0], box[1], box[2], box[3]);
}

QString Elements::sidecar(const Job& job) {
  return directory() + u'/' + job.key() + QStringLiteral(".elements.json");
}

QJsonObject Elements::toJson() const {
  QJsonArray list;
  for (const Element& e : elements)
    list.append(QJsonObject{{QStringLiteral("label"), e.label},
                            {QStringLiteral("isText"), e.isText},
                            {QStringLiteral("color"), e.color},
                            {QStringLiteral("background"), e.background},
                            {QStringLiteral("fontSize"), e.fontSize}});
  QJsonArray rows;
  for (const auto& row : boxes) {
    QJsonArray r;
    for (const auto& box : row) {
      QJsonArray b;
      for (double v : box) b.append(v);
      r.append(b);
    }
    rows.append(r);
  }
  QJsonArray rowLabels;
  for (const QStringList& l : labels) rowLabels.append(QJsonArray::fromStringList(l));
  return {{QStringLiteral("elements"), list},
          {QStringLiteral("boxes"), rows},
          {QStringLiteral("labels"), rowLabels}};
}

std::optional<Elements> Elements::fromJson(const QJsonObject& object) {
  const QJsonValue list = object.value(QStringLiteral("elements"));
  const QJsonValue rows = object.value(QStringLiteral("boxes"));
  if (!list.isArray() || !rows.isArray()) return std::nullopt;
  Elements out;
  for (const QJsonValue& v : list.toArray()) {
    const QJsonObject e = v.toObject();
    const QJsonValue label = e.value(QStringLiteral("label")),
                     isText = e.value(QStringLiteral("isText")),
                     color = e.value(QStringLiteral("color")),
                     background = e.value(QStringLiteral("background")),
                     fontSize = e.value(QStringLiteral("fontSize"));
    if (!v.isObject() || !label.isString() || !isText.isBool() || !color.isString() ||
        !background.isString() || !fontSize.isDouble())
      return std::nullopt;
    out.elements.append({label.toString(), isText.toBool(), color.toString(), background.toString(),
                         fontSize.toDouble()});
  }
  for (const QJsonValue& r : rows.toArray()) {
    if (!r.isArray()) return std::nullopt;
    QList<QList<double>> row;
    for (const QJsonValue& b : r.toArray()) {
      if (!b.isArray()) return std::nullopt;
      QList<double> box;
      for (const QJsonValue& n : b.toArray()) {
        if (!n.isDouble()) return std::nullopt;
        box.append(n.toDouble());
      }
      row.append(box);
    }
    out.boxes.append(row);
  }
  // Labels per row are optional (older sidecars have none).
  for (const QJsonValue& l : object.value(QStringLiteral("labels")).toArray()) {
    QStringList rowLabels;
    for (const QJsonValue& s : l.toArray()) rowLabels.append(s.toString());
    out.labels.append(rowLabels);
  }
  return out;
}

std::optional<Elements> Elements::load(const Job& job) {
  const QString key = job.key();
  {
    std::lock_guard g(cacheLock);
    auto it = cache().find(key);
    if (it != cache().end()) {
      it->used = ++cacheClock;
      return it->record;
    }
  }
  const FileRead::Result read = FileRead::readAll(sidecar(job), 64LL << 20);
  if (!read.ok()) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(read.bytes);
  if (!doc.isObject()) return std::nullopt;
  std::optional<Elements> record = fromJson(doc.object());
  if (!record) return std::nullopt;
  store(key, *record);
  return record;
}

void Elements::store(const QString& key, const Elements& record) {
  std::lock_guard g(cacheLock);
  QHash<QString, CacheEntry>& c = cache();
  if (!c.contains(key) && c.size() >= kCacheCapacity) {
    auto oldest = c.begin();
    for (auto it = c.begin(); it != c.end(); ++it)
      if (it->used < oldest->used) oldest = it;
    c.erase(oldest);
  }
  c.insert(key, {record, ++cacheClock});
}

}  // namespace WebMotionBaker
