#include "Agent/Executor/SnapshotEntries.h"

#include "Agent/Executor/ToolOutput.h"
#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/Model/ModelJson.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace SnapshotEntries {

using ToolOutput::r3;

namespace {

// Keys an entry writes only when the value differs from the record default.
void putUnlessOne(QJsonObject& o, const char* key, double value) {
  if (value != 1) o.insert(QLatin1String(key), value);
}
void putPositiveR3(QJsonObject& o, const char* key, double value) {
  if (value > 0) o.insert(QLatin1String(key), r3(value));
}

QJsonObject transformEntry(const ClipTransform& t) {
  // Rotation, flips and keyframes are not written; they only make the
  // transform count as set.
  QJsonObject o{{"scale", r3(t.scale)}, {"x", r3(t.x)}, {"y", r3(t.y)}};
  if (t.ramp) {
    o.insert("animatingToScale", r3(t.ramp->toScale));
    o.insert("rampSeconds", QJsonArray{r3(t.ramp->startSec), r3(t.ramp->endSec)});
  }
  return o;
}

qsizetype pointCount(const std::optional<QList<GainPoint>>& gain) {
  return gain ? gain->size() : 0;
}

QJsonObject textStyle(const MotionLayer& layer, CanvasRatio ratio) {
  const double canvasHeight = ratio == CanvasRatio::vertical ? 1920 : 1080;
  QJsonObject o{{"color", layer.colorHex},
                {"fontSizePx", r3(layer.sizeRel * canvasHeight)},
                {"weight", layer.fontWeight},
                {"x", layer.x},
                {"y", layer.y}};
  if (layer.fontName) o.insert("font", *layer.fontName);
  if (layer.italic) o.insert("italic", true);
  if (layer.tracking != 0) o.insert("tracking", layer.tracking);
  putUnlessOne(o, "opacity", layer.opacity);
  if (layer.shadowColorHex) {
    o.insert("shadow", QJsonObject{{"color", *layer.shadowColorHex},
                                   {"opacity", layer.shadowOpacity},
                                   {"radius", layer.shadowRadius},
                                   {"x", layer.shadowX},
                                   {"y", layer.shadowY}});
  }
  if (layer.strokeColorHex)
    o.insert("stroke", QJsonObject{{"color", *layer.strokeColorHex}, {"width", layer.strokeWidth}});
  if (layer.backgroundHex) {
    o.insert("background",
             QJsonObject{{"color", *layer.backgroundHex}, {"opacity", layer.backgroundOpacity}});
  }
  return o;
}

void addMeasurements(QJsonObject& style, const SnapshotTextMetrics& m) {
  style.insert("renderedWidthPctOfFrame", static_cast<qint64>(std::round(m.widthFrac * 100)));
  style.insert("renderedLines", m.lines);
  if (m.fittedFontSize < m.requestedFontSize - 0.5)
    style.insert("autoFitShrankTo", static_cast<qint64>(std::trunc(m.fittedFontSize)));
}

}  // namespace

std::optional<QJsonObject> wheel(const ColorWheels::Wheel& values) {
  double m = 0;
  for (double v : values) m = std::max(m, std::abs(v));
  // Written so that NaN is not reported.
  if (!(m >= 0.5)) return std::nullopt;
  QString toward = QStringLiteral("#");
  for (double v : values) {
    const int level = static_cast<int>((v / m * 0.5 + 0.5) * 255);
    toward += QStringLiteral("%1").arg(level, 2, 16, QLatin1Char('0')).toUpper();
  }
  return QJsonObject{{"toward", toward}, {"amount", ToolOutput::rounded(m, 1)}};
}

QJsonObject gradeSummary(const GradeSettings& g) {
  QJsonObject o;
  const std::pair<const char*, double> numbers[] = {{"exposure", g.exposure},
                                                    {"contrast", g.contrast},
                                                    {"saturation", g.saturation},
                                                    {"temperature", g.temperature},
                                                    {"tint", g.tint},
                                                    {"lift", g.lift},
                                                    {"gamma", g.gamma},
                                                    {"gain", g.gain}};
  for (const auto& [key, value] : numbers)
    if (value != 0) o.insert(QLatin1String(key), value);
  if (g.lutName) {
    o.insert("lutName", *g.lutName);
    o.insert("lutMix", g.lutMix);
  }
  if (g.skinProtect > 0) o.insert("skinProtect", g.skinProtect);
  const std::pair<const char*, ColorWheels::Wheel> wheels[] = {{"shadows", g.wheels.shadows},
                                                               {"midtones", g.wheels.midtones},
                                                               {"highlights", g.wheels.highlights}};
  for (const auto& [key, values] : wheels)
    if (const auto summary = wheel(values)) o.insert(QLatin1String(key), *summary);
  return o;
}

QJsonObject mask(const EffectMask& m) {
  QJsonObject o;
  switch (m.kind) {
    case EffectMask::Kind::shape:
      o = {{"kind", "shape"},
           {"shape", m.shape == EffectMask::Shape::rect ? "rect" : "ellipse"},
           {"x", m.x},
           {"y", m.y},
           {"width", m.width},
           {"height", m.height},
           {"feather", m.feather}};
      break;
    case EffectMask::Kind::subject:
      o = {{"kind", "subject"},
           {"subject", m.resolvedSubjectMode().rawValue()},
           {"feather", m.feather}};
      if (m.subjectIndex) o.insert("subjectIndex", *m.subjectIndex);
      break;
    case EffectMask::Kind::colorRange:
      o = {{"kind", "colorRange"},
           {"keyHue", m.hue},
           {"keyRange", m.hueRange},
           {"keyName", ColorRead::hueName(m.hue)},
           {"feather", m.feather}};
      break;
  }
  if (m.inverted) o.insert("inverted", true);
  return o;
}

QJsonObject effect(const ClipEffect& e, qsizetype index) {
  QJsonObject o{{"effectId", uuidText(e.id)},
                {"kind", clipEffectKindRawValue(e.kind)},
                {"index", static_cast<qint64>(index)},
                {"amount", e.amount}};
  if (!e.enabled) o.insert("enabled", false);
  if (e.mask) o.insert("mask", mask(*e.mask));
  // A kind whose settings are absent reports its numbers as 0.
  switch (e.kind) {
    case ClipEffect::Kind::grade:
      if (e.grade) o.insert("grade", gradeSummary(*e.grade));
      break;
    case ClipEffect::Kind::curves: {
      const CurveSet c = e.curves.value_or(CurveSet{});
      o.insert("curvePoints", QJsonObject{{"master", static_cast<qint64>(c.master.size())},
                                          {"red", static_cast<qint64>(c.red.size())},
                                          {"green", static_cast<qint64>(c.green.size())},
                                          {"blue", static_cast<qint64>(c.blue.size())}});
      break;
    }
    case ClipEffect::Kind::hueShift: {
      QJsonArray shifts;
      for (const HueShift& h : e.hueShifts.value_or(QList<HueShift>{})) {
        shifts.append(QJsonObject{{"centerHue", h.centerHue},
                                  {"range", h.range},
                                  {"hueDelta", h.hueDelta},
                                  {"satScale", h.satScale},
                                  {"lumScale", h.lumScale}});
      }
      o.insert("shifts", shifts);
      break;
    }
    case ClipEffect::Kind::grain:
      o.insert("grainAmount", e.grain ? e.grain->amount : 0.0);
      break;
    case ClipEffect::Kind::glow:
    case ClipEffect::Kind::halation:
      o.insert("strength", e.glow ? e.glow->strength : 0.0);
      o.insert("threshold", e.glow ? e.glow->threshold : 0.0);
      break;
    case ClipEffect::Kind::chromaAb:
      o.insert("chromaStrength", e.chromaAb ? e.chromaAb->strength : 0.0);
      break;
    case ClipEffect::Kind::vignette:
      o.insert("vignetteAmount", e.vignette ? e.vignette->amount : 0.0);
      break;
    case ClipEffect::Kind::blur:
      o.insert("blurRadius", e.blurRadius.value_or(0.0));
      break;
    case ClipEffect::Kind::unknown:
      break;
  }
  return o;
}

QJsonObject videoClip(const VideoClip& c) {
  QJsonObject o{{"id", uuidText(c.id)},
                {"name", c.name},
                {"track", ToolOutput::videoTrackLabel(c.track)},
                {"timelineStart", r3(c.timelineStart)},
                {"duration", r3(c.effectiveDuration())},
                {"sourceStart", r3(c.sourceStart)},
                {"sourceDuration", r3(c.sourceDuration)},
                {"speed", c.speed},
                {"muted", c.isMuted}};
  putUnlessOne(o, "volume", c.volume);
  putUnlessOne(o, "opacity", c.opacity);
  if (c.blendMode != BlendMode::normal) o.insert("blendMode", blendModeRawValue(c.blendMode));
  if (c.transform && !c.transform->isIdentity())
    o.insert("transform", transformEntry(*c.transform));
  if (c.label != ClipLabel::none) o.insert("label", clipLabelRawValue(c.label));
  putPositiveR3(o, "fadeInSeconds", c.fadeIn);
  putPositiveR3(o, "fadeOutSeconds", c.fadeOut);
  if (const qsizetype n = pointCount(c.gain); n > 0)
    o.insert("envelopePoints", static_cast<qint64>(n));
  if (c.linkID) o.insert("linkedAudioGroup", uuidText(*c.linkID));
  const GradeSettings primary = c.primaryGrade();
  if (!primary.isNeutral()) o.insert("grade", gradeSummary(primary));
  // The primary grade effect is reported as "grade" above; the others keep
  // their place in the full stack as "index".
  const std::optional<QUuid> primaryID = c.primaryGradeID();
  QJsonArray effects;
  for (qsizetype i = 0; i < c.effects.size(); ++i)
    if (c.effects[i].id != primaryID) effects.append(effect(c.effects[i], i));
  if (!effects.isEmpty()) o.insert("effects", effects);
  return o;
}

QJsonObject audioClip(const AudioClip& c) {
  QJsonObject o{{"id", uuidText(c.id)},
                {"name", c.name},
                {"track", ToolOutput::audioTrackLabel(c.track)},
                {"start", r3(c.timelineStart)},
                {"duration", r3(c.sourceDuration)},
                {"sourceStart", r3(c.sourceStart)},
                {"muted", c.isMuted}};
  putUnlessOne(o, "volume", c.volume);
  putPositiveR3(o, "fadeInSeconds", c.fadeIn);
  putPositiveR3(o, "fadeOutSeconds", c.fadeOut);
  const qsizetype points = pointCount(c.gain);
  if (points > 0) o.insert("envelopePoints", static_cast<qint64>(points));
  if (points > 0 && points <= 8) {
    QJsonArray envelope;
    for (const GainPoint& p : *c.gain)
      envelope.append(QJsonObject{{"atSec", r3(p.t)}, {"level", r3(p.level)}});
    o.insert("envelope", envelope);
  }
  if (c.linkID) o.insert("linkedVideoGroup", uuidText(*c.linkID));
  return o;
}

QJsonObject asset(const MediaAsset& a) {
  QJsonObject o{
      {"id", uuidText(a.id)},   {"name", a.name},         {"durationSeconds", r3(a.duration)},
      {"hasAudio", a.hasAudio}, {"hasVideo", a.hasVideo}, {"isImage", a.isImage}};
  if (a.width && a.height)
    o.insert("resolution", QString::number(*a.width) + u'x' + QString::number(*a.height));
  if (a.fps) o.insert("fps", *a.fps);
  if (a.bpm) o.insert("bpm", r3(*a.bpm));
  return o;
}

QJsonObject motionClip(const MotionClip& c, CanvasRatio ratio, bool withTextStyle, bool measure,
                       const SnapshotSources& sources) {
  QJsonObject o{{"id", uuidText(c.id)},
                {"name", c.name},
                {"track", ToolOutput::videoTrackLabel(c.track)},
                {"timelineStart", r3(c.timelineStart)},
                {"duration", r3(c.duration())},
                {"prompt", c.prompt}};
  QJsonArray kinds;
  QStringList texts;
  const MotionLayer* firstText = nullptr;
  for (const MotionLayer& layer : c.spec.layers) {
    kinds.append(motionLayerKindName(layer.kind));
    if (layer.text) texts.append(*layer.text);
    if (!firstText && layer.kind == MotionLayer::Kind::text) firstText = &layer;
  }
  o.insert("layerKinds", kinds);
  if (!c.spec.controls.isEmpty()) {
    QJsonArray ids;
    for (const MotionControl& control : c.spec.controls) ids.append(control.id);
    o.insert("controls", ids);
  }
  if (c.behindSubject) o.insert("behindSubject", c.behindSubject->rawValue());
  if (!texts.isEmpty()) o.insert("text", texts.join(QStringLiteral(" / ")));
  if (withTextStyle && firstText) {
    QJsonObject style = textStyle(*firstText, ratio);
    if (measure && sources.layoutText) {
      if (const auto metrics = sources.layoutText(*firstText, canvasRatioRenderSize(ratio)))
        addMeasurements(style, *metrics);
    }
    o.insert("textStyle", style);
  }
  return o;
}

QJsonObject look(const SnapshotLook& l) {
  QJsonObject o{{"name", l.name},
                {"feel", l.feel},
                {"grade", QJsonObject{{"exposure", l.exposure},
                                      {"contrast", l.contrast},
                                      {"saturation", l.saturation},
                                      {"temperature", l.temperature},
                                      {"lift", l.lift},
                                      {"gain", l.gain}}}};
  if (l.targetShotSeconds > 0) {
    o.insert("targetShotSeconds", l.targetShotSeconds);
    o.insert("cutsPerMinute", l.cutsPerMinute);
    o.insert("shotRange", ToolOutput::decimalText(r3(l.shortestShotSeconds)) + u'-' +
                              ToolOutput::decimalText(r3(l.longestShotSeconds)) + u's');
  }
  if (l.textStyleID) o.insert("textStyleID", *l.textStyleID);
  if (l.musicBrief) o.insert("musicBrief", *l.musicBrief);
  if (l.bpm) o.insert("bpm", *l.bpm);
  o.insert("note", ProjectSnapshot::lookNote());
  return o;
}

QJsonObject offlineMedia(const ProjectState& state, const SnapshotOfflineMedia& offline) {
  qint64 affected = 0;
  for (const VideoClip& c : state.clips) affected += offline.offlineURLs.contains(c.sourceURL);
  for (const AudioClip& c : state.audio) affected += offline.offlineURLs.contains(c.sourceURL);
  QJsonArray places;
  for (const SnapshotOfflineMedia::Place& place : offline.places) {
    QJsonArray files;
    for (const QUrl& url : place.urls) files.append(url.fileName());
    places.append(QJsonObject{{"drive", place.volumeName.value_or(QStringLiteral("this computer"))},
                              {"connected", !place.volumeName || place.volumeMounted},
                              {"files", files}});
  }
  return QJsonObject{{"count", static_cast<qint64>(offline.offlineURLs.size())},
                     {"clipsAffected", affected},
                     {"places", places},
                     {"note", ProjectSnapshot::offlineNote()}};
}

}  // namespace SnapshotEntries
