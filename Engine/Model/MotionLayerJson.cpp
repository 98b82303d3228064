// JSON form of MotionLayer: flat keys exactly as the field names, read with
// the declared defaults and written in full; the shorthand objects
// "fillGradient", "stroke" and "shadow" are read after the flat keys and
// spread onto them, and never written.

#include "Engine/Model/MotionJson.h"
#include "Engine/Model/MotionLayer.h"
#include "Platform/JsonTextWriter.h"

#include <algorithm>
#include <vector>

#include <array>

namespace {

using MotionJson::putOptional;
using L = MotionLayer;

template <class T>
struct Field {
  const char* key;
  T L::*member;
};

// `sizeRel` is handled on its own: its default depends on the kind.
const Field<double> kDoubles[] = {
    {"sourceStartSec", &L::sourceStartSec},
    {"sourceSpeed", &L::sourceSpeed},
    {"strokeWidthRel", &L::strokeWidthRel},
    {"repeatOffsetX", &L::repeatOffsetX},
    {"repeatOffsetY", &L::repeatOffsetY},
    {"repeatRotationDeg", &L::repeatRotationDeg},
    {"repeatScale", &L::repeatScale},
    {"repeatOpacity", &L::repeatOpacity},
    {"repeatDelaySec", &L::repeatDelaySec},
    {"repeatScatter", &L::repeatScatter},
    {"childTimeOffsetSec", &L::childTimeOffsetSec},
    {"x", &L::x},
    {"y", &L::y},
    {"scale", &L::scale},
    {"scaleX", &L::scaleX},
    {"scaleY", &L::scaleY},
    {"rotationDeg", &L::rotationDeg},
    {"rotationYDeg", &L::rotationYDeg},
    {"rotationXDeg", &L::rotationXDeg},
    {"perspective", &L::perspective},
    {"opacity", &L::opacity},
    {"maxWidthRel", &L::maxWidthRel},
    {"unitStartSec", &L::unitStartSec},
    {"deliveryStartSec", &L::deliveryStartSec},
    {"letterStaggerSec", &L::letterStaggerSec},
    {"letterDurSec", &L::letterDurSec},
    {"letterRise", &L::letterRise},
    {"letterStartSec", &L::letterStartSec},
    {"countStartSec", &L::countStartSec},
    {"countEndSec", &L::countEndSec},
    {"tracking", &L::tracking},
    {"shadowOpacity", &L::shadowOpacity},
    {"shadowRadius", &L::shadowRadius},
    {"shadowX", &L::shadowX},
    {"shadowY", &L::shadowY},
    {"strokeWidth", &L::strokeWidth},
    {"backgroundOpacity", &L::backgroundOpacity},
    {"backgroundPaddingRel", &L::backgroundPaddingRel},
    {"backgroundCornerRadiusRel", &L::backgroundCornerRadiusRel},
    {"lineSpacingRel", &L::lineSpacingRel},
    {"gradientAngleDeg", &L::gradientAngleDeg},
    {"glowRadius", &L::glowRadius},
    {"glowOpacity", &L::glowOpacity},
    {"blur", &L::blur},
};

const Field<std::optional<double>> kOptionalDoubles[] = {
    {"sourceLoopSec", &L::sourceLoopSec},
    {"webFps", &L::webFps},
    {"webDurationSec", &L::webDurationSec},
    {"childDurationSec", &L::childDurationSec},
    {"widthRel", &L::widthRel},
    {"heightRel", &L::heightRel},
    {"cornerRadiusRel", &L::cornerRadiusRel},
    {"depth", &L::depth},
    {"unitStaggerSec", &L::unitStaggerSec},
    {"unitDurSec", &L::unitDurSec},
    {"deliveryHoldSec", &L::deliveryHoldSec},
    {"countFrom", &L::countFrom},
    {"countTo", &L::countTo},
};

const Field<QString> kStrings[] = {
    {"colorHex", &L::colorHex},       {"blend", &L::blend},
    {"anchor", &L::anchor},           {"countPrefix", &L::countPrefix},
    {"countSuffix", &L::countSuffix}, {"fontWeight", &L::fontWeight},
    {"alignment", &L::alignment},
};

const Field<std::optional<QString>> kOptionalStrings[] = {
    {"assetId", &L::assetId},
    {"text", &L::text},
    {"name", &L::name},
    {"html", &L::html},
    {"chromaKeyHex", &L::chromaKeyHex},
    {"repeatField", &L::repeatField},
    {"unit", &L::unit},
    {"delivery", &L::delivery},
    {"fontName", &L::fontName},
    {"shadowColorHex", &L::shadowColorHex},
    {"strokeColorHex", &L::strokeColorHex},
    {"backgroundHex", &L::backgroundHex},
    {"gradientColorHex", &L::gradientColorHex},
    {"glowColorHex", &L::glowColorHex},
    {"karaokeColorHex", &L::karaokeColorHex},
};

const Field<bool> kBools[] = {
    {"closed", &L::closed},
    {"smooth", &L::smooth},
    {"roundCap", &L::roundCap},
    {"maskInvert", &L::maskInvert},
    {"isMaskSource", &L::isMaskSource},
    {"countGrouping", &L::countGrouping},
    {"italic", &L::italic},
    {"uppercase", &L::uppercase},
    {"karaoke", &L::karaoke},
};

const Field<int> kInts[] = {
    {"repeatCount", &L::repeatCount},
    {"motionBlurSamples", &L::motionBlurSamples},
};

const Field<std::optional<QList<QString>>> kOptionalStringLists[] = {
    {"repeatValues", &L::repeatValues},
    {"repeatColors", &L::repeatColors},
};

const Field<std::optional<QList<double>>> kOptionalDoubleLists[] = {
    {"repeatNumbers", &L::repeatNumbers},
    {"unitTimes", &L::unitTimes},
};

// The keys of a field table as strings, in the table's order; made once
// per table by the reader that holds the result in a static.
template <class T, std::size_t N>
std::array<QString, N> keyStrings(const Field<T> (&fields)[N]) {
  std::array<QString, N> keys;
  for (std::size_t i = 0; i < N; ++i) keys[i] = QString::fromLatin1(fields[i].key);
  return keys;
}

// Reads every field of a table through `read(key, current value)`.
template <class T, std::size_t N, class Read>
void readFields(MotionLayer& layer, const Field<T> (&fields)[N], const std::array<QString, N>& keys,
                const Read& read) {
  for (std::size_t i = 0; i < N; ++i)
    layer.*fields[i].member = read(keys[i], layer.*fields[i].member);
}

// How many steps named "children" the key path holds, e.g. 2 for
// "layers[0].children[1].children[0]".
int childrenSteps(const QString& path) {
  int count = 0;
  for (QStringView step : QStringView(path).split(QLatin1Char('.'))) {
    const qsizetype bracket = step.indexOf(QLatin1Char('['));
    if ((bracket < 0 ? step : step.left(bracket)) == QLatin1String("children")) ++count;
  }
  return count;
}

// Documents nest at most three levels of children below the top level.
constexpr int kMaxChildrenSteps = 2;

std::optional<QList<QList<double>>> readPoints(const JsonReader& r, const QString& key) {
  if (!r.has(key)) return std::nullopt;
  return r.listOr<QList<double>>(key, [](const QJsonValue& v, const QString& path) {
    const QJsonArray pair = jsonArray(v, path);
    QList<double> out;
    for (qsizetype i = 0; i < pair.size(); ++i)
      out.append(jsonDouble(pair.at(i), indexPath(path, i)));
    return out;
  });
}

std::optional<QMap<QString, double>> readFontAxes(const JsonReader& r, const QString& key) {
  const std::optional<JsonReader> axes = r.optionalObject(key);
  if (!axes) return std::nullopt;
  QMap<QString, double> out;
  for (auto it = axes->object().constBegin(); it != axes->object().constEnd(); ++it)
    out.insert(it.key(), jsonDouble(it.value(), axes->pathOf(it.key())));
  return out;
}

void spreadShorthands(const JsonReader& r, MotionLayer& layer) {
  if (const auto gradient = r.optionalObject(QStringLiteral("fillGradient"))) {
    const auto colors = MotionJson::optionalStrings(*gradient, QStringLiteral("colors"));
    if (colors && !colors->isEmpty()) {
      layer.colorHex = colors->at(0);
      layer.gradientColorHex =
          colors->size() >= 2 ? std::optional<QString>(colors->at(1)) : std::nullopt;
    }
    if (const auto angle = gradient->optionalDouble(QStringLiteral("angleDeg")))
      layer.gradientAngleDeg = *angle;
  }
  if (const auto stroke = r.optionalObject(QStringLiteral("stroke"))) {
    if (const auto color = stroke->optionalString(QStringLiteral("colorHex")))
      layer.strokeColorHex = *color;
    else if (!layer.strokeColorHex)
      layer.strokeColorHex = QStringLiteral("#FFFFFF");
    if (const auto width = stroke->optionalDouble(QStringLiteral("width")))
      layer.strokeWidth = *width;
  }
  if (const auto shadow = r.optionalObject(QStringLiteral("shadow"))) {
    if (const auto color = shadow->optionalString(QStringLiteral("colorHex")))
      layer.shadowColorHex = *color;
    else if (!layer.shadowColorHex)
      layer.shadowColorHex = QStringLiteral("#000000");
    const auto take = [&](const char* key, double& field) {
      if (const auto v = shadow->optionalDouble(QString::fromLatin1(key))) field = *v;
    };
    take("opacity", layer.shadowOpacity);
    take("radius", layer.shadowRadius);
    take("x", layer.shadowX);
    take("y", layer.shadowY);
  }
}

}  // namespace

MotionLayer MotionLayer::fromJson(const JsonReader& r) {
  MotionLayer layer;
  const QString kindKey = QStringLiteral("kind");
  const std::optional<Kind> kind = readMotionLayerKind(r, kindKey);
  if (!kind) r.fail(kindKey, QStringLiteral("missing required key"));
  layer.kind = *kind;

  static const auto doubleKeys = keyStrings(kDoubles);
  static const auto optionalDoubleKeys = keyStrings(kOptionalDoubles);
  static const auto stringKeys = keyStrings(kStrings);
  static const auto optionalStringKeys = keyStrings(kOptionalStrings);
  static const auto boolKeys = keyStrings(kBools);
  static const auto intKeys = keyStrings(kInts);
  static const auto optionalStringListKeys = keyStrings(kOptionalStringLists);
  static const auto optionalDoubleListKeys = keyStrings(kOptionalDoubleLists);
  readFields(layer, kDoubles, doubleKeys,
             [&r](const QString& key, double fallback) { return r.doubleOr(key, fallback); });
  readFields(layer, kOptionalDoubles, optionalDoubleKeys,
             [&r](const QString& key, const auto&) { return r.optionalDouble(key); });
  readFields(layer, kStrings, stringKeys, [&r](const QString& key, const QString& fallback) {
    return r.stringOr(key, fallback);
  });
  readFields(layer, kOptionalStrings, optionalStringKeys,
             [&r](const QString& key, const auto&) { return r.optionalString(key); });
  readFields(layer, kBools, boolKeys,
             [&r](const QString& key, bool fallback) { return r.boolOr(key, fallback); });
  readFields(layer, kInts, intKeys, [&r](const QString& key, int fallback) {
    return MotionJson::intOr(r, key, fallback);
  });
  readFields(layer, kOptionalStringLists, optionalStringListKeys,
             [&r](const QString& key, const auto&) { return MotionJson::optionalStrings(r, key); });
  readFields(layer, kOptionalDoubleLists, optionalDoubleListKeys,
             [&r](const QString& key, const auto&) { return MotionJson::optionalDoubles(r, key); });

  layer.sizeRel = r.doubleOr(QStringLiteral("sizeRel"), layer.kind == Kind::web ? 1.0 : 0.4);
  layer.maskWith = MotionJson::optionalInt(r, QStringLiteral("maskWith"));
  layer.points = readPoints(r, QStringLiteral("points"));
  layer.fontAxes = readFontAxes(r, QStringLiteral("fontAxes"));
  if (const auto pose = r.optionalObject(QStringLiteral("unitFrom")))
    layer.unitFrom = UnitPose::fromJson(*pose);
  layer.unitEasing = readMotionEasing(r, QStringLiteral("unitEasing"));
  layer.countEasing =
      readMotionEasing(r, QStringLiteral("countEasing")).value_or(layer.countEasing);
  const QString wordsKey = QStringLiteral("words");
  if (r.has(wordsKey)) layer.words = MotionJson::objectList<KaraokeWord>(r, wordsKey);
  layer.animations = MotionJson::objectList<MotionAnimation>(r, QStringLiteral("animations"));

  const QString childrenKey = QStringLiteral("children");
  if (r.has(childrenKey) && childrenSteps(r.path()) <= kMaxChildrenSteps)
    layer.children = MotionJson::objectList<MotionLayer>(r, childrenKey);

  spreadShorthands(r, layer);
  return layer;
}

QJsonObject MotionLayer::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("kind"), motionLayerKindName(kind));
  for (const auto& f : kDoubles) o.insert(QString::fromLatin1(f.key), this->*f.member);
  for (const auto& f : kOptionalDoubles)
    putOptional(o, QString::fromLatin1(f.key), this->*f.member);
  for (const auto& f : kStrings) o.insert(QString::fromLatin1(f.key), this->*f.member);
  for (const auto& f : kOptionalStrings)
    putOptional(o, QString::fromLatin1(f.key), this->*f.member);
  for (const auto& f : kBools) o.insert(QString::fromLatin1(f.key), this->*f.member);
  for (const auto& f : kInts) o.insert(QString::fromLatin1(f.key), this->*f.member);
  for (const auto& f : kOptionalStringLists)
    putOptional(o, QString::fromLatin1(f.key), this->*f.member);
  for (const auto& f : kOptionalDoubleLists)
    putOptional(o, QString::fromLatin1(f.key), this->*f.member);

  o.insert(QStringLiteral("sizeRel"), sizeRel);
  putOptional(o, QStringLiteral("maskWith"), maskWith);
  if (points) {
    QJsonArray array;
    for (const QList<double>& p : *points) array.append(MotionJson::toArray(p));
    o.insert(QStringLiteral("points"), array);
  }
  if (fontAxes) {
    QJsonObject axes;
    for (auto it = fontAxes->constBegin(); it != fontAxes->constEnd(); ++it)
      axes.insert(it.key(), it.value());
    o.insert(QStringLiteral("fontAxes"), axes);
  }
  if (unitFrom) o.insert(QStringLiteral("unitFrom"), unitFrom->toJson());
  if (unitEasing) o.insert(QStringLiteral("unitEasing"), motionEasingName(*unitEasing));
  o.insert(QStringLiteral("countEasing"), motionEasingName(countEasing));
  if (words) o.insert(QStringLiteral("words"), recordsToJson(*words));
  o.insert(QStringLiteral("animations"), recordsToJson(animations));
  if (children) o.insert(QStringLiteral("children"), recordsToJson(*children));
  return o;
}

namespace {

// Every key toJson() can write, in the order QJsonObject keeps keys, each
// with where its value comes from: a field table and the entry in it, or one
// of the members written on their own.
enum class Source {
  kind,
  number,
  optionalNumber,
  text,
  optionalText,
  flag,
  integer,
  optionalTextList,
  optionalNumberList,
  sizeRel,
  maskWith,
  points,
  fontAxes,
  unitFrom,
  unitEasing,
  countEasing,
  words,
  animations,
  children,
};

struct WrittenKey {
  QLatin1StringView key;
  Source source;
  size_t entry = 0;
  JsonKey text = {};  // `key` as the text writer takes it
};

const std::vector<WrittenKey>& writtenKeysInOrder() {
  static const std::vector<WrittenKey> keys = [] {
    std::vector<WrittenKey> all;
    const auto table = [&all](const auto& fields, Source source) {
      for (size_t i = 0; i < std::size(fields); ++i)
        all.push_back({QLatin1StringView(fields[i].key), source, i});
    };
    table(kDoubles, Source::number);
    table(kOptionalDoubles, Source::optionalNumber);
    table(kStrings, Source::text);
    table(kOptionalStrings, Source::optionalText);
    table(kBools, Source::flag);
    table(kInts, Source::integer);
    table(kOptionalStringLists, Source::optionalTextList);
    table(kOptionalDoubleLists, Source::optionalNumberList);
    for (const auto& [key, source] :
         std::initializer_list<std::pair<const char*, Source>>{{"kind", Source::kind},
                                                               {"sizeRel", Source::sizeRel},
                                                               {"maskWith", Source::maskWith},
                                                               {"points", Source::points},
                                                               {"fontAxes", Source::fontAxes},
                                                               {"unitFrom", Source::unitFrom},
                                                               {"unitEasing", Source::unitEasing},
                                                               {"countEasing", Source::countEasing},
                                                               {"words", Source::words},
                                                               {"animations", Source::animations},
                                                               {"children", Source::children}})
      all.push_back({QLatin1StringView(key), source});
    std::sort(all.begin(), all.end(),
              [](const WrittenKey& a, const WrittenKey& b) { return a.key < b.key; });
    for (WrittenKey& k : all) k.text = JsonKey::of(k.key);
    return all;
  }();
  return keys;
}

template <class T>
void writeList(JsonTextWriter& w, const QList<T>& values) {
  w.beginArray();
  for (const T& v : values) w.value(v);
  w.endArray();
}

}  // namespace

void MotionLayer::writeJson(JsonTextWriter& w) const {
  w.beginObject();
  for (const WrittenKey& k : writtenKeysInOrder()) {
    switch (k.source) {
      case Source::kind:
        w.key(k.text);
        w.value(motionLayerKindName(kind));
        break;
      case Source::number:
        w.key(k.text);
        w.value(this->*kDoubles[k.entry].member);
        break;
      case Source::optionalNumber:
        if (const auto& v = this->*kOptionalDoubles[k.entry].member) {
          w.key(k.text);
          w.value(*v);
        }
        break;
      case Source::text:
        w.key(k.text);
        w.value(this->*kStrings[k.entry].member);
        break;
      case Source::optionalText:
        if (const auto& v = this->*kOptionalStrings[k.entry].member) {
          w.key(k.text);
          w.value(*v);
        }
        break;
      case Source::flag:
        w.key(k.text);
        w.value(this->*kBools[k.entry].member);
        break;
      case Source::integer:
        w.key(k.text);
        w.value(this->*kInts[k.entry].member);
        break;
      case Source::optionalTextList:
        if (const auto& v = this->*kOptionalStringLists[k.entry].member) {
          w.key(k.text);
          writeList(w, *v);
        }
        break;
      case Source::optionalNumberList:
        if (const auto& v = this->*kOptionalDoubleLists[k.entry].member) {
          w.key(k.text);
          writeList(w, *v);
        }
        break;
      case Source::sizeRel:
        w.key(k.text);
        w.value(sizeRel);
        break;
      case Source::maskWith:
        if (maskWith) {
          w.key(k.text);
          w.value(*maskWith);
        }
        break;
      case Source::points:
        if (points) {
          w.key(k.text);
          w.beginArray();
          for (const QList<double>& p : *points) writeList(w, p);
          w.endArray();
        }
        break;
      case Source::fontAxes:
        if (fontAxes) {
          QJsonObject axes;
          for (auto it = fontAxes->constBegin(); it != fontAxes->constEnd(); ++it)
            axes.insert(it.key(), it.value());
          w.key(k.text);
          w.value(axes);
        }
        break;
      case Source::unitFrom:
        if (unitFrom) {
          w.key(k.text);
          w.value(unitFrom->toJson());
        }
        break;
      case Source::unitEasing:
        if (unitEasing) {
          w.key(k.text);
          w.value(motionEasingName(*unitEasing));
        }
        break;
      case Source::countEasing:
        w.key(k.text);
        w.value(motionEasingName(countEasing));
        break;
      case Source::words:
        if (words) {
          w.key(k.text);
          w.beginArray();
          for (const KaraokeWord& word : *words) w.value(word.toJson());
          w.endArray();
        }
        break;
      case Source::animations:
        w.key(k.text);
        w.beginArray();
        for (const MotionAnimation& a : animations) w.value(a.toJson());
        w.endArray();
        break;
      case Source::children:
        if (children) {
          w.key(k.text);
          w.beginArray();
          for (const MotionLayer& child : *children) child.writeJson(w);
          w.endArray();
        }
        break;
    }
  }
  w.endObject();
}
