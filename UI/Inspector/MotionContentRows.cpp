#include "UI/Inspector/MotionContentRows.h"

#include "Engine/Motion/MotionAddressing.h"

#include <QStringList>

using Kind = MotionLayer::Kind;

QString ContentRow::id() const {
  const QString p = MotionContentRows::joined(path);
  switch (kind) {
    case Kind::text:
      return QStringLiteral("t") + p;
    case Kind::shape:
      return QStringLiteral("s") + p;
    case Kind::webText:
      return QStringLiteral("w") + p + QLatin1Char('#') + QString::number(index);
    case Kind::webColor:
      return QStringLiteral("c") + p + QLatin1Char(':') + colour.name;
    case Kind::webElement:
      return QStringLiteral("e") + p + QLatin1Char(':') + label;
  }
  return p;
}

namespace MotionContentRows {

QString joined(const QList<int>& path) {
  QStringList parts;
  parts.reserve(path.size());
  for (int i : path) parts.append(QString::number(i));
  return parts.join(QLatin1Char('.'));
}

QList<ContentRow> rowsOf(const QList<int>& path, const MotionLayer& layer) {
  QList<ContentRow> out;
  if (layer.kind == Kind::text) {
    ContentRow r;
    r.kind = ContentRow::Kind::text;
    r.path = path;
    r.layer = layer;
    out.append(r);
  } else if (layer.kind == Kind::web) {
    const QString html = layer.html.value_or(QString());
    const QList<WebSlots::TextSlot> marks = WebSlots::textSlots(html);
    for (int i = 0; i < marks.size(); ++i) {
      ContentRow r;
      r.kind = ContentRow::Kind::webText;
      r.path = path;
      r.index = i;
      r.slot = marks.at(i);
      out.append(r);
    }
    for (const WebSlots::ColorSlot& c : WebSlots::colorSlots(html)) {
      ContentRow r;
      r.kind = ContentRow::Kind::webColor;
      r.path = path;
      r.colour = c;
      out.append(r);
    }
  }
  return out;
}

namespace {

bool startsWith(const QList<int>& path, const QList<int>& prefix) {
  if (path.size() <= prefix.size()) return false;
  for (int i = 0; i < prefix.size(); ++i)
    if (path.at(i) != prefix.at(i)) return false;
  return true;
}

QList<ContentRow> focused(const QList<MotionAddressing::AddressedLayer>& all,
                          const MotionAddressing::AddressedLayer& target,
                          const MotionFocusTarget& focus, const StyleOf& styleOf) {
  QList<ContentRow> out;
  const MotionLayer& layer = target.layer;
  switch (layer.kind) {
    case Kind::group:
      for (const auto& a : all)
        if (startsWith(a.path, target.path)) out += rowsOf(a.path, a.layer);
      break;
    case Kind::image:
    case Kind::rect:
    case Kind::circle: {
      ContentRow r;
      r.kind = ContentRow::Kind::shape;
      r.path = target.path;
      r.layer = layer;
      out.append(r);
      break;
    }
    case Kind::text:
      out = rowsOf(target.path, layer);
      break;
    case Kind::web: {
      if (!focus.element) {
        out = rowsOf(target.path, layer);
        break;
      }
      const QString label = *focus.element;
      const QList<WebSlots::TextSlot> marks = WebSlots::textSlots(layer.html.value_or(QString()));
      for (int i = 0; i < marks.size(); ++i) {
        if (marks.at(i).label != label) continue;
        ContentRow r;
        r.kind = ContentRow::Kind::webText;
        r.path = target.path;
        r.index = i;
        r.slot = marks.at(i);
        out.append(r);
        break;
      }
      ContentRow e;
      e.kind = ContentRow::Kind::webElement;
      e.path = target.path;
      e.label = label;
      e.style = styleOf(layer, target.path, label);
      out.append(e);
      break;
    }
    case Kind::path:
    case Kind::video:
      break;
  }
  return out;
}

}  // namespace

QList<ContentRow> rows(const MotionSpec& spec, const QUuid& motionID,
                       const std::optional<MotionFocusTarget>& focus, const StyleOf& styleOf) {
  const QList<MotionAddressing::AddressedLayer> all = MotionAddressing::addressedLayers(spec);
  if (focus && focus->motionID == motionID) {
    for (const auto& a : all)
      if (a.path == focus->path) return focused(all, a, *focus, styleOf);
  }
  QList<ContentRow> out;
  for (const auto& a : all) out += rowsOf(a.path, a.layer);
  return out;
}

}  // namespace MotionContentRows
