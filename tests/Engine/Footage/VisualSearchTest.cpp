// Spans of one file's frames and their ranking across files.

#include "Engine/Footage/VisualSearch.h"
#include "Platform/Vision/VisualSearchError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kDim = VisualFileIndex::kDimension;

// The query: the first axis.
std::vector<float> axis() {
  std::vector<float> q(kDim, 0.0f);
  q[0] = 1;
  return q;
}

// Frames at `times` whose score against axis() is `scores` (unit rows).
VisualFileIndex framesOf(const std::vector<float>& times, const std::vector<float>& scores,
                         float interval, float duration) {
  VisualFileIndex index;
  index.times = times;
  index.interval = interval;
  index.duration = duration;
  for (float s : scores) {
    std::vector<float> row(kDim, 0.0f);
    row[0] = s;
    row[1] = std::sqrt(1 - s * s);
    index.vectors.insert(index.vectors.end(), row.begin(), row.end());
  }
  return index;
}

struct Span {
  double start, end, peak;
  float score;
};

TEST(VisualSearchSpans, NeighbouringBestFramesMakeOneSpan) {
  const QUrl url = QUrl::fromLocalFile("/clips/a.mov");
  struct Case {
    const char* name;
    std::vector<float> times;
    std::vector<float> scores;
    float duration;
    std::vector<Span> spans;
  };
  const Case cases[] = {
      {"a single frame at the start: clipped at 0, lifted to half a second",
       {0.2f, 0.7f, 1.2f},
       {0.9f, 0.1f, 0.1f},
       10,
       {{0, 0.5, 0.2, 0.9f}}},
      {"three frames within 0.03 of the best; the first of two equal bests is the peak",
       {9.7f, 10.2f, 10.7f, 11.2f, 11.7f},
       {0.2f, 0.80f, 0.81f, 0.81f, 0.2f},
       30,
       {{9.95, 11.45, 10.7, 0.81f}}},
      {"a frame missing between two: the gap splits them",
       {3.2f, 4.2f},
       {0.8f, 0.8f},
       30,
       {{2.95, 3.45, 3.2, 0.8f}, {3.95, 4.45, 4.2, 0.8f}}},
      {"a frame below the floor between two splits them",
       {3.2f, 3.7f, 4.2f},
       {0.8f, 0.5f, 0.79f},
       30,
       {{2.95, 3.45, 3.2, 0.8f}, {3.95, 4.45, 4.2, 0.79f}}},
      {"the end is clamped at the duration",
       {27.7f, 28.7f, 29.2f, 29.7f},
       {0.1f, 0.6f, 0.6f, 0.6f},
       29.8f,
       {{28.45, 29.8, 28.7, 0.6f}}},
      {"spans sorted by score, equal scores in time order",
       {1.2f, 5.2f, 9.2f},
       {0.7f, 0.71f, 0.71f},
       30,
       {{4.95, 5.45, 5.2, 0.71f}, {8.95, 9.45, 9.2, 0.71f}, {0.95, 1.45, 1.2, 0.7f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<VisualSearch::Hit> hits =
        VisualSearch::spans(axis(), framesOf(c.times, c.scores, 0.5f, c.duration), url, 5);
    ASSERT_EQ(size_t(hits.size()), c.spans.size());
    for (size_t i = 0; i < c.spans.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(hits[i].start, c.spans[i].start, 1e-6);
      EXPECT_NEAR(hits[i].end, c.spans[i].end, 1e-6);
      EXPECT_NEAR(hits[i].peakTime, c.spans[i].peak, 1e-6);
      EXPECT_FLOAT_EQ(hits[i].score, c.spans[i].score);
      EXPECT_EQ(hits[i].url, url);
    }
  }
}

TEST(VisualSearchSpans, PerFileKeepsTheBestAndAnEmptyIndexGivesNothing) {
  const VisualFileIndex three = framesOf({1.2f, 5.2f, 9.2f}, {0.7f, 0.71f, 0.69f}, 0.5f, 30);
  const QList<VisualSearch::Hit> one = VisualSearch::spans(axis(), three, QUrl(), 1);
  ASSERT_EQ(one.size(), 1);
  EXPECT_FLOAT_EQ(one[0].score, 0.71f);
  EXPECT_TRUE(VisualSearch::spans(axis(), three, QUrl(), 0).isEmpty());
  EXPECT_TRUE(VisualSearch::spans(axis(), VisualFileIndex{}, QUrl(), 3).isEmpty());
}

VisualSearch::Hit hitOf(float score, const char* file = "/a.mov") {
  VisualSearch::Hit h;
  h.url = QUrl::fromLocalFile(file);
  h.score = score;
  return h;
}

QList<float> scoresOf(const QList<VisualSearch::Hit>& hits) {
  QList<float> out;
  for (const auto& h : hits) out.append(h.score);
  return out;
}

TEST(VisualSearchRank, KeepsSpansNearTheBestOverall) {
  struct Case {
    const char* name;
    QList<float> scores;
    int limit;
    QList<float> kept;
  };
  const Case cases[] = {
      {"a weak best: the floor is 0.035", {0.035f, 0.05f, 0.0349f}, 10, {0.05f, 0.035f}},
      {"a strong best: the floor is 0.35 of it", {0.1749f, 0.5f, 0.175f}, 10, {0.5f, 0.175f}},
      {"the limit", {0.5f, 0.4f, 0.3f}, 2, {0.5f, 0.4f}},
      {"limit 0", {0.5f}, 0, {}},
      {"nothing", {}, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<VisualSearch::Hit> hits;
    for (float s : c.scores) hits.append(hitOf(s));
    EXPECT_EQ(scoresOf(VisualSearch::rank(hits, c.limit)), c.kept);
  }
  // Equal scores keep the order they were collected in.
  const QList<VisualSearch::Hit> tied =
      VisualSearch::rank({hitOf(0.4f, "/first.mov"), hitOf(0.6f), hitOf(0.4f, "/second.mov")}, 5);
  ASSERT_EQ(tied.size(), 3);
  EXPECT_EQ(tied[1].url.path(), "/first.mov");
  EXPECT_EQ(tied[2].url.path(), "/second.mov");
}

TEST(VisualSearch, SearchesTheIndexedFilesOnly) {
  const QUrl indexed = QUrl::fromLocalFile("/clips/indexed.mov");
  const QUrl other = QUrl::fromLocalFile("/clips/other.mov");
  const auto frames = std::make_shared<const VisualFileIndex>(
      framesOf({0.2f, 0.7f, 1.2f, 1.7f}, {0.1f, 0.3f, 0.31f, 0.1f}, 0.5f, 2));
  VisualSearch::Seams seams;
  QStringList embedded;
  seams.embedText = [&](const QString& text) {
    embedded.append(text);
    return axis();
  };
  seams.index = [&](const QUrl& url) -> std::shared_ptr<const VisualFileIndex> {
    return url == indexed ? frames : nullptr;
  };
  const QList<VisualSearch::Hit> hits =
      VisualSearch::search("a red wall", {other, indexed}, 8, 3, seams);
  EXPECT_EQ(embedded, QStringList{"a red wall"});
  ASSERT_EQ(hits.size(), 1);
  EXPECT_EQ(hits[0].url, indexed);
  EXPECT_NEAR(hits[0].start, 0.45, 1e-6);
  EXPECT_NEAR(hits[0].end, 1.45, 1e-6);
  EXPECT_NEAR(hits[0].peakTime, 1.2, 1e-6);

  // Nothing indexed: no hits and no error.
  EXPECT_TRUE(VisualSearch::search("a red wall", {other}, 8, 3, seams).isEmpty());

  // The text encoder's error is passed on unchanged.
  seams.embedText = [](const QString&) -> std::vector<float> {
    throw VisualSearchError(VisualSearchError::Kind::notInstalled);
  };
  try {
    VisualSearch::search("a red wall", {indexed}, 8, 3, seams);
    ADD_FAILURE() << "no error";
  } catch (const VisualSearchError& e) {
    EXPECT_EQ(e.kind(), VisualSearchError::Kind::notInstalled);
  }
}

}  // namespace
