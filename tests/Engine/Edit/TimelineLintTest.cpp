// The timeline checker's report and fingerprints.

#include "EditFixtures.h"

#include "Engine/Edit/TimelineLint.h"
#include "Engine/Edit/TimelineLintKeys.h"

#include <QJsonArray>

using namespace EditFixtures;
using GapSpan = DocumentQueries::Span;
namespace K = TimelineLintKeys;

namespace {

QJsonArray violations(const ProjectState& s, const TimelineLint::MidWordQuery& midWord = {}) {
  return TimelineLint::report(s, midWord).value(K::violations).toArray();
}

QStringList types(const QJsonArray& list) {
  QStringList out;
  for (const QJsonValue& v : list) out.append(v.toObject().value(K::type).toString());
  return out;
}

QJsonObject only(const QJsonArray& list) {
  EXPECT_EQ(list.size(), 1);
  return list.isEmpty() ? QJsonObject() : list.first().toObject();
}

}  // namespace

TEST(TimelineLint, EmptyDocumentIsOk) {
  const QJsonObject report = TimelineLint::report(ProjectState{});
  EXPECT_EQ(report.size(), 4);
  EXPECT_EQ(report.value(K::ok), QJsonValue(true));
  EXPECT_EQ(report.value(K::totalDurationSeconds), QJsonValue(0.0));
  EXPECT_EQ(report.value(K::v1ClipCount).toInteger(-1), 0);
  EXPECT_EQ(report.value(K::violations), QJsonValue(QJsonArray()));
}

TEST(TimelineLint, GapsOnTheFirstTrack) {
  struct Case {
    const char* name;
    QList<VideoClip> clips;
    QList<MotionClip> motions;
    QList<GapSpan> want;
  };
  const Case cases[] = {
      {"lead-in gap", {video(2, 3)}, {}, {{0, 2}}},
      {"start at 0.008 is no gap", {video(0.008, 1)}, {}, {}},
      {"0.005 s between clips", {video(0, 4), video(4.005, 2)}, {}, {}},
      {"0.02 s between clips", {video(4.02, 2), video(0, 4)}, {}, {{4, 4.02}}},
      {"a 0.1 s title fills 0.2 s", {video(0.205, 1)}, {motion(0, 0.1, 0)}, {}},
      {"beyond the 0.2 s title", {video(0.25, 1)}, {motion(0, 0.1, 0)}, {{0.2, 0.25}}},
      {"other tracks do not count", {video(0, 1), video(1, 5, 1), video(5, 1)}, {}, {{1, 5}}},
      {"a long clip covers a short one", {video(0, 10), video(1, 1), video(10, 1)}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = c.clips;
    s.motions = c.motions;
    const QList<GapSpan> gaps = TimelineLint::v1Gaps(s);
    ASSERT_EQ(gaps.size(), c.want.size());
    for (int i = 0; i < gaps.size(); ++i) {
      EXPECT_NEAR(gaps[i].start, c.want[i].start, 1e-9);
      EXPECT_NEAR(gaps[i].end, c.want[i].end, 1e-9);
    }
  }
  ProjectState s;
  s.clips = {video(2, 3)};
  const QJsonObject gap = only(violations(s));
  EXPECT_EQ(gap.value(K::type).toString(), K::v1Gap);
  EXPECT_EQ(gap.value(K::atSeconds).toDouble(), 0);
  EXPECT_EQ(gap.value(K::endSeconds).toDouble(), 2);
  EXPECT_EQ(gap.value(K::durationSeconds).toDouble(), 2);
}

TEST(TimelineLint, OverlapsAgainstEveryEarlierItemStillCovering) {
  struct Case {
    const char* name;
    QList<VideoClip> clips;
    qint64 trackCount;
    QStringList tracks;
    QList<double> at;
  };
  const Case cases[] = {
      {"half a second on track 2", {video(0, 2, 2), video(1.5, 2, 2)}, 3, {"V3"}, {1.5}},
      {"0.005 s is nothing", {video(0, 2, 2), video(1.995, 2, 2)}, 3, {}, {}},
      {"a long clip over two short ones",
       {video(0, 10, 1), video(1, 1, 1), video(5, 1, 1)},
       2,
       {"V2", "V2"},
       {1, 5}},
      {"no declared tracks still checks track 0", {video(0, 2, 0), video(1, 2, 0)}, 0, {"V1"}, {1}},
      {"tracks past the count are not checked", {video(0, 2, 4), video(1, 2, 4)}, 2, {}, {}},
      {"a damaged, huge count", {video(0, 2, 3), video(1, 2, 3)}, qint64(1) << 62, {"V4"}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = c.clips;
    s.videoTrackCount = c.trackCount;
    QStringList tracks;
    QList<double> at;
    for (const QJsonValue& v : violations(s)) {
      const QJsonObject o = v.toObject();
      if (o.value(K::type).toString() != K::overlap) continue;
      tracks.append(o.value(K::track).toString());
      at.append(o.value(K::atSeconds).toDouble());
    }
    EXPECT_EQ(tracks, c.tracks);
    EXPECT_EQ(at, c.at);
  }
  // A motion clip overlapping a video clip counts too.
  ProjectState s;
  s.clips = {video(0, 2, 1)};
  s.motions = {motion(1, 2, 1)};
  EXPECT_EQ(types(violations(s)), QStringList{K::overlap});
}

TEST(TimelineLint, BrokenAndDriftingLinks) {
  struct Case {
    const char* name;
    double pictureAt, soundAt, pictureSource, soundSource, speed;
    bool soundDeleted, pictureDeleted;
    QStringList want;
    double offset;  // of a desyncedLink
  };
  const Case cases[] = {
      {"sound deleted", 0, 0, 10, 10, 1, true, false, {"orphanedLink"}, 0},
      {"picture deleted", 0, 0, 10, 10, 1, false, true, {}, 0},
      {"0.015 s apart", 0, 0.015, 10, 10, 1, false, false, {}, 0},
      {"sound 0.025 s late", 0, 0.025, 10, 10, 1, false, false, {"desyncedLink"}, 0.025},
      {"sound 0.025 s early", 0.025, 0, 10, 10, 1, false, false, {"desyncedLink"}, -0.025},
      {"lengths 10 and 10.06", 0, 0, 10, 10.06, 1, false, false, {"linkedDurationMismatch"}, 0},
      {"lengths differ at speed 2", 0, 0, 10, 10.06, 2, false, false, {}, 0},
      {"both at once",
       0,
       1,
       10,
       11,
       1,
       false,
       false,
       {"desyncedLink", "linkedDurationMismatch"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoClip picture = video(c.pictureAt, 1, 1, c.speed);
    picture.sourceDuration = c.pictureSource;
    AudioClip voice = sound(c.soundAt, c.soundSource);
    linkPair(picture, voice);
    ProjectState s;
    if (!c.pictureDeleted) s.clips = {picture};
    if (!c.soundDeleted) s.audio = {voice};
    const QJsonArray found = violations(s);
    EXPECT_EQ(types(found), c.want);
    for (const QJsonValue& v : found) {
      const QJsonObject o = v.toObject();
      EXPECT_EQ(o.value(K::clipId).toString(), picture.id.toString(QUuid::WithoutBraces).toUpper());
      EXPECT_EQ(o.value(K::atSeconds).toDouble(), c.pictureAt);
      if (o.value(K::type).toString() == K::desyncedLink) {
        EXPECT_EQ(o.value(K::offsetSeconds).toDouble(), c.offset);
      }
      if (o.value(K::type).toString() == K::linkedDurationMismatch) {
        EXPECT_EQ(o.value(K::pictureSourceSeconds).toDouble(), c.pictureSource);
        EXPECT_EQ(o.value(K::soundSourceSeconds).toDouble(), c.soundSource);
      }
    }
  }
}

TEST(TimelineLint, FragmentsCountsAndSectionOrder) {
  ProjectState s;
  VideoClip shortOne = video(1, 0.25, 0, 2);  // 0.5 s of source at speed 2
  VideoClip orphan = video(0, 1, 0);
  orphan.linkID = QUuid::createUuid();
  s.clips = {orphan, shortOne, video(0.5, 2, 0), video(5, 0.25, 1)};
  s.audio = {sound(0, 1.2346, 2)};
  const QJsonObject report = TimelineLint::report(s);
  EXPECT_EQ(report.value(K::ok), QJsonValue(false));
  EXPECT_EQ(report.value(K::v1ClipCount).toInteger(), 3);
  EXPECT_EQ(report.value(K::totalDurationSeconds).toDouble(), 5.25);
  const QJsonArray found = report.value(K::violations).toArray();
  EXPECT_EQ(types(found), (QStringList{K::overlap, K::overlap, K::orphanedLink, K::fragment}));
  const QJsonObject fragment = found.last().toObject();
  EXPECT_EQ(fragment.value(K::durationSeconds).toDouble(), 0.25);
  EXPECT_EQ(fragment.value(K::atSeconds).toDouble(), 1);

  ProjectState rounding;
  rounding.clips = {video(0, 1.2346)};
  EXPECT_EQ(TimelineLint::report(rounding).value(K::totalDurationSeconds).toDouble(), 1.235);
}

TEST(TimelineLint, CutsInsideWordsAskTheSpeechCacheAtCheckedEdges) {
  struct Case {
    const char* name;
    double sourceStart;
    std::optional<double> assetDuration;  // none: the file is not in the library
    QStringList edges;
  };
  // The clip plays source sourceStart...sourceStart + 2 from timeline 3.
  const Case cases[] = {
      {"both edges, file not in the library", 10, std::nullopt, {"in", "out"}},
      {"in point within 0.05 s of the start", 0.03, std::nullopt, {"out"}},
      {"out point 0.04 s before the file's end", 10, 12.04, {"in"}},
      {"out point well inside the file", 10, 20, {"in", "out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(0, 3), video(3, 2, 0, 1, c.sourceStart)};
    s.clips[0].sourceURL = media(QStringLiteral("silent"));
    if (c.assetDuration) {
      MediaAsset asset;
      asset.url = media();
      asset.duration = *c.assetDuration;
      s.library = {asset};
    }
    QList<double> asked;
    const auto everyTimeInAWord = [&](double t, const QUrl& url) -> std::optional<bool> {
      if (url != media()) return std::nullopt;
      asked.append(t);
      return true;
    };
    QStringList edges;
    for (const QJsonValue& v : violations(s, everyTimeInAWord)) {
      const QJsonObject o = v.toObject();
      ASSERT_EQ(o.value(K::type).toString(), K::midWordEdge);
      edges.append(o.value(K::edge).toString());
      EXPECT_EQ(o.value(K::atSeconds).toDouble(), edges.last() == K::edgeIn ? 3 : 5);
    }
    EXPECT_EQ(edges, c.edges);
    EXPECT_EQ(asked.size(), c.edges.size());
  }
  // With no transcript cached anywhere nothing is reported, whatever the edges.
  ProjectState s;
  s.clips = {video(0, 2, 0, 1, 10)};
  EXPECT_TRUE(violations(s).isEmpty());
}

// The agent reads these names as they stand, so they are spelled out here
// rather than taken from the key constants.
TEST(TimelineLint, ReportKeysAreTheAgentsExactNames) {
  ProjectState s;
  VideoClip drifting = video(2, 1, 0);  // after a gap from 0; sound late and longer
  AudioClip late = sound(2.5, 2);
  linkPair(drifting, late);
  VideoClip orphan = video(3, 0.2, 0);  // a fragment too
  orphan.linkID = QUuid::createUuid();
  s.clips = {drifting, orphan, video(0, 2, 1), video(1, 2, 1)};
  s.audio = {late};
  const auto inAWord = [](double, const QUrl&) -> std::optional<bool> { return true; };
  const QJsonObject report = TimelineLint::report(s, inAWord);

  EXPECT_EQ(report.keys(),
            (QStringList{"ok", "totalDurationSeconds", "v1ClipCount", "violations"}));
  QStringList shapes;
  for (const QJsonValue& v : report.value(QStringLiteral("violations")).toArray()) {
    const QJsonObject o = v.toObject();
    shapes.append(o.value(QStringLiteral("type")).toString() + QLatin1Char(':') +
                  o.keys().join(QLatin1Char(',')));
  }
  EXPECT_EQ(
      shapes,
      (QStringList{
          "v1Gap:atSeconds,durationSeconds,endSeconds,type",
          "overlap:atSeconds,track,type",
          "desyncedLink:atSeconds,clipId,offsetSeconds,type",
          "linkedDurationMismatch:atSeconds,clipId,pictureSourceSeconds,soundSourceSeconds,type",
          "orphanedLink:atSeconds,clipId,type",
          "fragment:atSeconds,clipId,durationSeconds,type",
          "midWordEdge:atSeconds,clipId,edge,type",
          "midWordEdge:atSeconds,clipId,edge,type",
          "midWordEdge:atSeconds,clipId,edge,type",
          "midWordEdge:atSeconds,clipId,edge,type",
      }));
}

TEST(TimelineLint, FingerprintsByTypeAndTenthOfASecond) {
  const auto violation = [](const char* type, std::optional<double> at) {
    QJsonObject v;
    if (type) v.insert(K::type, QLatin1StringView(type));
    if (at) v.insert(K::atSeconds, *at);
    return v;
  };
  const auto report = [](QJsonArray list) {
    QJsonObject r;
    r.insert(K::violations, list);
    return r;
  };
  EXPECT_EQ(TimelineLint::fingerprints(
                report({violation("overlap", 12.34), violation("overlap", 12.31)})),
            QSet<QString>{QStringLiteral("overlap@12.3")});
  EXPECT_EQ(
      TimelineLint::fingerprints(report(
          {violation(nullptr, std::nullopt), violation("v1Gap", 4), violation("fragment", 0.05)})),
      (QSet<QString>{QStringLiteral("?@0.0"), QStringLiteral("v1Gap@4.0"),
                     QStringLiteral("fragment@0.1")}));
  QJsonObject oddKeys;
  oddKeys.insert(K::type, 3);
  oddKeys.insert(K::atSeconds, QStringLiteral("12"));
  EXPECT_EQ(TimelineLint::fingerprints(report({oddKeys})), QSet<QString>{QStringLiteral("?@0.0")});

  QJsonObject notAList;
  notAList.insert(K::violations, QStringLiteral("none"));
  EXPECT_TRUE(TimelineLint::fingerprints(QJsonObject()).isEmpty());
  EXPECT_TRUE(TimelineLint::fingerprints(notAList).isEmpty());
  EXPECT_TRUE(TimelineLint::fingerprints(report({violation("overlap", 1), 3})).isEmpty());

  ProjectState s;
  s.clips = {video(2, 3)};
  EXPECT_EQ(TimelineLint::fingerprints(TimelineLint::report(s)),
            QSet<QString>{QStringLiteral("v1Gap@0.0")});
}
