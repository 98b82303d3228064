#pragma once
// One catalogue family ranked against a reference's lettering, as font
// matching (Engine/Typography/FontMatch.h) gives it and a reference's text
// systems keep it (Typography.h).
//
// Thread contract: a value; any thread.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace FontMatch {

struct Candidate {
  QString family;
  int weight = 400;
  QString weightName;
  double tracking = 0;  // em added between characters, 3 decimals
  double score = 0;     // 0…1, 3 decimals
  QString category;     // "" when the catalogue has none
  bool operator==(const Candidate&) const = default;

  QJsonObject toJson() const;
  // Requires all six keys with their types.
  static std::optional<Candidate> fromJson(const QJsonObject& object);
};

}  // namespace FontMatch
