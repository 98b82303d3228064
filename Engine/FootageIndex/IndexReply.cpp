#include "Engine/FootageIndex/IndexReply.h"

#include "Platform/Text/Characters.h"

#include <QJsonDocument>
#include <QSet>

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace IndexReply {

namespace {

using FootageNotes::Intelligence;

// strtod in the C locale, whatever the process's locale is.
locale_t cLocale() {
  static const locale_t made = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return made;
}

// A JSON number (a boolean counts as 1 or 0), or a string that does not
// begin with white space and reads whole as a number.
std::optional<double> number(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isBool()) return v.toBool() ? 1.0 : 0.0;
  if (!v.isString()) return std::nullopt;
  const QByteArray text = v.toString().toUtf8();
  if (text.isEmpty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  char* end = nullptr;
  const double value = strtod_l(text.constData(), &end, cLocale());
  if (end != text.constData() + text.size()) return std::nullopt;
  return value;
}

QString text(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isString() ? v.toString().trimmed() : QString();
}

QString cutText(const QJsonObject& o, const QString& key, int count) {
  return Characters::first(text(o, key), count);
}

bool flag(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isBool() && v.toBool();
}

QStringList strings(const QJsonObject& o, const QString& key, int cap) {
  const QJsonValue v = o.value(key);
  QStringList out;
  if (!v.isArray()) return out;
  for (const QJsonValue& item : v.toArray()) {
    if (out.size() == cap) break;
    if (item.isString()) out.append(Characters::first(item.toString(), 80));
  }
  return out;
}

QString stringOr(const QJsonObject& o, const QString& key, const QString& fallback) {
  const QJsonValue v = o.value(key);
  return v.isString() ? v.toString() : fallback;
}

QString oneOf(const QString& value, const QSet<QString>& allowed, const QString& fallback) {
  return allowed.contains(value) ? value : fallback;
}

double hundredths(double seconds) { return std::round(seconds * 100) / 100 + 0.0; }

// An array whose elements are all objects; nullopt otherwise.
std::optional<QJsonArray> objects(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isArray()) return std::nullopt;
  const QJsonArray array = v.toArray();
  for (const QJsonValue& item : array)
    if (!item.isObject()) return std::nullopt;
  return array;
}

QList<FootageNotes::Moment> moments(const QJsonObject& o, double duration) {
  static const QSet<QString> levels{"critical", "high", "medium", "low"};
  static const QSet<QString> types{"hook",     "reveal",     "demonstration", "explanation",
                                   "reaction", "conclusion", "broll"};
  QList<FootageNotes::Moment> out;
  const std::optional<QJsonArray> array = objects(o, QStringLiteral("moments"));
  if (!array) return out;
  const bool bounded = duration > 0;
  for (qsizetype i = 0; i < std::min<qsizetype>(array->size(), 10); ++i) {
    const QJsonObject m = array->at(i).toObject();
    const std::optional<double> start = number(m.value(QStringLiteral("start")));
    if (!start || (!bounded && !(*start <= kLatestTime))) continue;
    const double end = number(m.value(QStringLiteral("end"))).value_or(*start);
    const double last = bounded ? duration : kLatestTime;
    FootageNotes::Moment moment;
    // fmax/fmin: a NaN bound gives the other side, never a NaN time.
    moment.start = std::fmax(0.0, std::fmin(*start, last));
    if (!std::isfinite(moment.start)) moment.start = bounded ? duration : 0.0;
    moment.end = std::fmax(moment.start, std::fmin(end, last));
    if (!std::isfinite(moment.end)) moment.end = moment.start;
    moment.importance =
        oneOf(stringOr(m, QStringLiteral("importance"), QStringLiteral("medium")).toLower(), levels,
              QStringLiteral("medium"));
    moment.type =
        oneOf(stringOr(m, QStringLiteral("type"), QStringLiteral("explanation")).toLower(), types,
              QStringLiteral("explanation"));
    moment.caption = Characters::first(stringOr(m, QStringLiteral("caption"), {}), 200);
    moment.start = hundredths(moment.start);
    moment.end = hundredths(moment.end);
    out.append(moment);
  }
  return out;
}

QList<FootageNotes::Standout> standouts(const QJsonObject& o, double duration) {
  QList<FootageNotes::Standout> out;
  const std::optional<QJsonArray> array = objects(o, QStringLiteral("standouts"));
  if (!array) return out;
  for (qsizetype i = 0; i < std::min<qsizetype>(array->size(), 6); ++i) {
    const QJsonObject s = array->at(i).toObject();
    std::optional<double> time = number(s.value(QStringLiteral("time")));
    if (!time || (duration <= 0 && !(*time <= kLatestTime))) continue;
    double t = *time;
    if (duration > 0) t = std::fmin(t, duration);
    t = std::fmax(0.0, t);
    if (!std::isfinite(t)) t = 0;
    out.append({hundredths(t), Characters::first(stringOr(s, QStringLiteral("note"), {}), 200)});
  }
  return out;
}

std::optional<FootageNotes::Technical> technical(const QJsonObject& o) {
  const QJsonValue v = o.value(QStringLiteral("technical"));
  if (!v.isObject()) return std::nullopt;
  const QJsonObject t = v.toObject();
  const auto part = [&](const char* key) {
    return Characters::first(stringOr(t, QString::fromLatin1(key), {}).toLower(), 20);
  };
  return FootageNotes::Technical{part("videoQuality"), part("audioQuality"), part("stability"),
                                 part("focus")};
}

qint64 priority(const QJsonObject& o) {
  const std::optional<double> value = number(o.value(QStringLiteral("editingPriority")));
  if (!value || std::isnan(*value)) return 3;
  // Clamped before the conversion, so an infinite value is a bound too.
  return static_cast<qint64>(std::clamp(std::round(*value), 1.0, 5.0));
}

}  // namespace

Failure::Failure(Kind kind_, QString payload_)
    : kind(kind_), payload(std::move(payload_)), utf8_(message().toUtf8()) {}

QString Failure::message() const {
  if (kind == Kind::noContent)
    return QStringLiteral("Nothing to index: no frames, no speech, no sound.");
  return QStringLiteral("The model did not return a usable sidecar: ") + payload;
}

QString replyText(const QJsonArray& contentBlocks) {
  QString out;
  for (const QJsonValue& block : contentBlocks) {
    const QJsonObject b = block.toObject();
    if (b.value(QStringLiteral("type")).toString() == u"text" &&
        b.value(QStringLiteral("text")).isString())
      out += b.value(QStringLiteral("text")).toString();
  }
  return out;
}

std::optional<QJsonObject> extractJSON(const QString& reply) {
  const QString fence = QStringLiteral("```");
  QString text = reply.trimmed();
  if (text.startsWith(fence)) {
    text.replace(fence + QStringLiteral("json"), QString());
    text.replace(fence, QString());
  }
  const qsizetype first = text.indexOf(u'{');
  const qsizetype last = text.lastIndexOf(u'}');
  if (first < 0 || last < 0 || first >= last) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc =
      QJsonDocument::fromJson(text.mid(first, last - first + 1).toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

Intelligence parse(const QJsonObject& o, double duration) {
  static const QSet<QString> functions{"introduction", "development", "climax", "resolution"};
  Intelligence r;
  r.summary = cutText(o, QStringLiteral("summary"), 600);
  r.keywords = strings(o, QStringLiteral("keywords"), 12);
  for (QString& k : r.keywords) k = k.toLower();
  r.energy = text(o, QStringLiteral("energy"));
  r.emotion = text(o, QStringLiteral("emotion"));
  r.pacing = text(o, QStringLiteral("pacing"));
  r.shotTypes = strings(o, QStringLiteral("shotTypes"), 6);
  r.cameraMovement = text(o, QStringLiteral("cameraMovement"));
  r.lighting = cutText(o, QStringLiteral("lighting"), 120);
  r.dominantColors = strings(o, QStringLiteral("dominantColors"), 4);
  r.suitableForOpening = flag(o, QStringLiteral("suitableForOpening"));
  r.suitableForClosing = flag(o, QStringLiteral("suitableForClosing"));
  r.editingPriority = priority(o);
  r.quotes = strings(o, QStringLiteral("quotes"), 6);
  r.moments = moments(o, duration);
  r.standouts = standouts(o, duration);
  r.primarySubject = cutText(o, QStringLiteral("primarySubject"), 160);
  r.keyObjects = strings(o, QStringLiteral("keyObjects"), 8);
  r.actions = strings(o, QStringLiteral("actions"), 8);
  r.people = strings(o, QStringLiteral("people"), 6);
  r.spokenTopics = strings(o, QStringLiteral("spokenTopics"), 8);
  r.narrativeFunction =
      oneOf(text(o, QStringLiteral("narrativeFunction")).toLower(), functions, QString());
  r.visualStyle = cutText(o, QStringLiteral("visualStyle"), 60);
  r.suitableForTransition = flag(o, QStringLiteral("suitableForTransition"));
  r.containsProductReveal = flag(o, QStringLiteral("containsProductReveal"));
  r.containsDemonstration = flag(o, QStringLiteral("containsDemonstration"));
  r.technical = technical(o);
  return r;
}

void complete(Intelligence& record, const Evidence& evidence) {
  record.audioEvents.clear();
  for (const SoundEvents::Event& e : evidence.soundEvents.mid(0, 24))
    record.audioEvents.append({e.label, e.start, e.end, e.confidence});
  if (evidence.transcript && evidence.transcript->events)
    for (const TranscriptEvent& e : evidence.transcript->events->mid(0, 12))
      record.audioEvents.append({QStringLiteral("scribe:") + e.type, e.start, e.end, std::nullopt});
  record.speakers = evidence.speakers > 0 ? std::optional<qint64>(evidence.speakers) : std::nullopt;
  FootageNotes::Measured measured;
  if (evidence.levels) {
    measured.speechDb = evidence.levels->speechDb;
    measured.floorDb = evidence.levels->floorDb;
    measured.snrDb = evidence.levels->snrDb;
  }
  if (evidence.picture) {
    measured.ire = evidence.picture->first;
    measured.saturation = evidence.picture->second;
  }
  record.measured = measured;
  record.model = kModel;
  record.version = kVersion;
  record.indexedAt = FootageNotes::nowWhole();
}

Intelligence read(const QJsonArray& contentBlocks, double duration, const Evidence& evidence) {
  const QString reply = replyText(contentBlocks);
  const std::optional<QJsonObject> object = extractJSON(reply);
  if (!object) throw Failure(Failure::Kind::badModelOutput, Characters::first(reply, 160));
  Intelligence record = parse(*object, duration);
  complete(record, evidence);
  return record;
}

}  // namespace IndexReply
