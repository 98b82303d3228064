#pragma once
// On-screen type of a reference: how much there is, where and how big, the
// look of the dominant lettering and the recurring text systems with the
// catalogue fonts ranked against them. Part of the reference measurement
// (Measurements.h); JSON and thread rules as in Shot.h. FontMatch
// candidates are read by their own reader; one that does not read fails
// the text system that carries it.
//
// Positions and heights are fractions of the frame height, 0 at the top;
// colours "#RRGGBB".

#include "Engine/MeasureRecords/FontCandidate.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;

namespace StyleReference {

// The look of one piece of lettering.
struct TypeLook {
  QString colorHex;                      // ink
  std::optional<QString> backgroundHex;  // a solid panel behind the text
  bool uppercase = false;
  qint64 weightClass = 0;  // 1…9
  qint64 widthClass = 0;   // 1…10
  double heightFrac = 0;   // 3 dp
  double y = 0;            // 3 dp
  QString sampleText;

  bool operator==(const TypeLook&) const = default;
  QJsonObject toJson() const;
  static std::optional<TypeLook> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

// One recurring kind of on-screen text.
struct TextSystem {
  QString role;  // "title", "caption", "lowerThird", "overlay", "screenContent"
  QString colorHex;
  std::optional<QString> backgroundHex;
  bool uppercase = false;
  qint64 weightClass = 0;
  qint64 widthClass = 0;
  double heightFrac = 0;
  double y = 0;
  qint64 appearances = 0;
  double meanHoldSeconds = 0;
  double coverage = 0;   // 0…1
  double meanWords = 0;  // per read line, 3 dp
  QStringList samples;
  std::optional<QList<FontMatch::Candidate>> fontMatches;
  std::optional<QString> specimenPath;

  bool operator==(const TextSystem&) const = default;
  QJsonObject toJson() const;
  static std::optional<TextSystem> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

struct Typography {
  double coverage = 0;        // how much of the reference carries text, 0…1
  double meanLineHeight = 0;  // fraction of the frame height
  double meanY = 0;
  double upperCaseRatio = 0;
  QStringList sampleStrings;
  std::optional<double> persistence;     // text stays up or punctuates
  std::optional<double> denseTextRatio;  // share of text frames that read as interface
  std::optional<TypeLook> look;
  std::optional<QList<TextSystem>> systems;

  bool operator==(const Typography&) const = default;
  QJsonObject toJson() const;
  static std::optional<Typography> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

}  // namespace StyleReference
