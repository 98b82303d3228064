// Sampling one file of an attached source: the grid, the per-file failure,
// thinned results, the embedder's batches and the reuse of the project's
// picture index.

#include "Engine/Footage/SourceLook.h"
#include "Platform/Vision/VisualSearchError.h"

#include <gtest/gtest.h>
#include <QColor>

#include <cmath>

namespace {

constexpr int kLookDim = VisualFileIndex::kDimension;

// Pictures that record the times asked; every `failEvery`-th one (from the
// first) decodes nothing when set.
struct LookedFrames : VisualIndex::Frames {
  QList<double>* asked;
  QList<double>* tolerances;
  int failEvery = 0;
  QImage frame(double seconds, double tolerance, QSize box) override {
    asked->append(seconds);
    tolerances->append(tolerance);
    EXPECT_EQ(box, QSize(256, 256));
    if (failEvery > 0 && asked->size() % failEvery == 0) return {};
    QImage image(8, 8, QImage::Format_RGBA8888);
    image.fill(QColor(int(seconds) % 256, 0, 0));
    return image;
  }
};

struct LookFixture {
  double duration = 10;
  bool hasVideo = true;
  int failEvery = 0;
  std::shared_ptr<const VisualFileIndex> stored;
  QList<double> asked, tolerances;
  QList<int> batches;
  int opens = 0;
  std::function<void()> embedThrows;

  SourceLook::Services services() {
    SourceLook::Services s;
    s.index = [this](const QUrl&) { return stored; };
    s.probe = [this](const QString&) {
      VisualIndex::Probe p;
      if (!std::isnan(duration)) p.duration = duration;
      p.hasVideo = hasVideo;
      return p;
    };
    s.open = [this](const QString&, CancelFlag) -> std::unique_ptr<VisualIndex::Frames> {
      ++opens;
      auto f = std::make_unique<LookedFrames>();
      f->asked = &asked;
      f->tolerances = &tolerances;
      f->failEvery = failEvery;
      return f;
    };
    s.embed = [this](const QList<QImage>& images) {
      batches.append(int(images.size()));
      if (embedThrows) embedThrows();
      std::vector<std::vector<float>> out;
      for (const QImage& image : images) {
        std::vector<float> v(kLookDim, 0.0f);
        v[0] = float(qRed(image.pixel(0, 0)));  // the picture's time, to follow it
        out.push_back(v);
      }
      return out;
    };
    return s;
  }
};

std::vector<float> asFloats(const QList<double>& times) {
  std::vector<float> out;
  for (double t : times) out.push_back(float(t));
  return out;
}

TEST(SourceLook, TheGridSpreadsSamplesOverTheFile) {
  struct Case {
    const char* name;
    double duration;
    int frames;
    double interval;
    QList<double> times;  // empty: only count and ends checked
    qsizetype count;
  };
  const Case cases[] = {
      {"5 s coarse", 5, 8, 1.0, {0.5, 1.5, 2.5, 3.5, 4.5}, 5},
      {"5 s dense", 5, 48, 2.0, {0.5, 2.5, 4.5}, 3},
      {"0.6 s coarse", 0.6, 8, 1.0, {0.3}, 1},
      {"240 s coarse", 240, 8, 30.0, {}, 8},
      {"240 s dense", 240, 48, 5.0, {}, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SourceLook::Grid g = SourceLook::grid(c.duration, c.frames);
    EXPECT_DOUBLE_EQ(g.interval, c.interval);
    ASSERT_EQ(g.times.size(), c.count);
    if (!c.times.isEmpty()) {
      for (qsizetype i = 0; i < c.count; ++i) EXPECT_NEAR(g.times[i], c.times[i], 1e-12);
    }
    EXPECT_DOUBLE_EQ(g.times.first(), std::min(0.5, c.duration / 2));
    EXPECT_LT(g.times.last(), c.duration);
  }
}

TEST(SourceLook, SamplesAndEmbedsInBatchesOfSixteen) {
  LookFixture f;
  f.duration = 240;
  const SourceLook::Looked looked = SourceLook::look("/footage/a.mov", 48, f.services(), {});
  EXPECT_EQ(f.opens, 1);
  EXPECT_EQ(f.batches, (QList<int>{16, 16, 16}));
  ASSERT_EQ(looked.times.size(), 48u);
  ASSERT_EQ(looked.vectors.size(), 48u * kLookDim);
  EXPECT_EQ(looked.times, asFloats(SourceLook::grid(240, 48).times));
  EXPECT_EQ(f.tolerances.first(), 2.5);  // half the interval
  EXPECT_DOUBLE_EQ(looked.interval, 5.0);
  EXPECT_DOUBLE_EQ(looked.duration, 240);
  // Each vector sits beside its own time.
  EXPECT_EQ(looked.vectors[47 * kLookDim], float(int(looked.times[47])));
}

TEST(SourceLook, PicturesThatFailOnlyThinTheResult) {
  LookFixture f;
  f.duration = 240;
  f.failEvery = 3;
  const SourceLook::Looked looked = SourceLook::look("/footage/a.mov", 8, f.services(), {});
  const QList<double> grid = SourceLook::grid(240, 8).times;
  EXPECT_EQ(looked.times, asFloats({grid[0], grid[1], grid[3], grid[4], grid[6], grid[7]}));
  EXPECT_EQ(looked.vectors.size(), 6u * kLookDim);
  EXPECT_DOUBLE_EQ(looked.interval, 30.0);
}

TEST(SourceLook, FilesWithoutAPictureAreThePerFileFailure) {
  struct Case {
    const char* name;
    double duration;
    bool hasVideo;
    int failEvery;
  };
  const Case cases[] = {
      {"0.04 s", 0.04, true, 0},
      {"no duration", std::nan(""), true, 0},
      {"sound only", 30, false, 0},
      {"no picture decodes", 30, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookFixture f;
    f.duration = c.duration;
    f.hasVideo = c.hasVideo;
    f.failEvery = c.failEvery;
    try {
      SourceLook::look("/footage/a.wav", 8, f.services(), {});
      ADD_FAILURE() << "no error";
    } catch (const VisualSearchError& e) {
      EXPECT_EQ(e.kind(), VisualSearchError::Kind::noPicture);
      EXPECT_EQ(e.description(), "This file has no picture that visual search can read.");
    }
    EXPECT_TRUE(f.batches.isEmpty());
  }
}

TEST(SourceLook, TheEmbeddersErrorPassesThrough) {
  LookFixture f;
  f.embedThrows = [] { throw VisualSearchError(VisualSearchError::Kind::notInstalled); };
  try {
    SourceLook::look("/footage/a.mov", 8, f.services(), {});
    ADD_FAILURE() << "no error";
  } catch (const VisualSearchError& e) {
    EXPECT_EQ(e.kind(), VisualSearchError::Kind::notInstalled);
  }
}

TEST(SourceLook, AFileInTheProjectIndexIsNotDecoded) {
  struct Case {
    const char* name;
    int stored;
    int frames;
    std::vector<int> taken;  // stored frame numbers
    double interval;
  };
  const Case cases[] = {
      {"100 stored, coarse", 100, 8, {0, 12, 24, 36, 48, 60, 72, 84, 96}, 6.0},
      {"40 stored, dense", 40, 48, {}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto index = std::make_shared<VisualFileIndex>();
    index->interval = 0.5f;
    index->duration = 50.25f;
    for (int i = 0; i < c.stored; ++i) {
      index->times.push_back(0.2f + 0.5f * float(i));
      std::vector<float> v(kLookDim, 0.0f);
      v[1] = float(i);
      index->vectors.insert(index->vectors.end(), v.begin(), v.end());
    }
    LookFixture f;
    f.stored = index;
    const SourceLook::Looked looked =
        SourceLook::look("/footage/a.mov", c.frames, f.services(), {});
    EXPECT_EQ(f.opens, 0);
    EXPECT_TRUE(f.batches.isEmpty());
    std::vector<int> taken = c.taken;
    if (taken.empty())
      for (int i = 0; i < c.stored; ++i) taken.push_back(i);
    ASSERT_EQ(looked.times.size(), taken.size());
    for (size_t k = 0; k < taken.size(); ++k) {
      EXPECT_EQ(looked.times[k], index->times[size_t(taken[k])]);
      EXPECT_EQ(looked.vectors[k * kLookDim + 1], float(taken[k]));
    }
    EXPECT_DOUBLE_EQ(looked.interval, c.interval);
    EXPECT_DOUBLE_EQ(looked.duration, 50.25);
  }
}

}  // namespace
