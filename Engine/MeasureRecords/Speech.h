#pragma once
// The speech of a reference, from a transcript with word timings. Part of
// the reference measurement (Measurements.h); JSON and thread rules as in
// Shot.h.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonReader;

namespace StyleReference {

struct Speech {
  // One timed sentence.
  struct Line {
    QString text;
    double start = 0;  // seconds
    double end = 0;

    bool operator==(const Line&) const = default;
    QJsonObject toJson() const;
    static std::optional<Line> fromJson(const JsonReader& reader, QString* failure = nullptr);
  };

  qint64 wordCount = 0;
  double wordsPerMinute = 0;  // of talking time, 1 dp
  double speechCoverage = 0;  // talking time over runtime, ≤ 1, 2 dp
  QString hookText;           // the opening line
  double hookSeconds = 0;     // 2 dp
  QList<Line> sentences;      // in order, at most the first 80

  bool operator==(const Speech&) const = default;
  QJsonObject toJson() const;
  static std::optional<Speech> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

}  // namespace StyleReference
