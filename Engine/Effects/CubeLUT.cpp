#include "Engine/Effects/CubeLUT.h"

#include <QHash>

#include <algorithm>

namespace {

struct Registry {
  QList<CubeLUT::LUT> tables;
  bool builtInsRegistered = false;
  int generated = 0;
};

Registry& registry() {
  static Registry r;
  return r;
}

float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

void CubeLUT::generate(const QString& name, int size, const Transform& transform) {
  LUT lut{name, std::max(size, 2), {}, true};
  const float step = 1.0f / static_cast<float>(lut.size - 1);
  lut.data.reserve(lut.size * lut.size * lut.size);
  for (int b = 0; b < lut.size; ++b)
    for (int g = 0; g < lut.size; ++g)
      for (int r = 0; r < lut.size; ++r) lut.data.append(transform(QVector3D(r, g, b) * step));
  Registry& reg = registry();
  reg.generated += 1;
  auto same = std::find_if(reg.tables.begin(), reg.tables.end(),
                           [&](const LUT& t) { return t.name == name; });
  if (same != reg.tables.end())
    *same = std::move(lut);
  else
    reg.tables.append(std::move(lut));
}

void CubeLUT::registerBuiltIns() {
  Registry& reg = registry();
  if (reg.builtInsRegistered) return;
  reg.builtInsRegistered = true;
  generate(QStringLiteral("Warm Film"), 33, [](QVector3D c) {
    return QVector3D(unit(c.x() * 1.06f + 0.02f), unit(c.y() * 1.01f), unit(c.z() * 0.9f));
  });
  generate(QStringLiteral("Teal & Orange"), 33, [](QVector3D c) {
    const float luma = 0.2126f * c.x() + 0.7152f * c.y() + 0.0722f * c.z();
    const float warm = luma - 0.5f;  // highlights to orange, shadows to teal
    return QVector3D(unit(c.x() + 0.08f * warm), unit(c.y() + 0.01f * warm),
                     unit(c.z() - 0.1f * warm));
  });
  generate(QStringLiteral("Silver"), 33, [](QVector3D c) {
    const float luma = 0.2126f * c.x() + 0.7152f * c.y() + 0.0722f * c.z();
    const QVector3D grey(luma, luma, luma);
    const QVector3D out = grey * 0.85f + c * 0.15f;
    return QVector3D(unit(out.x()), unit(out.y()), unit(out.z() * 1.02f));
  });
}

void CubeLUT::loadUserLUTs() {}

std::optional<CubeLUT::LUT> CubeLUT::named(const QString& name) {
  for (const LUT& t : registry().tables)
    if (t.name == name) return t;
  return std::nullopt;
}

QStringList CubeLUT::names() {
  QStringList out;
  for (const LUT& t : registry().tables) out << t.name;
  return out;
}

int CubeLUT::generatedCount() { return registry().generated; }
