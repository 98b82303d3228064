#include "Engine/Model/MotionLayer.h"

#include "Engine/Model/MotionJson.h"

namespace {

const QStringList& kindNames() {
  static const QStringList names{QStringLiteral("image"), QStringLiteral("text"),
                                 QStringLiteral("rect"),  QStringLiteral("circle"),
                                 QStringLiteral("path"),  QStringLiteral("video"),
                                 QStringLiteral("web"),   QStringLiteral("group")};
  return names;
}

}  // namespace

QString motionLayerKindName(MotionLayer::Kind kind) { return kindNames().at(int(kind)); }

std::optional<MotionLayer::Kind> motionLayerKindFromName(const QString& name) {
  const qsizetype i = kindNames().indexOf(name);
  if (i < 0) return std::nullopt;
  return MotionLayer::Kind(i);
}

std::optional<MotionLayer::Kind> readMotionLayerKind(const JsonReader& reader, const QString& key) {
  const std::optional<int> i = MotionJson::readCaseName(reader, key, kindNames());
  if (!i) return std::nullopt;
  return MotionLayer::Kind(*i);
}

bool MotionLayer::operator==(const MotionLayer& other) const = default;

void MotionLayer::mutateAll(const std::function<void(MotionLayer&)>& edit) {
  edit(*this);
  if (!children) return;
  for (MotionLayer& child : *children) child.mutateAll(edit);
}

QJsonObject MotionLayer::UnitPose::toJson() const {
  using MotionJson::putOptional;
  QJsonObject o;
  putOptional(o, QStringLiteral("y"), y);
  putOptional(o, QStringLiteral("x"), x);
  putOptional(o, QStringLiteral("scale"), scale);
  putOptional(o, QStringLiteral("rotation"), rotation);
  putOptional(o, QStringLiteral("blur"), blur);
  putOptional(o, QStringLiteral("opacity"), opacity);
  return o;
}

MotionLayer::UnitPose MotionLayer::UnitPose::fromJson(const JsonReader& r) {
  UnitPose p;
  p.y = r.optionalDouble(QStringLiteral("y"));
  p.x = r.optionalDouble(QStringLiteral("x"));
  p.scale = r.optionalDouble(QStringLiteral("scale"));
  p.rotation = r.optionalDouble(QStringLiteral("rotation"));
  p.blur = r.optionalDouble(QStringLiteral("blur"));
  p.opacity = r.optionalDouble(QStringLiteral("opacity"));
  return p;
}

QJsonObject MotionLayer::KaraokeWord::toJson() const {
  return QJsonObject{{QStringLiteral("text"), text},
                     {QStringLiteral("start"), start},
                     {QStringLiteral("end"), end}};
}

MotionLayer::KaraokeWord MotionLayer::KaraokeWord::fromJson(const JsonReader& r) {
  KaraokeWord w;
  w.text = r.requireString(QStringLiteral("text"));
  w.start = r.requireDouble(QStringLiteral("start"));
  w.end = r.requireDouble(QStringLiteral("end"));
  return w;
}
