#include "Engine/Speech/Transcript.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

double requireTimeInFile(const JsonReader& r, const QString& key) {
  const double t = r.requireDouble(key);
  if (!isTimeInFile(t))
    r.fail(key, QStringLiteral("%1 is not a time in the file (0 to %2 seconds)")
                    .arg(t)
                    .arg(kLatestTime, 0, 'f', 0));
  return t;
}

QJsonObject TranscriptWord::toJson() const {
  QJsonObject o{{"text", text}, {"start", start}, {"end", end}};
  if (speaker) o.insert("speaker", *speaker);
  return o;
}

TranscriptWord TranscriptWord::fromJson(const JsonReader& r) {
  TranscriptWord w;
  w.text = r.requireString("text");
  w.start = requireTimeInFile(r, QStringLiteral("start"));
  w.end = requireTimeInFile(r, QStringLiteral("end"));
  w.speaker = r.optionalString("speaker");
  return w;
}

QJsonObject TranscriptEvent::toJson() const {
  return QJsonObject{{"type", type}, {"start", start}, {"end", end}};
}

TranscriptEvent TranscriptEvent::fromJson(const JsonReader& r) {
  TranscriptEvent e;
  e.type = r.requireString("type");
  e.start = requireTimeInFile(r, QStringLiteral("start"));
  e.end = requireTimeInFile(r, QStringLiteral("end"));
  return e;
}

QJsonObject Transcript::toJson() const {
  QJsonArray list;
  for (const TranscriptWord& w : words) list.append(w.toJson());
  QJsonObject o{{"text", text}, {"words", list}};
  if (language) o.insert("language", *language);
  if (events) {
    QJsonArray e;
    for (const TranscriptEvent& ev : *events) e.append(ev.toJson());
    o.insert("events", e);
  }
  return o;
}

Transcript Transcript::fromJson(const JsonReader& r) {
  Transcript t;
  t.text = r.requireString("text");
  if (!r.has("words")) r.fail("words", QStringLiteral("missing required key"));
  t.words = r.objectListOr<TranscriptWord>("words", &TranscriptWord::fromJson);
  t.language = r.optionalString("language");
  if (r.has("events"))
    t.events = r.objectListOr<TranscriptEvent>("events", &TranscriptEvent::fromJson);
  return t;
}

QByteArray Transcript::encoded() const {
  return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<Transcript> Transcript::decoded(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  try {
    return fromJson(JsonReader(doc.object()));
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

namespace TranscriptTurns {

QList<Turn> extract(const QList<TranscriptWord>& words) {
  QList<Turn> turns;
  std::optional<Turn> open;
  for (const TranscriptWord& w : words) {
    if (!w.speaker || w.speaker->isEmpty()) continue;
    if (open && open->speaker == *w.speaker) {
      ++open->wordCount;
      if (open->end <= w.end) open->end = w.end;
      continue;
    }
    if (open) turns.append(*open);
    open = Turn{*w.speaker, w.start, w.end, 1};
  }
  if (open) turns.append(*open);
  return turns;
}

QList<SpeakerTotal> summary(const QList<Turn>& turns) {
  QList<SpeakerTotal> out;
  QHash<QString, qsizetype> index;
  for (const Turn& t : turns) {
    auto it = index.constFind(t.speaker);
    if (it == index.cend()) {
      it = index.insert(t.speaker, out.size());
      out.append(SpeakerTotal{t.speaker, 0, 0, 0});
    }
    SpeakerTotal& s = out[*it];
    s.seconds += t.end - t.start;
    s.words += t.wordCount;
    s.turns += 1;
  }
  std::stable_sort(out.begin(), out.end(), [](const SpeakerTotal& a, const SpeakerTotal& b) {
    return a.seconds > b.seconds;
  });
  return out;
}

}  // namespace TranscriptTurns

QString TranscriptText::trimBlanks(const QString& s) {
  qsizetype from = 0;
  qsizetype to = s.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (from < to && blank(s.at(from))) ++from;
  while (to > from && blank(s.at(to - 1))) --to;
  return s.mid(from, to - from);
}

bool TranscriptText::closesSentence(const QString& text) {
  const QString t = trimBlanks(text);
  if (t.isEmpty()) return false;
  const QChar last = t.back();
  return last == u'.' || last == u'!' || last == u'?' || last == QChar(0x2026);
}
