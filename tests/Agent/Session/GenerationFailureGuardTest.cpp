#include "Agent/Session/GenerationFailureGuard.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using Result = AgentExecutor::ToolResult;
namespace Guard = GenerationFailureGuard;

Result retryableFailure() {
  return Result::fromJson(QJsonObject{{"error", "busy"}, {"retryable", true}});
}
Result finalFailure() {
  return Result::fromJson(QJsonObject{{"error", "bad prompt"}, {"retryable", false}});
}
Result plainFailure() { return Result::fromJson(QJsonObject{{"error", "timed out"}}); }
Result success() { return Result::fromJson(QJsonObject{{"ok", true}}); }

TEST(GenerationFailureGuard, RefusesAPaidToolAfterItsFailuresInOneRun) {
  struct Step {
    const char* tool;
    std::optional<Result> outcome;  // nothing: the call must be refused
  };
  struct Case {
    const char* name;
    QList<Step> steps;
  };
  const Case cases[] = {
      {"two retryable failures, then refused",
       {{"generate_music", retryableFailure()},
        {"generate_music", plainFailure()},
        {"generate_music", std::nullopt}}},
      {"a final failure refuses the very next call",
       {{"generate_video", finalFailure()}, {"generate_video", std::nullopt}}},
      {"a success in between does not reset",
       {{"generate_sfx", plainFailure()},
        {"generate_sfx", success()},
        {"generate_sfx", plainFailure()},
        {"generate_sfx", std::nullopt}}},
      {"one tool's refusal leaves another alone",
       {{"generate_voiceover", finalFailure()},
        {"generate_transition", plainFailure()},
        {"generate_transition", success()},
        {"generate_voiceover", std::nullopt}}},
      {"tools outside the set are never refused",
       {{"trim_clip", finalFailure()}, {"trim_clip", finalFailure()}, {"trim_clip", success()}}},
      {"images and non-objects do not count",
       {{"refine_transition", Result::image("AAAA", "image/jpeg", "frame")},
        {"refine_transition", Result::fromJson(QJsonArray{"error"})},
        {"refine_transition", plainFailure()},
        {"refine_transition", success()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Guard::Counts counts;
    for (const Step& step : c.steps) {
      const auto refusal = Guard::refusal(counts, step.tool);
      ASSERT_EQ(refusal.has_value(), !step.outcome.has_value()) << step.tool;
      if (step.outcome) Guard::noteOutcome(counts, step.tool, *step.outcome);
    }
  }
  // A new run starts from empty counts and runs the tool again.
  EXPECT_FALSE(Guard::refusal({}, "generate_music"));
}

TEST(GenerationFailureGuard, RefusalTellsTheModelToStop) {
  const Guard::Counts counts{{"clone_voice_from_clip", 5}};
  const auto refusal = Guard::refusal(counts, "clone_voice_from_clip");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->json.toObject(),
            (QJsonObject{{"error",
                          "clone_voice_from_clip already failed 2 times this run, so qor "
                          "stopped before spending more of the user's credits on it."},
                         {"cause", "repeated_failure"},
                         {"retryable", false},
                         {"note",
                          "Do not call this tool again in this run. Finish the rest of the "
                          "work and tell the user plainly which part could not be done and "
                          "the reason the earlier failures gave."}}));
}

}  // namespace
