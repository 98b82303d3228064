#pragma once
// How closely a rendered edit matches a reference, as scores between 0 and
// 1 on five dimensions: pacing (shot lengths), grade (brightness,
// saturation and warmth, shot by shot), rhythm (tempo and cuts on the
// beat), structure (shot count and where the cuts fall) and type (on-screen
// text). Both sides are measurement records of the same measurer
// (StyleReference::analyze); this only compares them.
//
// A dimension is scored only when the reference has something to compare
// on it: pacing and structure need a video reference of two or more shots
// (structure also a duration above 0), rhythm a reference with sound and a
// tempo, type a reference whose text covers at least 5 %. Grade is always
// scored. `overall` is the mean of the unrounded scored values, rounded
// once; each dimension field is rounded on its own (1 when not scored), so
// `overall` can differ in the third decimal from the mean of the fields.
// `worst` holds up to three sentences for the scored dimensions below 0.95
// (exactly 0.95 is not listed), lowest first, ties in dimension order, each
// quoting both sides' numbers and ending " (score 0.40)".
//
// Number texts in the sentences: decimals "%.2f", shares as whole per cent
// ("73%"); a value that is not finite is written as 0.
//
// JSON: "pacing", "grade", "rhythm", "structure", "type", "overall"
// (numbers), "applicable", "worst" (arrays of texts); all eight written
// and all eight required when reading.
//
// Thread contract: values and pure functions; any thread.

#include "Engine/MeasureRecords/Measurements.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class JsonReader;

struct FidelityReport {
  double pacing = 1;     // 3 dp; 1 when not scored
  double grade = 1;      // 3 dp; always scored
  double rhythm = 1;     // 3 dp; 1 when not scored
  double structure = 1;  // 3 dp; 1 when not scored
  double type = 1;       // 3 dp; 1 when not scored
  double overall = 1;    // mean of the scored dimensions, 3 dp
  // The scored dimensions, in the order "pacing", "grade", "rhythm",
  // "structure", "type".
  QStringList applicable;
  QStringList worst;  // at most three sentences, lowest score first

  bool operator==(const FidelityReport&) const = default;
  QJsonObject toJson() const;
  static std::optional<FidelityReport> fromJson(const JsonReader& reader,
                                                QString* failure = nullptr);
};

namespace Fidelity {

// Scores `render` against `reference` (render first). Never fails.
FidelityReport compare(const StyleReference::Measurements& render,
                       const StyleReference::Measurements& reference);

// The two-sample Kolmogorov–Smirnov statistic of two samples: the largest
// gap between their empirical distributions, 0 for equal samples, 1 for
// samples that do not overlap or when either is empty.
double ksDistance(QList<double> a, QList<double> b);

// Of two lists of cut positions (fractions of the runtime): the mean of
// the share of a's cuts within 0.03 (inclusive) of one of b's and the
// share of b's within 0.03 of one of a's. Both empty: 1; one empty: 0.
double boundaryAlignment(const QList<double>& a, const QList<double>& b);

// 1 for the same tempo, half or double it, falling to 0 at 25 % off (in
// log terms, from the nearest of the three); 0 unless both are above 0.
double bpmAgreement(double a, double b);

// "#RRGGBB" (any "#" at either end dropped) as red, green and blue
// fractions of 255; nothing for any other text.
std::optional<std::array<double, 3>> rgb(const QString& hex);

}  // namespace Fidelity
