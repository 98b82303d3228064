#include "Engine/StyleProfile/StyleProfile.h"

#include "Engine/MeasureRecords/StrictJson.h"
#include "Engine/Sound/Decimals.h"

#include "Platform/Json.h"

#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

using StyleReference::Measurements;

// A whole number for the feel line, halves away from zero; nothing for a
// value that is not finite.
std::optional<QString> wholeText(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return QString::number(static_cast<qint64>(std::round(value)));
}

QString oneDecimal(double value) { return QString::asprintf("%.1f", value); }

double clampTo(double value, double low, double high) { return std::clamp(value, low, high); }

QString isoText(const QDateTime& when) {
  return when.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime isoDate(const JsonReader& r, const QString& key) {
  const std::optional<QDateTime> when = internetDate(r.requireString(key));
  if (!when) r.fail(key, QStringLiteral("not an ISO 8601 date-time"));
  return when.value_or(QDateTime());
}

StyleProfile::Pacing readPacing(const JsonReader& r) {
  StyleProfile::Pacing p;
  p.targetShotSeconds = r.requireDouble(QStringLiteral("targetShotSeconds"));
  p.shortestShotSeconds = r.requireDouble(QStringLiteral("shortestShotSeconds"));
  p.longestShotSeconds = r.requireDouble(QStringLiteral("longestShotSeconds"));
  p.cutsPerMinute = r.requireDouble(QStringLiteral("cutsPerMinute"));
  p.isMetronomic = r.requireBool(QStringLiteral("isMetronomic"));
  return p;
}

StyleProfile::Grade readGrade(const JsonReader& r) {
  StyleProfile::Grade g;
  g.exposure = r.requireDouble(QStringLiteral("exposure"));
  g.contrast = r.requireDouble(QStringLiteral("contrast"));
  g.saturation = r.requireDouble(QStringLiteral("saturation"));
  g.temperature = r.requireDouble(QStringLiteral("temperature"));
  g.lift = r.requireDouble(QStringLiteral("lift"));
  g.gamma = r.requireDouble(QStringLiteral("gamma"));
  g.gain = r.requireDouble(QStringLiteral("gain"));
  return g;
}

StyleProfile::TypeStyle readType(const JsonReader& r) {
  StyleProfile::TypeStyle t;
  t.styleID = r.optionalString(QStringLiteral("styleID"));
  t.fontFamily = r.optionalString(QStringLiteral("fontFamily"));
  t.uppercase = r.requireBool(QStringLiteral("uppercase"));
  t.position = r.requireDouble(QStringLiteral("position"));
  t.coverage = r.requireDouble(QStringLiteral("coverage"));
  t.colorHex = r.optionalString(QStringLiteral("colorHex"));
  t.fontWeight = r.optionalString(QStringLiteral("fontWeight"));
  t.tracking = r.optionalDouble(QStringLiteral("tracking"));
  t.fontMatchScore = r.optionalDouble(QStringLiteral("fontMatchScore"));
  return t;
}

StyleProfile::MusicStyle readMusic(const JsonReader& r) {
  StyleProfile::MusicStyle m;
  m.brief = r.optionalString(QStringLiteral("brief"));
  m.bpm = r.optionalDouble(QStringLiteral("bpm"));
  m.cutOnBeat = r.optionalBool(QStringLiteral("cutOnBeat"));
  return m;
}

using StyleReference::Strict::putIfSet;

}  // namespace

QString StyleProfile::newID() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QDateTime StyleProfile::wholeSecondNow() {
  const qint64 ms = QDateTime::currentMSecsSinceEpoch();
  const qint64 seconds = static_cast<qint64>(std::round(static_cast<double>(ms) / 1000.0));
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QString StyleProfile::feelLine(const Measurements& m) {
  using StyleReference::Format;
  using StyleReference::Motion;
  QStringList phrases;
  if (m.format) {
    switch (*m.format) {
      case Format::talkingHead:
        phrases << QStringLiteral("a talking head");
        break;
      case Format::montage:
        phrases << QStringLiteral("a montage");
        break;
      case Format::mixed:
        phrases << QStringLiteral("talking plus b-roll");
        break;
      case Format::scenery:
        phrases << QStringLiteral("scenery");
        break;
    }
  }
  if (!m.pacing || m.pacing->shotCount < 2) {
    phrases << (m.isStill ? QStringLiteral("a still") : QStringLiteral("one continuous shot"));
  } else {
    const std::optional<QString> rate = wholeText(m.pacing->cutsPerMinute);
    phrases << QStringLiteral("%1 cuts a minute, median shot %2s")
                   .arg(rate.value_or(QStringLiteral("many")),
                        oneDecimal(m.pacing->medianShotSeconds));
  }
  const StyleReference::Colour& c = m.colour;
  if (c.warmth > 8)
    phrases << QStringLiteral("warm");
  else if (c.warmth < -8)
    phrases << QStringLiteral("cool");
  if (c.meanSaturation > 55)
    phrases << QStringLiteral("saturated");
  else if (c.meanSaturation < 25)
    phrases << QStringLiteral("muted");
  if (c.meanIRE < 35)
    phrases << QStringLiteral("dark");
  else if (c.meanIRE > 65)
    phrases << QStringLiteral("bright");
  if (m.motion) {
    if (m.motion->character == Motion::Character::locked)
      phrases << QStringLiteral("locked-off camera");
    else if (m.motion->character == Motion::Character::restless)
      phrases << QStringLiteral("restless camera");
  }
  if (m.typography.coverage > 0.4) phrases << QStringLiteral("text on most frames");
  if (m.music.bpm) {
    if (const std::optional<QString> bpm = wholeText(*m.music.bpm))
      phrases << *bpm + QStringLiteral(" bpm");
  }
  if (m.music.beatSync && m.music.beatSync->isLocked) phrases << QStringLiteral("cut on the beat");
  if (m.pacing && m.pacing->dissolveCount >= 3 && m.pacing->meanDissolveSeconds)
    phrases
        << QStringLiteral("dissolves around %1s").arg(oneDecimal(*m.pacing->meanDissolveSeconds));
  if (m.sound && m.sound->transitions && m.sound->transitions->swellRatio > 0.3)
    phrases << QStringLiteral("whooshes into the cuts");
  return phrases.join(QStringLiteral(", "));
}

std::optional<QString> StyleProfile::musicBrief(const Measurements& m) {
  if (!m.sound || !m.sound->music || !m.music.hasAudio) return std::nullopt;
  const StyleReference::MusicCharacter& c = *m.sound->music;
  QStringList phrases;
  if (c.instruments && !c.instruments->isEmpty())
    phrases << c.instruments->join(QStringLiteral(" + "));
  if (c.hasSinging == true)
    phrases << QStringLiteral("with vocals");
  else if (c.hasVoiceover == true)
    phrases << QStringLiteral("instrumental, leaving room for a voiceover");
  else if (c.hasSinging == false)
    phrases << QStringLiteral("instrumental");
  if (c.bassWeight > 0.45)
    phrases << QStringLiteral("heavy sub bass");
  else if (c.bassWeight > 0.28)
    phrases << QStringLiteral("bass-forward");
  else if (c.bassWeight < 0.12)
    phrases << QStringLiteral("light low end");
  if (c.brightness > 0.22)
    phrases << QStringLiteral("bright, airy top end");
  else if (c.brightness < 0.06)
    phrases << QStringLiteral("dark and muffled up top");
  if (c.onsetsPerSecond > 2.5)
    phrases << QStringLiteral("driving percussion");
  else if (c.onsetsPerSecond > 1)
    phrases << QStringLiteral("steady percussion");
  else
    phrases << QStringLiteral("sparse, ambient rhythm");
  if (c.dynamicRangeDB > 15)
    phrases << QStringLiteral("wide dynamics");
  else if (c.dynamicRangeDB < 7)
    phrases << QStringLiteral("dense and compressed");
  phrases << c.arcShape;
  if (const auto& t = m.sound->transitions) {
    if (t->swellRatio > 0.3 && t->medianSwellSeconds)
      phrases << QStringLiteral("riser/whoosh into cuts, about %1s long")
                     .arg(oneDecimal(*t->medianSwellSeconds));
    if (t->hitRatio > 0.3) phrases << QStringLiteral("impact hits on the cuts");
  }
  return phrases.join(QStringLiteral(", "));
}

StyleProfile::Grade StyleProfile::derivedGrade(const StyleReference::Colour& c) {
  const bool fromRead = c.read.has_value();
  const double ire = fromRead ? c.read->ire : c.meanIRE;
  const double blackPoint = fromRead ? c.read->blackPoint : c.tone.blackPoint;
  const double whitePoint = fromRead ? c.read->whitePoint : c.tone.whitePoint;
  const double saturation = fromRead ? c.read->saturation : c.meanSaturation;
  const double warmth = fromRead ? c.read->warmth : c.warmth;
  const double clippedHigh = fromRead ? c.read->clippedHighPct : c.clippedHighPct;
  const double clippedLow = fromRead ? c.read->clippedLowPct : c.clippedLowPct;

  double lift = 0;
  if (clippedLow > 1)
    lift = -2.5 * clippedLow;
  else if (blackPoint >= 4)
    lift = 2 * blackPoint;
  double gain = 0;
  if (clippedHigh > 1)
    gain = 1.5 * clippedHigh;
  else if (whitePoint - 95 < 0)
    gain = (whitePoint - 95) * 0.8;

  Grade g;
  g.exposure = Decimals::round(clampTo((ire - 50) / 50 * 1.2, -2, 2), 1);
  g.contrast = Decimals::round(clampTo((c.contrast - 12) * 2.2, -100, 100), 1);
  g.saturation = Decimals::round(clampTo((saturation - 40) * 1.1, -100, 100), 1);
  g.temperature = Decimals::round(clampTo(warmth * 1.4, -100, 100), 1);
  g.lift = Decimals::round(clampTo(lift, -40, 40), 1);
  g.gamma = 0;
  g.gain = Decimals::round(clampTo(gain, -30, 30), 1);
  return g;
}

StyleProfile::TypeStyle StyleProfile::derivedType(const StyleReference::Typography& t) {
  TypeStyle out;
  out.coverage = t.coverage;
  if (t.coverage <= 0.1 || (t.denseTextRatio && *t.denseTextRatio > 0.5)) return out;

  const StyleReference::TextSystem* main = nullptr;
  if (t.systems) {
    for (const StyleReference::TextSystem& s : *t.systems) {
      if (s.role == QLatin1String("screenContent") || !s.fontMatches || s.fontMatches->isEmpty())
        continue;
      if (!main || s.coverage > main->coverage) main = &s;
    }
  }

  bool title = false;
  bool caps = false;
  std::optional<qint64> weight;
  const FontMatch::Candidate* top = nullptr;
  bool serif = false;
  bool pill = t.look && t.look->backgroundHex;
  if (main) {
    title = main->role == QLatin1String("title");
    caps = main->uppercase;
    weight = main->weightClass;
    top = &main->fontMatches->first();
    serif = top->category.toLower() == QLatin1String("serif");
    pill = pill || main->backgroundHex;
  } else {
    title = t.meanLineHeight > 0.12;
    caps = t.upperCaseRatio > 0.6;
    if (t.look) weight = t.look->weightClass;
  }
  const bool heavy = weight.value_or(0) >= 6;

  if (title) {
    if (serif)
      out.styleID = QStringLiteral("editorial-serif");
    else if (caps && heavy)
      out.styleID = QStringLiteral("impact-caps");
    else if (caps)
      out.styleID = QStringLiteral("tall-caps");
    else
      out.styleID = QStringLiteral("clean-title");
  } else if (pill) {
    out.styleID = caps && heavy ? QStringLiteral("karaoke-pop") : QStringLiteral("caption-pill");
  } else if (caps) {
    out.styleID = QStringLiteral("editorial-caps");
  } else if (serif) {
    out.styleID = QStringLiteral("doc-serif");
  } else {
    out.styleID = QStringLiteral("cine-clean");
  }

  if (top) {
    if (top->score >= 0.45) {
      out.fontFamily = top->family;
      out.fontWeight = top->weightName;
      out.tracking = top->tracking;
    }
    out.fontMatchScore = top->score;
  }

  if (main) {
    out.uppercase = main->uppercase;
    out.colorHex = main->colorHex;
    out.position = main->y;
  } else {
    out.position = t.meanY > 0 ? t.meanY : 0.82;
    if (t.look) {
      out.colorHex = t.look->colorHex;
      out.uppercase = t.look->uppercase;
    } else {
      out.uppercase = caps;
    }
  }
  return out;
}

StyleProfile StyleProfile::derived(const Measurements& m, const QString& name) {
  StyleProfile p;
  if (m.pacing && m.pacing->shotCount >= 2) {
    p.pacing.targetShotSeconds = m.pacing->medianShotSeconds;
    p.pacing.shortestShotSeconds = m.pacing->shortestShotSeconds;
    p.pacing.longestShotSeconds = m.pacing->p90ShotSeconds;
    p.pacing.cutsPerMinute = m.pacing->cutsPerMinute;
    p.pacing.isMetronomic = m.pacing->isMetronomic;
  } else {
    p.pacing = Pacing{0, 0, 0, 0, false};
  }
  p.feel = feelLine(m);
  p.grade = derivedGrade(m.colour);
  p.type = derivedType(m.typography);
  p.music.brief = musicBrief(m);
  p.music.bpm = m.music.bpm;
  if (m.music.beatSync) p.music.cutOnBeat = m.music.beatSync->isLocked;
  if (m.format) p.format = StyleReference::rawValue(*m.format);
  p.name = name;
  p.sourceName = m.sourceName;
  p.measured = m;
  return p;
}

QJsonObject StyleProfile::toJson() const {
  QJsonObject o;
  o.insert(QLatin1StringView("id"), id);
  o.insert(QLatin1StringView("name"), name);
  o.insert(QLatin1StringView("sourceName"), sourceName);
  o.insert(QLatin1StringView("createdAt"), isoText(createdAt));
  o.insert(QLatin1StringView("version"), version);
  o.insert(QLatin1StringView("feel"), feel);

  QJsonObject p;
  p.insert(QLatin1StringView("targetShotSeconds"), pacing.targetShotSeconds);
  p.insert(QLatin1StringView("shortestShotSeconds"), pacing.shortestShotSeconds);
  p.insert(QLatin1StringView("longestShotSeconds"), pacing.longestShotSeconds);
  p.insert(QLatin1StringView("cutsPerMinute"), pacing.cutsPerMinute);
  p.insert(QLatin1StringView("isMetronomic"), pacing.isMetronomic);
  o.insert(QLatin1StringView("pacing"), p);

  QJsonObject g;
  g.insert(QLatin1StringView("exposure"), grade.exposure);
  g.insert(QLatin1StringView("contrast"), grade.contrast);
  g.insert(QLatin1StringView("saturation"), grade.saturation);
  g.insert(QLatin1StringView("temperature"), grade.temperature);
  g.insert(QLatin1StringView("lift"), grade.lift);
  g.insert(QLatin1StringView("gamma"), grade.gamma);
  g.insert(QLatin1StringView("gain"), grade.gain);
  o.insert(QLatin1StringView("grade"), g);

  QJsonObject t;
  putIfSet(t, "styleID", type.styleID);
  putIfSet(t, "fontFamily", type.fontFamily);
  t.insert(QLatin1StringView("uppercase"), type.uppercase);
  t.insert(QLatin1StringView("position"), type.position);
  t.insert(QLatin1StringView("coverage"), type.coverage);
  putIfSet(t, "colorHex", type.colorHex);
  putIfSet(t, "fontWeight", type.fontWeight);
  putIfSet(t, "tracking", type.tracking);
  putIfSet(t, "fontMatchScore", type.fontMatchScore);
  o.insert(QLatin1StringView("type"), t);

  QJsonObject mu;
  putIfSet(mu, "brief", music.brief);
  putIfSet(mu, "bpm", music.bpm);
  putIfSet(mu, "cutOnBeat", music.cutOnBeat);
  o.insert(QLatin1StringView("music"), mu);

  putIfSet(o, "format", format);
  if (measured) o.insert(QLatin1StringView("measured"), measured->toJson());
  putIfSet(o, "referencePath", referencePath);
  return o;
}

std::optional<StyleProfile> StyleProfile::fromJson(const QJsonObject& object, QString* failure,
                                                   QString* measuredFailure) {
  return StyleReference::Strict::guarded(
      [&] {
        const JsonReader r(object);
        StyleProfile p;
        p.id = r.stringOr(QStringLiteral("id"), p.id);
        p.name = r.stringOr(QStringLiteral("name"), QStringLiteral("Untitled look"));
        p.sourceName = r.stringOr(QStringLiteral("sourceName"), QString());
        p.createdAt = r.optionalString(QStringLiteral("createdAt"))
                          ? isoDate(r, QStringLiteral("createdAt"))
                          : wholeSecondNow();
        p.version = r.intOr(QStringLiteral("version"), 1);
        p.feel = r.stringOr(QStringLiteral("feel"), QString());
        if (const auto o = r.optionalObject(QStringLiteral("pacing"))) p.pacing = readPacing(*o);
        if (const auto o = r.optionalObject(QStringLiteral("grade"))) p.grade = readGrade(*o);
        if (const auto o = r.optionalObject(QStringLiteral("type"))) p.type = readType(*o);
        if (const auto o = r.optionalObject(QStringLiteral("music"))) p.music = readMusic(*o);
        p.format = r.optionalString(QStringLiteral("format"));
        if (const auto o = r.optionalObject(QStringLiteral("measured"))) {
          QString why;
          p.measured = Measurements::fromJson(*o, &why);
          if (!p.measured && measuredFailure)
            *measuredFailure = why.isEmpty() ? QStringLiteral("unreadable record") : why;
        }
        p.referencePath = r.optionalString(QStringLiteral("referencePath"));
        return p;
      },
      failure);
}
