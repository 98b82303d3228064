#pragma once
// The corrective turns a run sends when the model wants to stop but the
// run's effect on the project needs a second look, and the other fixed
// "[system] " turns of the step loop. Pure: each gate takes what it measures
// and answers the turn's text, or nothing when it does not fire.

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

namespace RunGates {

extern const QString kEmptyTurn;      // the reply had no content at all
extern const QString kOutputLimit;    // the reply was cut off by the output limit
extern const QString kBudgetTurn;     // a new round of steps begins
extern const QString kMotionTurn;     // a motion clip was made and never looked at
extern const QString kStepLimitNote;  // the transcript notice at an exhausted round

constexpr int kMaxLintRounds = 2;
constexpr double kDurationGateMinimum = 5;  // seconds; shorter timelines are never gated
constexpr double kDurationGateShare = 0.6;  // below this share of the start the cut is too much

// The checker turn when `report` has a problem outside `baseline`. It lists
// every violation of the report ("[]" when its list is missing or broken).
std::optional<QString> lintTurn(const QJsonObject& report, const QSet<QString>& baseline);

// The cut-too-much turn when a timeline of more than 5 s fell below 60 percent.
std::optional<QString> durationTurn(double startSeconds, double nowSeconds);

}  // namespace RunGates
