#include "Agent/Executor/Tools/Support/PlanValidator.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace {

using PlanValidator::ReferenceContract;

// A plan with every decision, a kill list and the sentinel, `nonBlank`
// non-blank lines (at least 11) and `timecodes` timecodes, with blank and
// space-only lines in between that must not count.
QString plan(int nonBlank, int timecodes) {
  QStringList lines = {
      "Story: the payoff lands in the last beat.",
      "Cut on the downbeat.",
      "Rhythm: hold the wide.",
      "Sound: room ambience under.",
      "Music: a low score.",
      "Colour grade: warm.",
      "Captions: burned in.",
      "Ending: the final shot.",
      "Kill list: reject the blurry take.",
      "",
      "   \t",
  };
  int made = 9;
  for (int i = 0; made < nonBlank - 1; ++i, ++made)
    lines.append(i < timecodes ? QStringLiteral("Shot at 0:%1").arg(10 + i)
                               : QStringLiteral("Beat number %1").arg(i));
  lines.append(QStringLiteral("PLAN_COMPLETE"));
  return lines.join(QLatin1Char('\n'));
}

const QStringList kEmptyPlanViolations = {
    "Missing the sentinel line `PLAN_COMPLETE` on its own line at the end.",
    "Too thin: 0 lines, need at least 60. A real plan decides every section, shot by shot.",
    "No decision on story/payoff (expected words like /payoff|climax|story/).",
    "No decision on cuts (expected words like /\\bcut\\b/).",
    "No decision on rhythm (expected words like /rhythm|pacing|hold/).",
    "No decision on sound (expected words like /\\bsound\\b|\\baudio\\b|ambien/).",
    "No decision on music (expected words like /music|score/).",
    "No decision on color (expected words like /color|colour|grade|grading/).",
    "No decision on captions (expected words like /caption|subtitle|title/).",
    "No decision on ending (expected words like /ending|final|last shot|close/).",
    "Only 0 timecodes; need at least 10. Name the moments (mm:ss.ff or seconds), not just the "
    "ideas.",
};

TEST(PlanValidator, EmptyPlanFailsEveryTestInOrder) {
  const auto v = PlanValidator::validate(QString(), {}, std::nullopt);
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.lineCount, 0);
  EXPECT_EQ(v.timecodeCount, 0);
  EXPECT_EQ(v.violations, kEmptyPlanViolations);
  EXPECT_EQ(v.warnings, QStringList{"No kill list: say what is OUT (reject/omit/discard) as well "
                                    "as what is in."});

  const auto withReference = PlanValidator::validate(QString(), {}, ReferenceContract{5, 2.4});
  EXPECT_EQ(withReference.violations,
            QStringList({"An active reference has 5 shots, and no beat cites one. Tag each beat "
                         "line with the reference shot it answers to, e.g. `ref 3`.",
                         "Name the hook beat with its span on one line (e.g. `Hook "
                         "0:00.00-0:02.40`) so its length can be checked against the reference's "
                         "2.40s hook."}) +
                kEmptyPlanViolations);
}

TEST(PlanValidator, LengthAndTimecodeThresholds) {
  struct Case {
    const char* name;
    int lines, timecodes;
    bool ok;
  };
  const Case cases[] = {
      {"60 lines and 10 timecodes pass", 60, 10, true},
      {"59 lines fail", 59, 10, false},
      {"9 timecodes fail", 60, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto v = PlanValidator::validate(plan(c.lines, c.timecodes), {}, std::nullopt);
    EXPECT_EQ(v.lineCount, c.lines);
    EXPECT_EQ(v.timecodeCount, c.timecodes);
    EXPECT_EQ(v.ok, c.ok) << v.violations.join('\n').toStdString();
    EXPECT_TRUE(v.warnings.isEmpty());
  }
}

TEST(PlanValidator, SentinelMustStandAloneOnALine) {
  struct Case {
    const char* name;
    QString line;
    bool found;
  };
  const Case cases[] = {
      {"leading spaces and tabs", " \t PLAN_COMPLETE\t", true},
      {"trailing full stop", "PLAN_COMPLETE.", false},
      {"lower case", "plan_complete", false},
      {"wrapped in asterisks", "**PLAN_COMPLETE**", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto v = PlanValidator::validate(c.line + "\nmore", {}, std::nullopt);
    EXPECT_EQ(!v.violations.first().startsWith("Missing the sentinel"), c.found);
  }
  // On the first line of an otherwise passing plan.
  QString first = plan(60, 10);
  first.replace("\nPLAN_COMPLETE", "\nBeat to replace the sentinel");
  EXPECT_TRUE(PlanValidator::validate("PLAN_COMPLETE\n" + first, {}, std::nullopt).ok);
}

TEST(PlanValidator, TimecodesAreCountedAndRead) {
  struct Case {
    const char* text;
    int counted;
    QList<double> seconds;
  };
  const Case cases[] = {
      {"0:00.00-0:02.40", 2, {0, 2.4}},
      {"1:02", 1, {62}},
      {"1:05:12", 1, {65.12}},
      {"0:02.400", 1, {2.4}},
      {"12.34", 1, {}},
      {"3.5s", 1, {3.5}},
      {"3.5 S", 1, {}},  // counted without regard to case, read only in lower case
      {"12s", 0, {12}},
      {"1:2", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PlanValidator::validate(c.text, {}, std::nullopt).timecodeCount, c.counted);
    EXPECT_EQ(PlanValidator::timecodeSeconds(c.text), c.seconds);
  }
}

TEST(PlanValidator, DecisionAndKillListWordsMatchWholeOrAsPrefixesAsWritten) {
  struct Case {
    const char* text;
    const char* label;  // a decision, or "kill list"
    bool satisfied;
  };
  const Case cases[] = {
      {"we keep the cuts tight", "cuts", false}, {"CUT to black", "cuts", true},
      {"subtitle track", "captions", true},      {"rejected takes", "kill list", true},
      {"omitted b-roll", "kill list", true},     {"dropped the intro", "kill list", true},
      {"kills the vibe", "kill list", false},    {"drops frames", "kill list", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = PlanValidator::validate(c.text, {}, std::nullopt);
    if (QLatin1String(c.label) == QLatin1String("kill list")) {
      EXPECT_EQ(!v.warnings.join(' ').contains("No kill list"), c.satisfied);
    } else {
      const QString missing = QStringLiteral("No decision on %1 ").arg(c.label);
      EXPECT_EQ(std::none_of(v.violations.begin(), v.violations.end(),
                             [&](const QString& s) { return s.startsWith(missing); }),
                c.satisfied);
    }
  }
}

TEST(PlanValidator, ToolNamesLeakedIntoThePlanAreWarnedSorted) {
  const QSet<QString> names = {"add_text", "seek", "trim_clip"};
  const auto v =
      PlanValidator::validate("Use FFmpeg, then ADD_TEXT and seek.", names, std::nullopt);
  EXPECT_EQ(v.warnings.last(),
            "Tool names leaked into the plan (add_text, ffmpeg). A plan "
            "describes the edit, not the machinery.");
  const auto clean = PlanValidator::validate("seek and undo", names, std::nullopt);
  EXPECT_FALSE(clean.warnings.join(' ').contains("leaked"));
}

TEST(PlanValidator, ReferenceShotCountBounds) {
  struct Case {
    int shots, citing;
    std::optional<QString> violation;
  };
  const QString tooFew =
      "%1 beats cite a reference shot; the reference has %2 shots, so aim for "
      "%3-%4 (±20%). Merge or split beats rather than padding.";
  const Case cases[] = {
      {10, 7, tooFew.arg(7).arg(10).arg(8).arg(12)},
      {10, 8, std::nullopt},
      {10, 12, std::nullopt},
      {10, 13, tooFew.arg(13).arg(10).arg(8).arg(12)},
      {2, 1, std::nullopt},
      {2, 4, tooFew.arg(4).arg(2).arg(1).arg(3)},
      {4, 2, tooFew.arg(2).arg(4).arg(3).arg(5)},
      {5, 7, tooFew.arg(7).arg(5).arg(4).arg(6)},
      {1, 0, std::nullopt},  // below 2 shots: no test at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shots << " shots, " << c.citing << " citing");
    QStringList lines;
    for (int i = 0; i < c.citing; ++i)
      lines.append(QStringLiteral("Beat %1 answers Ref shot #%2 and ref %2 again").arg(i).arg(i));
    const QStringList got =
        PlanValidator::referenceViolations(lines, ReferenceContract{c.shots, std::nullopt});
    EXPECT_EQ(got, c.violation ? QStringList{*c.violation} : QStringList{});
  }
}

TEST(PlanValidator, HookBeatSpanAgainstTheReference) {
  struct Case {
    const char* name;
    QStringList lines;
    std::optional<double> hook;
    QStringList violations;
  };
  const Case cases[] = {
      {"exact span", {"ref 1 HOOK 0:00.00-0:02.40", "ref 2"}, 2.4, {}},
      {"off by exactly 0.5", {"ref 1 Hook 0:00-0:02.90", "ref 2"}, 2.4, {}},
      {"too long",
       {"ref 1 Hook 0:00-0:03", "ref 2"},
       2.4,
       {"The hook beat runs 3.00s; the reference's hook (its first sentence) runs 2.40s. Land it "
        "within ±0.5s."}},
      {"a hook line without times is passed over; the next decides",
       {"ref 1 the hooks come first", "ref 2 Hook runs 0:00-0:02.40", "hook 0:00-0:09"},
       2.4,
       {}},
      {"no hook: no test", {"ref 1 Hook 0:00-0:09", "ref 2"}, std::nullopt, {}},
      {"a hook of 0: no test", {"ref 1 Hook 0:00-0:09", "ref 2"}, 0.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlanValidator::referenceViolations(c.lines, ReferenceContract{2, c.hook}),
              c.violations);
  }
}

TEST(PlanValidator, LinesSplitAtEveryNewlineCharacter) {
  EXPECT_EQ(PlanValidator::lines("a\r\nb\u2028c\u0085d"), (QStringList{"a", "", "b", "c", "d"}));
}

}  // namespace
