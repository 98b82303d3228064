#include "Engine/Model/EffectMask.h"

#include "Platform/Json.h"

namespace {

QString kindRawValue(EffectMask::Kind kind) {
  switch (kind) {
    case EffectMask::Kind::shape:
      return QStringLiteral("shape");
    case EffectMask::Kind::subject:
      return QStringLiteral("subject");
    case EffectMask::Kind::colorRange:
      return QStringLiteral("colorRange");
  }
  return {};
}

// The mask's plain number fields, in stored order.
struct NumberField {
  const char* key;
  double EffectMask::*member;
};
const NumberField kNumbers[] = {
    {"x", &EffectMask::x},
    {"y", &EffectMask::y},
    {"width", &EffectMask::width},
    {"height", &EffectMask::height},
    {"rotationDeg", &EffectMask::rotationDeg},
    {"feather", &EffectMask::feather},
    {"hue", &EffectMask::hue},
    {"hueRange", &EffectMask::hueRange},
    {"satMin", &EffectMask::satMin},
    {"satMax", &EffectMask::satMax},
    {"lumaMin", &EffectMask::lumaMin},
    {"lumaMax", &EffectMask::lumaMax},
    {"softness", &EffectMask::softness},
};

}  // namespace

QJsonObject EffectMask::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("kind"), kindRawValue(kind));
  o.insert(QStringLiteral("shape"),
           shape == Shape::rect ? QStringLiteral("rect") : QStringLiteral("ellipse"));
  for (const NumberField& f : kNumbers) o.insert(QString::fromLatin1(f.key), this->*f.member);
  o.insert(QStringLiteral("inverted"), inverted);
  if (subjectIndex) o.insert(QStringLiteral("subjectIndex"), *subjectIndex);
  if (subjectMode) o.insert(QStringLiteral("subjectMode"), subjectMode->rawValue());
  return o;
}

EffectMask EffectMask::fromJson(const JsonReader& r) {
  EffectMask m;
  const QString kind = r.stringOr(QStringLiteral("kind"), QStringLiteral("shape"));
  m.kind = kind == QLatin1String("subject")      ? Kind::subject
           : kind == QLatin1String("colorRange") ? Kind::colorRange
                                                 : Kind::shape;
  const QString shape = r.stringOr(QStringLiteral("shape"), QStringLiteral("ellipse"));
  m.shape = shape == QLatin1String("rect") ? Shape::rect : Shape::ellipse;
  for (const NumberField& f : kNumbers)
    m.*f.member = r.doubleOr(QString::fromLatin1(f.key), m.*f.member);
  m.inverted = r.boolOr(QStringLiteral("inverted"), false);
  m.subjectIndex = r.optionalInt(QStringLiteral("subjectIndex"));
  m.subjectMode = readSubjectMaskMode(r, QStringLiteral("subjectMode"));
  return m;
}
