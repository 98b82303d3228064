// The shot comparison: the notes of one pair (a table of tiles), the verdict
// lines over many pairs, the pairing, picture, left-out pairs, failures and
// cancellation over generated frames, the pair's JSON form, and the file
// path over a real reference and a real render.

#include "Engine/Color/FrameCapture.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Recreation/PixelJson.h"
#include "Engine/Recreation/StudyComparison.h"
#include "Platform/QorError.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QTemporaryDir>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <variant>

namespace {

using QorPixels::Box;
using QorPixels::Tile;
using ReferenceShotStudy::Comparison;
using ReferenceShotStudy::PairDelta;
using ReferenceShotStudy::ReferenceFrame;

// ---- differences -------------------------------------------------------------

// A tile with one inked box on grey paper: enough dots and ink to be
// compared, every other field neutral.
Tile tile(Box box = {0.2, 0.2, 0.5, 0.4}) {
  Tile t;
  t.background = "#808080";
  t.ink = "#202020";
  t.coverage = 0.05;
  t.contentBox = box;
  t.nodeCount = 3;
  return t;
}

Tile with(Tile t, const std::function<void(Tile&)>& change) {
  change(t);
  return t;
}

TEST(StudyComparison, DifferencesFollowTheTableOfNotes) {
  struct Case {
    const char* name;
    Tile reference;
    Tile mine;
    QStringList notes;
  };
  const Case cases[] = {
      {"the same tile", tile(), tile(), {}},
      {"widths 0.5 and 0.7",
       tile({0.1, 0.2, 0.5, 0.4}),
       tile({0.1, 0.2, 0.7, 0.4}),
       {"width: reference content spans 10%\u201360% of the frame, yours 10%\u201380%"}},
      {"widths 0.5 and 0.6", tile({0.1, 0.2, 0.5, 0.4}), tile({0.1, 0.2, 0.6, 0.4}), {}},
      {"tops 0.1 and 0.3, the rest equal",
       tile({0.2, 0.1, 0.5, 0.4}),
       tile({0.2, 0.3, 0.5, 0.4}),
       {"height: reference content spans y 10%\u201350%, yours 30%\u201370%"}},
      {"heights 0.2 and 0.4",
       tile({0.2, 0.1, 0.5, 0.2}),
       tile({0.2, 0.1, 0.5, 0.4}),
       {"height: reference content spans y 10%\u201330%, yours 10%\u201350%"}},
      {"lefts 0.1 and 0.3 only", tile({0.1, 0.2, 0.5, 0.4}), tile({0.3, 0.2, 0.5, 0.4}), {}},
      {"coverage 0.02 against 0.05",
       with(tile(), [](Tile& t) { t.coverage = 0.02; }),
       tile(),
       {"weight: yours puts 2.5x as much ink on the frame \u2014 thinner strokes or fewer "
        "elements"}},
      {"coverage 0.05 against 0.02",
       tile(),
       with(tile(), [](Tile& t) { t.coverage = 0.02; }),
       {"weight: reference has 2.5x as much ink \u2014 heavier strokes, larger or more "
        "elements"}},
      {"reference coverage 0.001 against 0.05",
       with(tile(), [](Tile& t) { t.coverage = 0.001; }),
       tile(),
       {}},
      {"coverage 0.05 against 0.001",
       tile(),
       with(tile(), [](Tile& t) { t.coverage = 0.001; }),
       {}},
      {"dots 3 and 3", tile(), tile(), {}},
      {"dots 2 against 4",
       with(tile(), [](Tile& t) { t.nodeCount = 2; }),
       with(tile(), [](Tile& t) { t.nodeCount = 4; }),
       {"count: 4 dots vs the reference's 2 \u2014 too many"}},
      {"dots 10 against 5",
       with(tile(), [](Tile& t) { t.nodeCount = 10; }),
       with(tile(), [](Tile& t) { t.nodeCount = 5; }),
       {"count: 5 dots vs the reference's 10 \u2014 too few"}},
      {"dots 0 against 4",
       with(tile(), [](Tile& t) { t.nodeCount = 0; }),
       with(tile(), [](Tile& t) { t.nodeCount = 4; }),
       {"count: 4 dots vs the reference's 0 \u2014 too many"}},
      {"dots 10 against 8 (within the band)",
       with(tile(), [](Tile& t) { t.nodeCount = 10; }),
       with(tile(), [](Tile& t) { t.nodeCount = 8; }),
       {}},
      {"backgrounds 32 apart in each channel (55.4)",
       tile(),
       with(tile(), [](Tile& t) { t.background = "#A0A0A0"; }),
       {"background: reference #808080, yours #A0A0A0"}},
      {"backgrounds 21 apart in each channel (36.4)",
       tile(),
       with(tile(), [](Tile& t) { t.background = "#959595"; }),
       {}},
      {"inks 55.4 apart", tile(), with(tile(), [](Tile& t) { t.ink = "#404040"; }), {}},
      {"inks 36.4 apart", tile(), with(tile(), [](Tile& t) { t.ink = "#353535"; }), {}},
      {"inks 69.3 apart",
       tile(),
       with(tile(), [](Tile& t) { t.ink = "#484848"; }),
       {"ink: reference #202020, yours #484848"}},
      {"a background that does not parse",
       tile(),
       with(tile(),
            [](Tile& t) {
              t.background = "white";
              t.ink = "#FFFFFF";
            }),
       {"ink: reference #202020, yours #FFFFFF"}},
      {"everything at once, in table order",
       with(tile({0.1, 0.1, 0.3, 0.2}),
            [](Tile& t) {
              t.coverage = 0.2;
              t.nodeCount = 20;
            }),
       with(tile({0.1, 0.4, 0.6, 0.2}),
            [](Tile& t) {
              t.coverage = 0.1;
              t.nodeCount = 6;
              t.background = "#000000";
              t.ink = "#FFFFFF";
            }),
       {"width: reference content spans 10%\u201340% of the frame, yours 10%\u201370%",
        "height: reference content spans y 10%\u201330%, yours 40%\u201360%",
        "weight: reference has 2.0x as much ink \u2014 heavier strokes, larger or more elements",
        "count: 6 dots vs the reference's 20 \u2014 too few",
        "background: reference #808080, yours #000000", "ink: reference #202020, yours #FFFFFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReferenceShotStudy::differences(c.reference, c.mine), c.notes);
  }
}

// ---- verdict -------------------------------------------------------------------

PairDelta pairWith(double iou, QStringList notes) {
  PairDelta p;
  p.contentIoU = iou;
  p.notes = std::move(notes);
  return p;
}

TEST(StudyComparison, VerdictNamesTheKindsThatRecur) {
  const QString width =
      "width: reference content spans 10%\u201360% of the frame, yours 10%\u201380%";
  const QString ink = "ink: reference #202020, yours #FFFFFF";
  const QString count = "count: 4 dots vs the reference's 2 \u2014 too many";
  struct Case {
    const char* name;
    QList<PairDelta> pairs;
    QStringList verdict;
  };
  const QString overlap100 =
      "content placement overlaps 100% on average (over 70% reads as the same framing)";
  QList<PairDelta> eightWithFour, eightWithThree;
  for (int i = 0; i < 8; ++i) {
    eightWithFour << pairWith(1, i < 4 ? QStringList{ink, count} : QStringList{});
    eightWithThree << pairWith(1, i < 3 ? QStringList{width} : QStringList{});
  }
  const Case cases[] = {
      {"one pair never recurs",
       {pairWith(0.5, {width, ink})},
       {"content placement overlaps 50% on average (over 70% reads as the same framing)"}},
      {"two pairs that both carry a width note",
       {pairWith(0.8, {width}), pairWith(0.6, {width, ink})},
       {"content placement overlaps 70% on average (over 70% reads as the same framing)",
        "recurring: width"}},
      {"eight pairs, two kinds in four of them, listed in order",
       eightWithFour,
       {overlap100, "recurring: count, ink"}},
      {"eight pairs, a kind in three", eightWithThree, {overlap100}},
      {"nothing inked",
       {pairWith(0, {}), pairWith(0, {})},
       {"content placement overlaps 0% on average (over 70% reads as the same framing)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReferenceShotStudy::verdictOf(c.pairs), c.verdict);
  }
}

// ---- the comparison over generated frames ------------------------------------

// Grey paper with a dark box at `box` (frame fractions); no box when empty.
QImage framed(Box box, int w = 640, int h = 360) {
  QImage image(w, h, QImage::Format_RGBA8888);
  image.fill(QColor(128, 128, 128));
  if (box.w > 0) {
    QPainter p(&image);
    p.fillRect(QRectF(box.x * w, box.y * h, box.w * w, box.h * h), QColor(20, 20, 20));
  }
  return image;
}

// A reader and a renderer over fixed pictures that record the order of
// their calls ("r<t>" and "m<t>").
struct Frames {
  QImage reference = framed({0.25, 0.25, 0.5, 0.5});
  QImage mine = framed({0.25, 0.25, 0.5, 0.5});
  QList<double> undecodable;  // reference times that fail
  QStringList calls;
  std::function<void()> onRender;  // runs inside every render

  ReferenceShotStudy::ReferenceReader reader() {
    return [this](double t) -> std::variant<ReferenceFrame, QString> {
      calls << QString::asprintf("r%g", t);
      if (undecodable.contains(t)) return QStringLiteral("No frame at that time.");
      return ReferenceFrame{reference, t + 0.004};
    };
  }
  ReferenceShotStudy::TimelineRenderer renderer() {
    return [this](double t) {
      calls << QString::asprintf("m%g", t);
      if (onRender) onRender();
      return FrameCapture::Rendered{mine, t};
    };
  }
  Comparison run(const QList<double>& referenceTimes, const QList<double>& timelineTimes,
                 const CancelFlag& cancel = {}) {
    return ReferenceShotStudy::compareWith(reader(), referenceTimes, renderer(), timelineTimes,
                                           cancel);
  }
};

QString failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const QorError& e) {
    return e.errorDescription();
  }
  return {};
}

QImage sheetOf(const Comparison& c) {
  return QImage::fromData(QByteArray::fromBase64(c.sheetJPEGBase64.toLatin1()), "JPEG");
}

TEST(StudyComparison, PairsTheShorterListInOrderReferenceBeforeRender) {
  Frames f;
  const Comparison c = f.run({10, 11, 12, 13, 14}, {1, 2, 3});
  ASSERT_EQ(c.pairs.size(), 3);
  EXPECT_EQ(f.calls, (QStringList{"r10", "m1", "r11", "m2", "r12", "m3"}));
  // The reference time shown, rounded to 2 decimals; the render's as given.
  EXPECT_DOUBLE_EQ(c.pairs[1].referenceSeconds, 11.0);
  EXPECT_DOUBLE_EQ(c.pairs[1].reference.seconds, 11.0);
  EXPECT_DOUBLE_EQ(c.pairs[2].mineSeconds, 3.0);
  EXPECT_TRUE(c.leftOut.isEmpty());

  // Two 480-px columns, one row per pair, each cell as the first reference
  // frame's aspect asks plus its label band.
  const QImage sheet = sheetOf(c);
  EXPECT_EQ(sheet.width(), 960);
  EXPECT_EQ(sheet.height(), 3 * (270 + 18));
  // Reference left, yours right: both dark in the middle of their cells.
  EXPECT_LT(qGray(sheet.pixel(240, 135)), 60);
  EXPECT_LT(qGray(sheet.pixel(720, 135)), 60);
}

TEST(StudyComparison, SameInkedContentAgreesAndNothingInkedOverlapsNothing) {
  {
    Frames f;
    const Comparison c = f.run({0, 1}, {0, 1});
    for (const PairDelta& p : c.pairs) {
      EXPECT_DOUBLE_EQ(p.contentIoU, 1.0);
      EXPECT_TRUE(p.notes.isEmpty()) << p.notes.join(" | ").toStdString();
      EXPECT_EQ(p.reference, p.mine);
    }
    EXPECT_EQ(c.verdict, QStringList{"content placement overlaps 100% on average (over 70% "
                                     "reads as the same framing)"});
  }
  {
    Frames f;
    f.reference = framed({});
    f.mine = framed({});
    const Comparison c = f.run({0, 1}, {0, 1});
    for (const PairDelta& p : c.pairs) {
      EXPECT_EQ(p.reference.contentBox, Box{});
      EXPECT_EQ(p.mine.contentBox, Box{});
      EXPECT_DOUBLE_EQ(p.contentIoU, 0.0);
    }
    ASSERT_FALSE(c.verdict.isEmpty());
    EXPECT_TRUE(c.verdict.first().startsWith("content placement overlaps 0% on average"));
  }
  {
    // A box twice as wide, moved down: both notes on every pair, and they
    // recur.
    Frames f;
    f.mine = framed({0.1, 0.5, 0.8, 0.4});
    const Comparison c = f.run({0, 1}, {0, 1});
    ASSERT_EQ(c.pairs.size(), 2);
    EXPECT_LT(c.pairs[0].contentIoU, 0.5);
    EXPECT_EQ(c.verdict.value(1), "recurring: height, width");
  }
}

TEST(StudyComparison, AnUndecodableReferenceFrameLeavesOnlyItsPairOut) {
  Frames f;
  f.undecodable = {11};
  const Comparison c = f.run({10, 11, 12}, {1, 2, 3});
  ASSERT_EQ(c.pairs.size(), 2);
  EXPECT_DOUBLE_EQ(c.pairs[0].mineSeconds, 1);
  EXPECT_DOUBLE_EQ(c.pairs[1].mineSeconds, 3);
  // Its render is not asked for.
  EXPECT_EQ(f.calls, (QStringList{"r10", "m1", "r11", "r12", "m3"}));
  const QString line =
      "left out: the reference frame at 11.00s did not decode (No frame at that time.) \u2014 "
      "yours at 2.00s was not compared";
  EXPECT_EQ(c.leftOut, QStringList{line});
  EXPECT_EQ(c.verdict.last(), line);
  EXPECT_EQ(sheetOf(c).height(), 2 * (270 + 18));

  // A picture too small to measure counts as undecodable.
  Frames tiny;
  tiny.reference = QImage(4, 4, QImage::Format_RGBA8888);
  tiny.reference.fill(Qt::white);
  EXPECT_EQ(failureOf([&] {
              tiny.run({0, 1}, {0, 1});
            }),
            "Capture failed: No frames could be decoded");

  // With every frame gone the comparison fails.
  f.undecodable = {10, 11, 12};
  EXPECT_EQ(failureOf([&] {
              f.run({10, 11, 12}, {1, 2, 3});
            }),
            "Capture failed: No frames could be decoded");
}

TEST(StudyComparison, FailsWithoutPairsAndWithTheRenderersError) {
  Frames f;
  EXPECT_EQ(failureOf([&] { f.run({}, {1, 2}); }), "Capture failed: No frames");
  EXPECT_EQ(failureOf([&] { f.run({1, 2}, {}); }), "Capture failed: No frames");
  EXPECT_TRUE(f.calls.isEmpty());

  Frames broken;
  broken.onRender = [] { throw QorError::captureFailed("Timeline is empty"); };
  EXPECT_EQ(failureOf([&] { broken.run({0, 1}, {0, 1}); }), "Capture failed: Timeline is empty");
  EXPECT_EQ(broken.calls, (QStringList{"r0", "m0"}));
}

TEST(StudyComparison, RendersStopAtTheCallsCancel) {
  Frames f;
  CancelFlag cancel;
  f.onRender = [&] {
    if (f.calls.size() == 4) cancel.cancel();  // during the second render
  };
  EXPECT_THROW(f.run({0, 1, 2, 3}, {0, 1, 2, 3}, cancel), CancelledError);
  EXPECT_EQ(f.calls, (QStringList{"r0", "m0", "r1", "m1"}));

  Frames before;
  CancelFlag raised;
  raised.cancel();
  EXPECT_THROW(before.run({0}, {0}, raised), CancelledError);
  EXPECT_TRUE(before.calls.isEmpty());
}

// ---- the pair's JSON form ------------------------------------------------------

TEST(StudyComparison, PairJsonHoldsExactlySixKeysAndNeedsThemAll) {
  PairDelta p;
  p.referenceSeconds = 13.05;
  p.mineSeconds = 5.033;
  p.reference = tile();
  p.reference.density = std::vector<int64_t>(32, 1);
  p.mine = tile({0.1, 0.1, 0.2, 0.2});
  p.contentIoU = 0.42;
  p.notes = {"width: x", "ink: y"};
  const QJsonObject json = p.toJson();
  EXPECT_EQ(json.keys(), (QStringList{"contentIoU", "mine", "mineSeconds", "notes", "reference",
                                      "referenceSeconds"}));
  EXPECT_EQ(json.value("reference").toObject(), PixelJson::toJson(p.reference));
  EXPECT_EQ(PairDelta::fromJson(JsonReader(json)), p);

  for (const QString& key : json.keys()) {
    SCOPED_TRACE(key.toStdString());
    QJsonObject missing = json;
    missing.remove(key);
    EXPECT_THROW(PairDelta::fromJson(JsonReader(missing)), JsonDecodeError);
  }
  QJsonObject badNote = json;
  badNote.insert("notes", QJsonArray{"fine", 3});
  try {
    PairDelta::fromJson(JsonReader(badNote));
    ADD_FAILURE() << "a note that is no text was read";
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.path, "notes[1]");
  }
}

// ---- a real reference file and a real render ---------------------------------

// A project whose only clip is a 2 s motion clip at `start`: a black
// rectangle 40 % × 20 % of the canvas, centred on white.
ProjectState motionProject(double start) {
  const QJsonObject spec{{"durationSeconds", 2},
                         {"background", "#FFFFFF"},
                         {"layers", QJsonArray{QJsonObject{{"kind", "rect"},
                                                           {"x", 0.5},
                                                           {"y", 0.5},
                                                           {"widthRel", 0.4},
                                                           {"heightRel", 0.2},
                                                           {"colorHex", "#000000"}}}}};
  MotionClip clip = MotionClip::fromJson(JsonReader(QJsonObject{{"name", "Box"}, {"spec", spec}}));
  clip.timelineStart = start;
  ProjectState state;
  state.motions.append(clip);
  return state;
}

Comparison onComparisonWorker(const std::function<Comparison()>& work) {
  QFuture<Comparison> running = QtConcurrent::run(work);
  running.waitForFinished();
  return running.result();
}

TEST(StudyComparison, AReferenceFileAgainstARenderedMotionClip) {
  const QString reference = MediaFiles::boxedClip();
  ASSERT_FALSE(reference.isEmpty());
  const ProjectState state = motionProject(1);
  QString failure;
  const Comparison c = onComparisonWorker([&] {
    try {
      return ReferenceShotStudy::compareNow(reference, {0.25, 1.05, 1.75}, state,
                                            {1.25, 2.05, 2.75}, {});
    } catch (const QorError& e) {
      failure = e.errorDescription();
      return Comparison{};
    }
  });
  ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
  ASSERT_EQ(c.pairs.size(), 3);
  for (const PairDelta& p : c.pairs) {
    SCOPED_TRACE(p.mineSeconds);
    EXPECT_GE(p.contentIoU, 0.9);
    EXPECT_TRUE(p.notes.isEmpty()) << p.notes.join(" | ").toStdString();
  }
  // At 10 fps the frame on screen at 1.05 s is the one of 1.0 s.
  EXPECT_DOUBLE_EQ(c.pairs[1].referenceSeconds, 1.0);
  EXPECT_DOUBLE_EQ(c.pairs[0].mineSeconds, 1.25);
  EXPECT_EQ(sheetOf(c).width(), 960);
}

TEST(StudyComparison, FileFailuresNameTheirCause) {
  const QString reference = MediaFiles::boxedClip();
  ASSERT_FALSE(reference.isEmpty());
  const auto failing = [](const QString& path, const ProjectState& state) {
    QString failure;
    onComparisonWorker([&] {
      try {
        ReferenceShotStudy::compareNow(path, {0.5}, state, {0.5}, {});
      } catch (const QorError& e) {
        failure = e.errorDescription();
      }
      return Comparison{};
    });
    return failure;
  };
  EXPECT_EQ(failing(reference, ProjectState{}), "Capture failed: Timeline is empty");
  const QString missing = QDir::temp().filePath("qor-no-such-reference.mp4");
  const QString why = failing(missing, motionProject(0));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_FALSE(why.startsWith("Capture failed: No frames")) << why.toStdString();
}

// The description of the error a task ends with; empty when it succeeds.
// (Awaited here: a task that throws never ends QCoro::waitFor's loop.)
QCoro::Task<QString> failureOfTask(QCoro::Task<Comparison> task) {
  try {
    co_await std::move(task);
  } catch (const QorError& e) {
    co_return e.errorDescription();
  }
  co_return QString();
}

TEST(StudyComparison, TheTaskRunsOnThePoolAndRethrowsItsError) {
  const QString reference = MediaFiles::boxedClip();
  ASSERT_FALSE(reference.isEmpty());
  const Comparison c = QCoro::waitFor(
      ReferenceShotStudy::compare(reference, {0.5, 1.5}, motionProject(0), {0.5, 1.5}, {}));
  EXPECT_EQ(c.pairs.size(), 2);
  EXPECT_FALSE(c.sheetJPEGBase64.isEmpty());
  const QString failure = QCoro::waitFor(
      failureOfTask(ReferenceShotStudy::compare(reference, {0.5}, ProjectState{}, {0.5}, {})));
  EXPECT_EQ(failure, "Capture failed: Timeline is empty");
}

// Sets `*done` once `task` ends, however it ends.
QCoro::Task<void> finishing(QCoro::Task<Comparison> task, Comparison* out, bool* done) {
  try {
    *out = co_await std::move(task);
  } catch (...) {
  }
  *done = true;
}

// Qt's global pool held to one thread while it lives.
struct OneGlobalThread {
  int before = QThreadPool::globalInstance()->maxThreadCount();
  OneGlobalThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
  ~OneGlobalThread() { QThreadPool::globalInstance()->setMaxThreadCount(before); }
};

// A 1080p video under the motion clip: the compositor scales it with Qt's
// help on the global pool. Empty when the clip could not be made.
std::optional<ProjectState> overFullHdVideo() {
  static QTemporaryDir dir;
  const QString paper = dir.filePath("paper-1080p.mp4");
  if (!QFileInfo::exists(paper) &&
      !TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=white:s=1920x1080:r=10:d=2", "-c:v",
                               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", paper}))
    return std::nullopt;
  ProjectState state = motionProject(0);
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(paper);
  asset.duration = 2;
  state.library.append(asset);
  VideoClip under;
  under.sourceURL = asset.url;
  under.sourceDuration = 2;
  state.clips.append(under);
  state.motions[0].track = 1;
  return state;
}

TEST(StudyComparison, TheTaskLeavesQtsGlobalPoolToThePaintingItWaitsFor) {
  // A comparison waiting on the global pool's only thread would never see
  // its frame.
  const QString reference = MediaFiles::boxedClip();
  ASSERT_FALSE(reference.isEmpty());
  const std::optional<ProjectState> state = overFullHdVideo();
  ASSERT_TRUE(state);
  const OneGlobalThread one;
  Comparison c;
  bool done = false;
  QCoro::Task<void> waiting = finishing(
      ReferenceShotStudy::compare(reference, {0.5, 1.5}, *state, {0.5, 1.5}, {}), &c, &done);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return done; }, 120000));
  EXPECT_EQ(c.pairs.size(), 2);
}

TEST(StudyComparison, ATimelineCaptureLeavesQtsGlobalPoolToThePaintingItWaitsFor) {
  // The same for the captures the grammar notes and the frame tools await.
  const std::optional<ProjectState> state = overFullHdVideo();
  ASSERT_TRUE(state);
  const OneGlobalThread one;
  std::optional<QSize> size;
  bool done = false;
  auto run = [&]() -> QCoro::Task<> {
    try {
      const FrameCapture::Rendered shown = co_await FrameCapture::renderedFrame(*state, 1, 1280);
      size = shown.image.size();
    } catch (...) {
    }
    done = true;
  };
  run();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return done; }, 120000));
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, QSize(1280, 720));
}

}  // namespace
