#include "Engine/Generation/CompositionPlan.h"

#include "Platform/Json.h"
#include "Platform/JsonTextWriter.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace AudioGen {

namespace {

constexpr qint64 kShortestMs = 3000;
constexpr qint64 kLongestMs = 120000;

QString trimSpacesAndTabs(const QString& s) {
  qsizetype from = 0;
  qsizetype to = s.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (from < to && blank(s.at(from))) ++from;
  while (to > from && blank(s.at(to - 1))) --to;
  return s.mid(from, to - from);
}

void writeStrings(JsonTextWriter& w, const QStringList& list) {
  w.beginArray();
  for (const QString& s : list) w.value(s);
  w.endArray();
}

QStringList requireStrings(const JsonReader& r, const QString& key) {
  if (!r.has(key)) r.fail(key, QStringLiteral("missing"));
  const QJsonValue v = r.value(key);
  if (!v.isArray()) r.fail(key, QStringLiteral("expected a list"));
  QStringList out;
  for (const QJsonValue& e : v.toArray()) {
    if (!e.isString()) r.fail(key, QStringLiteral("expected a list of texts"));
    out.append(e.toString());
  }
  return out;
}

}  // namespace

QJsonObject MusicSection::toJson() const {
  QJsonObject o{{QStringLiteral("style"), style}, {QStringLiteral("lengthSeconds"), lengthSeconds}};
  if (name) o.insert(QStringLiteral("name"), *name);
  if (lyrics) o.insert(QStringLiteral("lyrics"), *lyrics);
  return o;
}

MusicSection MusicSection::fromJson(const JsonReader& r) {
  MusicSection s;
  s.name = r.optionalString(QStringLiteral("name"));
  s.style = r.requireString(QStringLiteral("style"));
  s.lengthSeconds = r.requireDouble(QStringLiteral("lengthSeconds"));
  s.lyrics = r.optionalString(QStringLiteral("lyrics"));
  return s;
}

CompositionPlan CompositionPlan::build(const QString& prompt, const QList<MusicSection>& sections,
                                       double totalSec) {
  CompositionPlan plan;
  QString piece;
  const auto take = [&] {
    const QString trimmed = trimSpacesAndTabs(piece);
    if (!trimmed.isEmpty()) plan.positiveGlobalStyles.append(trimmed);
    piece.clear();
  };
  for (const QChar c : prompt) {
    if (c == u',' || c == u'.')
      take();
    else
      piece += c;
  }
  take();
  if (plan.positiveGlobalStyles.isEmpty()) plan.positiveGlobalStyles = {prompt};

  qint64 sum = 0;
  for (qsizetype i = 0; i < sections.size(); ++i) {
    const MusicSection& m = sections.at(i);
    Section s;
    s.sectionName = m.name ? *m.name : QStringLiteral("part %1").arg(i + 1);
    s.positiveLocalStyles = {m.style};
    s.durationMs = m.lengthSeconds <= 3.0
                       ? kShortestMs
                       : static_cast<qint64>(std::trunc(std::min(m.lengthSeconds, 120.0) * 1000.0));
    if (m.lyrics) s.lines = {*m.lyrics};
    sum += s.durationMs;
    plan.sections.append(s);
  }
  const qint64 target = static_cast<qint64>(std::trunc(totalSec * 1000.0));
  if (!plan.sections.isEmpty() && sum < target) {
    Section& last = plan.sections.last();
    last.durationMs = std::min(last.durationMs + target - sum, kLongestMs);
  }
  return plan;
}

void CompositionPlan::write(JsonTextWriter& w) const {
  w.beginObject();
  w.key(QLatin1StringView("positive_global_styles"));
  writeStrings(w, positiveGlobalStyles);
  w.key(QLatin1StringView("negative_global_styles"));
  writeStrings(w, negativeGlobalStyles);
  w.key(QLatin1StringView("sections"));
  w.beginArray();
  for (const Section& s : sections) {
    w.beginObject();
    w.key(QLatin1StringView("section_name"));
    w.value(s.sectionName);
    w.key(QLatin1StringView("positive_local_styles"));
    writeStrings(w, s.positiveLocalStyles);
    w.key(QLatin1StringView("negative_local_styles"));
    writeStrings(w, s.negativeLocalStyles);
    w.key(QLatin1StringView("duration_ms"));
    w.value(s.durationMs);
    w.key(QLatin1StringView("lines"));
    writeStrings(w, s.lines);
    w.endObject();
  }
  w.endArray();
  w.endObject();
}

QByteArray CompositionPlan::toJsonText() const {
  JsonTextWriter w(256);
  write(w);
  return w.take();
}

QJsonObject CompositionPlan::toJson() const {
  return QJsonDocument::fromJson(toJsonText()).object();
}

CompositionPlan CompositionPlan::fromJson(const JsonReader& r) {
  CompositionPlan plan;
  plan.positiveGlobalStyles = requireStrings(r, QStringLiteral("positive_global_styles"));
  plan.negativeGlobalStyles = requireStrings(r, QStringLiteral("negative_global_styles"));
  if (!r.has(QStringLiteral("sections")))
    r.fail(QStringLiteral("sections"), QStringLiteral("missing"));
  const JsonReader::Elements sections = r.elementsOr(QStringLiteral("sections"));
  for (qsizetype i = 0; i < sections.size(); ++i) {
    const JsonReader e = sections.at(i);
    Section s;
    s.sectionName = e.requireString(QStringLiteral("section_name"));
    s.positiveLocalStyles = requireStrings(e, QStringLiteral("positive_local_styles"));
    s.negativeLocalStyles = requireStrings(e, QStringLiteral("negative_local_styles"));
    s.durationMs = e.requireInt(QStringLiteral("duration_ms"));
    s.lines = requireStrings(e, QStringLiteral("lines"));
    plan.sections.append(s);
  }
  return plan;
}

}  // namespace AudioGen
