#include "Engine/MeasureRecords/Speech.h"

#include "Engine/MeasureRecords/StrictJson.h"

namespace StyleReference {

QJsonObject Speech::Line::toJson() const {
  return {{QStringLiteral("text"), text},
          {QStringLiteral("start"), start},
          {QStringLiteral("end"), end}};
}

std::optional<Speech::Line> Speech::Line::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::speechLine(reader); }, failure);
}

QJsonObject Speech::toJson() const {
  return {{QStringLiteral("wordCount"), wordCount},
          {QStringLiteral("wordsPerMinute"), wordsPerMinute},
          {QStringLiteral("speechCoverage"), speechCoverage},
          {QStringLiteral("hookText"), hookText},
          {QStringLiteral("hookSeconds"), hookSeconds},
          {QStringLiteral("sentences"), Strict::recordsJson(sentences)}};
}

std::optional<Speech> Speech::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::speech(reader); }, failure);
}

namespace Strict {

Speech::Line speechLine(const JsonReader& r) {
  Speech::Line l;
  l.text = r.requireString(QStringLiteral("text"));
  l.start = r.requireDouble(QStringLiteral("start"));
  l.end = r.requireDouble(QStringLiteral("end"));
  return l;
}

Speech speech(const JsonReader& r) {
  Speech s;
  s.wordCount = r.requireInt(QStringLiteral("wordCount"));
  s.wordsPerMinute = r.requireDouble(QStringLiteral("wordsPerMinute"));
  s.speechCoverage = r.requireDouble(QStringLiteral("speechCoverage"));
  s.hookText = r.requireString(QStringLiteral("hookText"));
  s.hookSeconds = r.requireDouble(QStringLiteral("hookSeconds"));
  s.sentences = records(r, QStringLiteral("sentences"), &speechLine);
  return s;
}

}  // namespace Strict

}  // namespace StyleReference
