// Grade matching: sanitising targets, the windows around the starting
// grade, and the passes with scripted reads (reverts, damping, records,
// stopping).

#include "Engine/Color/ColorCompare.h"
#include "Engine/Color/GradeMatch.h"
#include "Engine/Color/OwnedStages.h"
#include "Engine/Subject/SubjectMaskCache.h"

#include "Platform/Json.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

ColorRead readWith(double median, double warmth = 0) {
  ColorRead r = ColorRead::empty();
  r.ire = median;
  r.median = median;
  r.warmth = warmth;
  r.blackPoint = 3;
  r.whitePoint = 95;
  r.range = 70;
  r.saturation = 30;
  r.read = "scripted";
  return r;
}

TEST(GradeMatch, PassCounts) {
  struct Case {
    std::optional<double> asked;
    int passes;
  };
  for (const Case c : {Case{std::nullopt, 3}, Case{0, 1}, Case{-2, 1}, Case{9, 4}, Case{2.7, 2},
                       Case{std::numeric_limits<double>::infinity(), 4}}) {
    SCOPED_TRACE(c.asked.value_or(-99));
    EXPECT_EQ(GradeMatch::passesFrom(c.asked), c.passes);
  }
}

TEST(GradeMatch, SanitisedTargets) {
  struct Case {
    const char* name;
    std::function<void(ColorRead&)> set;
    QStringList warnings;
    double median, white, black;
  };
  const Case cases[] = {
      {"clipped and bright",
       [](ColorRead& r) {
         r.clippedHighPct = 7.8;
         r.median = 82;
       },
       {"Reference has 7% clipped highlights; whites are held to 96 instead of copied."},
       70,
       95,
       3},
      {"white 99 with little clipping",
       [](ColorRead& r) {
         r.whitePoint = 99;
         r.clippedHighPct = 1.5;
       },
       {"Reference has 1% clipped highlights; whites are held to 96 instead of copied."},
       50,
       96,
       3},
      {"high key",
       [](ColorRead& r) { r.median = 82; },
       {"Reference is very high key (median 82); median target capped at 70."},
       70,
       95,
       3},
      {"dark",
       [](ColorRead& r) { r.median = 9.6; },
       {"Reference is very dark (median 9); median target floored at 15."},
       15,
       95,
       3},
      {"crushed",
       [](ColorRead& r) {
         r.clippedLowPct = 5.5;
         r.blackPoint = 0.5;
       },
       {"Reference has 5% crushed blacks; blacks are placed at 2 instead of copied."},
       50,
       95,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorRead r = readWith(50);
    r.percentiles = {1, 10, 30, 50, 80, 97, 99};
    c.set(r);
    QStringList warnings;
    const ColorRead s = GradeMatch::sanitized(r, "Reference", warnings);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(s.median, c.median);
    EXPECT_EQ(s.whitePoint, c.white);
    EXPECT_EQ(s.blackPoint, c.black);
    EXPECT_EQ(s.clippedHighPct, r.clippedHighPct) << "the damage itself is copied";
    if (r.clippedHighPct > 4 || r.whitePoint > 98.5) {
      EXPECT_EQ(s.percentiles, (QList<double>{1, 10, 30, 50, 80, 96, 96}));
    }
  }
  // A warning already in the list is not added twice.
  ColorRead clipped = readWith(50);
  clipped.clippedHighPct = 6;
  QStringList warnings;
  GradeMatch::sanitized(clipped, "Look 'day'", warnings);
  GradeMatch::sanitized(clipped, "Look 'day'", warnings);
  GradeMatch::sanitized(clipped, "Look 'night'", warnings);
  EXPECT_EQ(warnings.size(), 2);
}

TEST(GradeMatch, CorrectionsStayInsideTheirWindows) {
  GradeSettings base;
  base.exposure = 0.5;
  base.temperature = 10;
  base.wheels.midtones = {5, 0, 0};
  GradeSettings g = base;
  g.exposure = base.exposure + 1.2;
  g.temperature = 90;
  g.wheels.midtones = {80, -80, 0};
  GradeSettings wide = g;
  GradeMatch::bound(wide, base, 100);
  EXPECT_DOUBLE_EQ(wide.exposure, 1.2);
  EXPECT_DOUBLE_EQ(wide.temperature, 55);
  EXPECT_EQ(wide.wheels.midtones, (ColorWheels::Wheel{35, -30, 0}));
  GradeSettings skin = g;
  GradeMatch::bound(skin, base, 55);
  EXPECT_DOUBLE_EQ(skin.temperature, 40);
}

TEST(GradeMatch, AWheelStoredShortIsBoundedAroundNeutral) {
  // A project file's wheel of one or two numbers reads as a neutral wheel,
  // so the match bounds all three components around zero.
  const GradeSettings base = GradeSettings::fromJson(JsonReader(
      QJsonDocument::fromJson(R"({"wheels": {"shadows": [10, 0], "midtones": [-7]}})").object()));
  EXPECT_EQ(base.wheels.shadows, (ColorWheels::Wheel{0, 0, 0}));
  EXPECT_EQ(base.wheels.midtones, (ColorWheels::Wheel{0, 0, 0}));
  GradeSettings g = base;
  g.wheels.shadows = {80, -80, 20};
  g.wheels.midtones = {-50, 50, 10};
  GradeMatch::bound(g, base, 100);
  EXPECT_EQ(g.wheels.shadows, (ColorWheels::Wheel{40, -40, 20}));
  EXPECT_EQ(g.wheels.midtones, (ColorWheels::Wheel{-30, 30, 10}));
}

// A plan of clips whose reads the test scripts pass by pass.
struct Scripted {
  ProjectState state;
  QList<VideoClip> clips;
  QList<std::function<QHash<QUuid, ColorRead>(const ProjectState&)>> reads;  // one per read
  int readsMade = 0;
  int writes = 0;
  int refuseAfter = -1;

  GradeMatch::Reader reader() {
    return [this](QList<VideoClip>) -> QCoro::Task<QHash<QUuid, ColorRead>> {
      const int n = readsMade++;
      co_return n < reads.size() ? reads.at(n)(state) : reads.last()(state);
    };
  }
  GradeMatch::Writer writer() {
    GradeMatch::Writer w;
    w.state = [this] { return state; };
    w.write = [this](const std::function<void(ProjectState&)>& change) {
      if (refuseAfter >= 0 && writes >= refuseAfter) return false;
      ++writes;
      change(state);
      return true;
    };
    return w;
  }
  GradeMatch::Outcome run(GradeMatch::Plan plan) {
    plan.clips = clips;
    return QCoro::waitFor(GradeMatch::run(plan, reader(), writer()));
  }
  void addClips(int n) {
    for (int i = 0; i < n; ++i) {
      VideoClip c;
      c.name = QStringLiteral("clip %1").arg(i);
      c.timelineStart = i;
      c.sourceDuration = 1;
      clips.append(c);
      state.clips.append(c);
    }
  }
  // Every clip reads as its exposure says: median 30 + 10 per stop.
  static QHash<QUuid, ColorRead> byExposure(const ProjectState& s) {
    QHash<QUuid, ColorRead> out;
    for (const VideoClip& c : s.clips)
      out.insert(c.id, readWith(30 + 10 * c.primaryGrade().exposure));
    return out;
  }
};

TEST(GradeMatch, ExposureIsHeldWithinItsWindowOverThePasses) {
  Scripted s;
  s.addClips(1);
  s.reads = {&Scripted::byExposure};
  GradeMatch::Plan plan;
  plan.target = readWith(70);  // asks for far more than 0.7 stop
  plan.passes = 4;
  plan.matchCurve = plan.matchHues = plan.matchTexture = false;
  const GradeMatch::Outcome out = s.run(plan);
  EXPECT_DOUBLE_EQ(s.state.clips.at(0).primaryGrade().exposure, 0.7);
  EXPECT_EQ(out.passesRun, 4);
  EXPECT_TRUE(out.anyRead);
  EXPECT_EQ(out.clipRecords.size(), 1);
  EXPECT_EQ(out.seamRecords.size(), 1);
}

TEST(GradeMatch, AClipClearlyWorseGoesBackAndIsDamped) {
  const ColorRead goal = readWith(50);
  const ColorRead first = readWith(45);
  const double s1 = GradeMatch::score(first, goal);
  // Reads whose score is 0.4 and 0.2 worse than the first.
  const auto worseBy = [&](double by) {
    for (double m = 45; m > 0; m -= 0.01)
      if (std::abs(GradeMatch::score(readWith(m), goal) - s1 - by) < 0.03) return readWith(m);
    return readWith(-1);
  };
  const ColorRead much = worseBy(0.4), little = worseBy(0.2);
  ASSERT_GE(much.median, 0);
  ASSERT_GE(little.median, 0);

  struct Case {
    const char* name;
    ColorRead second;
    bool reverted;
  };
  for (const Case& c : {Case{"0.4 worse", much, true}, Case{"0.2 worse", little, false}}) {
    SCOPED_TRACE(c.name);
    Scripted s;
    s.addClips(1);
    const QUuid id = s.clips.at(0).id;
    QList<GradeSettings> seen;  // the grade at each read
    const auto script = [&](const ColorRead& r) {
      return [&, r](const ProjectState& st) {
        seen.append(st.clips.at(0).primaryGrade());
        return QHash<QUuid, ColorRead>{{id, r}};
      };
    };
    s.reads = {script(first), script(c.second), script(first), script(first), script(first)};
    GradeMatch::Plan plan;
    plan.target = goal;
    plan.passes = 3;
    plan.matchCast = plan.matchCurve = plan.matchHues = plan.matchTexture = false;
    const GradeMatch::Outcome out = s.run(plan);
    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(out.passesRun, 3);
    const GradeSettings start = seen.at(0);
    if (c.reverted) {
      // Pass 2 put back the grade kept in pass 1 (the starting grade); pass
      // 3 moved at half the damping: 0.5 × 0.7.
      EXPECT_EQ(seen.at(2), start);
      GradeSettings expected = start;
      const ColorRead::Moves moves = first.moves(goal, 0.5 * 0.7, false);
      moves.apply(expected);
      GradeMatch::bound(expected, start, moves.balanceCap);
      EXPECT_EQ(seen.at(3), expected);
    } else {
      EXPECT_NE(seen.at(2), start) << "the worse grade was kept and corrected again";
    }
  }
}

TEST(GradeMatch, TwentyClipsAreAllCorrectedButFifteenReported) {
  Scripted s;
  s.addClips(20);
  s.reads = {&Scripted::byExposure};
  GradeMatch::Plan plan;
  plan.target = readWith(45);
  plan.passes = 1;
  plan.matchHues = plan.matchTexture = false;
  const GradeMatch::Outcome out = s.run(plan);
  EXPECT_EQ(out.clipRecords.size(), 15);
  EXPECT_EQ(out.seamRecords.size(), 15);
  for (const VideoClip& c : s.state.clips)
    EXPECT_GT(c.primaryGrade().exposure, 0) << c.name.toStdString();
}

TEST(GradeMatch, SettledClipsEndThePassesAndARefusedWriteStops) {
  Scripted s;
  s.addClips(2);
  s.reads = {&Scripted::byExposure};
  GradeMatch::Plan plan;
  plan.target = readWith(30);  // already there
  plan.passes = 4;
  plan.matchCast = plan.matchCurve = plan.matchHues = plan.matchTexture = false;
  GradeMatch::Outcome out = s.run(plan);
  EXPECT_EQ(out.passesRun, 1);
  EXPECT_EQ(s.readsMade, 3) << "a pass, the guard and the final read";
  EXPECT_EQ(out.worstDeltaE, 0);
  EXPECT_EQ(s.writes, 0) << "settled clips get no correction";

  // One clip already there, one not: the passes go on, and the settled
  // clip is never written, in any pass.
  Scripted mixed;
  mixed.addClips(2);
  mixed.state.clips[0].grade.exposure = 1;  // reads 40, the target
  mixed.clips[0] = mixed.state.clips[0];
  mixed.reads = {&Scripted::byExposure};
  plan.target = readWith(40);
  out = mixed.run(plan);
  EXPECT_GT(out.passesRun, 1);
  EXPECT_EQ(mixed.state.clips.at(0).primaryGrade(), mixed.clips.at(0).primaryGrade());
  EXPECT_GT(mixed.state.clips.at(1).primaryGrade().exposure, 0.5);
  EXPECT_GE(mixed.writes, 1);

  Scripted stopped;
  stopped.addClips(2);
  stopped.reads = {&Scripted::byExposure};
  stopped.refuseAfter = 1;
  plan.target = readWith(60);
  out = stopped.run(plan);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(stopped.writes, 1);

  Scripted unread;
  unread.addClips(2);
  unread.reads = {[](const ProjectState&) { return QHash<QUuid, ColorRead>{}; }};
  out = unread.run(plan);
  EXPECT_FALSE(out.anyRead);
  EXPECT_EQ(unread.writes, 0);
}

// The bakes asked of the shared matte cache, which bakes nothing.
struct RecordedBakes : SubjectMaskCache {
  struct Call {
    QUrl url;
    double from = 0;
    double to = 0;
    SubjectMaskMode mode;
    std::optional<int> subjectIndex;
    Priority priority = Priority::background;
    Progress progress;
  };
  QList<Call> calls;
  explicit RecordedBakes(const QString& root) : SubjectMaskCache(Options{root, {}}) {
    SubjectMaskCache::useSharedForTesting(this);
  }
  ~RecordedBakes() override { SubjectMaskCache::useSharedForTesting(nullptr); }
  void prebake(const QUrl& url, double from, double to, const Mode& mode,
               std::optional<int> subjectIndex, Priority priority, Progress progress) override {
    calls.append({url, from, to, mode, subjectIndex, priority, std::move(progress)});
  }
};

TEST(GradeMatch, TheShieldedClipsGetTheirPersonMattesBaked) {
  QTemporaryDir root;
  RecordedBakes bakes(root.filePath("mattes"));
  Scripted s;
  s.addClips(4);
  for (int i = 0; i < 4; ++i) {
    VideoClip& c = s.clips[i];
    c.sourceURL = QUrl::fromLocalFile(root.filePath(QStringLiteral("clip%1.mov").arg(i)));
    c.sourceStart = 2;
    c.sourceDuration = 1;
    s.state.clips[i] = c;
  }
  // Clips 0 and 1 show skin, clip 2 a trace of it (3 %), clip 3 none; clip
  // 1's person mattes are baked already.
  const QList<double> skin = {20, 12, 3, 0};
  s.reads = {[&](const ProjectState& st) {
    QHash<QUuid, ColorRead> out;
    for (int i = 0; i < st.clips.size(); ++i) {
      ColorRead r = readWith(40);
      if (skin.at(i) > 0) r.skin = ColorRead::Skin{skin.at(i), 25, 30, 50, 0, "skin"};
      out.insert(st.clips.at(i).id, r);
    }
    return out;
  }};
  QImage matte(4, 4, QImage::Format_Grayscale8);
  matte.fill(255);
  const auto people = bakes.series(s.clips.at(1).sourceURL, SubjectMaskMode::person(), {});
  for (qint64 t = 60; t <= 90; ++t) bakes.remember(matte, people, t);

  GradeMatch::Plan plan;
  plan.target = readWith(50);
  plan.passes = 2;
  plan.matchCurve = plan.matchHues = plan.matchTexture = false;
  QStringList reported;
  GradeMatch::Writer w = s.writer();
  w.matteReport = [&reported](const VideoClip& clip) {
    reported.append(clip.name);
    return [](double) {};
  };
  plan.clips = s.clips;
  (void)QCoro::waitFor(GradeMatch::run(plan, s.reader(), w));

  ASSERT_EQ(bakes.calls.size(), 1) << "clip 0 only";
  const RecordedBakes::Call& call = bakes.calls.at(0);
  EXPECT_EQ(call.url, s.clips.at(0).sourceURL);
  EXPECT_EQ(call.from, 2);
  EXPECT_EQ(call.to, 3);
  EXPECT_EQ(call.mode, SubjectMaskMode::person());
  EXPECT_FALSE(call.subjectIndex);
  EXPECT_EQ(call.priority, SubjectMaskCache::Priority::utility);
  EXPECT_TRUE(bool(call.progress));
  EXPECT_EQ(reported, QStringList({"clip 0"}));

  // No skin protection asked: nothing shielded, nothing baked.
  bakes.calls.clear();
  plan.skinProtect = 0;
  (void)QCoro::waitFor(GradeMatch::run(plan, s.reader(), s.writer()));
  EXPECT_TRUE(bakes.calls.isEmpty());
}

}  // namespace
