// The motion grammar notes: the matching key, the type notes of reference
// texts against the user's texts, the timing notes, and whole calls over a
// real store with the user's frame coming from a bake's element sidecar or
// from a canned vision reader over canned renders (real pixel measures).

#include "Agent/Executor/Tools/Reference/MotionGrammar.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"

#include "Engine/Project/ProjectStore.h"
#include "Engine/Recreation/MotionTrace.h"
#include "Engine/Recreation/PixelStudy.h"
#include "Engine/WebMotion/Elements.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/Cancel.h"
#include "Platform/QorError.h"
#include "QorPixels/Tiles.h"
#include "support/AgentTestSupport.h"

#include <qcoro/qcorosignal.h>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QJsonDocument>
#include <QPainter>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace motiongrammartest {

using MotionGrammar::Mine;
using ReferenceVision::Text;

Text refText(const QString& words, QorPixels::Box box = {0.2, 0.4, 0.6, 0.1},
             double sizeRel = 0.1) {
  Text t;
  t.text = words;
  t.box = box;
  t.sizeRel = sizeRel;
  t.weight = QStringLiteral("bold");
  t.style = QStringLiteral("sans");
  t.color = QStringLiteral("#1A1A1A");
  t.align = QStringLiteral("left");
  return t;
}

Mine mine(const QString& words, QorPixels::Box box = {0.2, 0.4, 0.6, 0.1}, double sizeRel = 0.1) {
  return Mine{words, box, sizeRel};
}

// A study whose settled frame (at reference time `settledAt`) holds
// `texts`, and with `curve` a reliable motion trace.
StudyTools::StoredStudy study(QList<Text> texts, double from = 10, double settledAt = 11,
                              QList<QList<double>> curve = {}) {
  StudyTools::StoredStudy s;
  s.id = QStringLiteral("study-abcdef");
  s.from = from;
  s.to = from + 2;
  if (!texts.isEmpty()) {
    ReferenceVision::FrameReading frame;
    frame.seconds = settledAt;
    frame.texts = texts;
    frame.background = {QStringLiteral("flat"), {QStringLiteral("#F4F1EA")}};
    ReferenceVision::Reading reading;
    reading.frames = {frame};
    s.vision = reading;
  }
  if (!curve.isEmpty()) {
    ReferenceMotionTrace::Trace trace;
    trace.countCurve = curve;
    trace.reliable = true;
    s.motion = trace;
  }
  return s;
}

// A clip of one web layer whose document no other test shares (so the
// process-wide element cache holds nothing of it yet).
MotionClip webClip(double duration = 2, double timelineStart = 0) {
  MotionLayer layer;
  layer.kind = MotionLayer::Kind::web;
  layer.name = QStringLiteral("Scaffold");
  layer.html = QStringLiteral("<html><body><h1 data-qor-text=\"Big sale\">Big sale</h1><!-- ") +
               QUuid::createUuid().toString() + QStringLiteral(" --></body></html>");
  MotionClip clip;
  clip.name = QStringLiteral("Recreation");
  clip.timelineStart = timelineStart;
  clip.spec.durationSeconds = duration;
  clip.spec.layers = {layer};
  return clip;
}

WebMotionBaker::Job jobOf(const MotionClip& clip) {
  const QList<WebMotionBaker::Job> jobs =
      WebMotionBaker::webJobs(clip.spec.layers, QSizeF(1920, 1080), clip.spec.durationSeconds);
  EXPECT_EQ(jobs.size(), 1);
  return jobs.value(0);
}

// The sidecar a bake of `clip` would leave: one text element "Big sale" of
// font size 100 whose box moves 10 px right each frame, and a plain mark.
QString writeSidecar(const MotionClip& clip) {
  const WebMotionBaker::Job job = jobOf(clip);
  WebMotionBaker::Elements e;
  e.elements = {
      {QStringLiteral("Big sale"), true, QStringLiteral("#1A1A1A"), QStringLiteral("transparent"),
       100},
      {QStringLiteral("plate"), false, QStringLiteral("#000000"), QStringLiteral("#FFFFFF"), 16}};
  for (int f = 0; f < job.durationInFrames(); ++f) {
    e.boxes.append({{f * 10.0, 540, 960, 108, 1}, {0, 0, 1920, 200, 1}});
    e.labels.append({QStringLiteral("Big sale"), QStringLiteral("plate")});
  }
  const QString path = WebMotionBaker::Elements::sidecar(job);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(e.toJson()).toJson());
  return path;
}

// White 640 × 360 with `dots` black discs spread along a row.
QImage dotsPicture(int dots, QSize size = {640, 360}) {
  QImage image(size, QImage::Format_RGBA8888);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  for (int i = 0; i < dots; ++i) p.drawEllipse(QPointF(40 + i * 60, size.height() / 2.0), 10, 10);
  return image;
}

// Canned services that note what they were asked.
struct Fakes {
  struct Render {
    double at = 0;
    double side = 0;
  };
  QList<Render> renders;
  int reads = 0;
  QList<double> readTimes;
  std::function<QImage(double at)> picture = [](double) { return dotsPicture(0); };
  std::function<ReferenceVision::Reading()> reading = [] { return ReferenceVision::Reading{}; };
  std::optional<QString> renderFailure;  // thrown by every render

  MotionGrammar::Services services() {
    MotionGrammar::Services s;
    s.render = [this](ProjectState, double at, double side) -> QCoro::Task<FrameCapture::Rendered> {
      renders.append({at, side});
      if (renderFailure) throw QorError::captureFailed(*renderFailure);
      co_return FrameCapture::Rendered{picture(at), at};
    };
    s.vision = [this](QList<ReferenceVision::Frame> frames,
                      CancelSignal*) -> QCoro::Task<ReferenceVision::Reading> {
      ++reads;
      for (const ReferenceVision::Frame& f : frames) readTimes.append(f.seconds);
      co_return reading();
    };
    return s;
  }
};

ReferenceVision::Reading readingWith(QList<Text> texts) {
  ReferenceVision::FrameReading frame;
  frame.texts = std::move(texts);
  ReferenceVision::Reading r;
  r.frames = {ReferenceVision::FrameReading{}, frame};  // the last frame is the one used
  return r;
}

// The notes of one call whose slots are `session`'s.
QStringList run(const StudyTools::StoredStudy& s, const MotionClip& clip, ProjectStore& store,
                MotionGrammar::Services services, std::shared_ptr<ReferenceSession> session) {
  return AgentTestSupport::await(
      MotionGrammar::notes(s, clip, store, std::move(services), nullptr, std::move(session)));
}

TEST(MotionGrammarKey, FirstTwoWordsFullyLowerCased) {
  const struct {
    QString text;
    QString key;
  } cases[] = {
      {QStringLiteral("Big  SALE\ntoday"), QStringLiteral("big sale")},
      {QStringLiteral("Hello"), QStringLiteral("hello")},
      {QStringLiteral("  \n "), QString()},
      {QString(), QString()},
      {QStringLiteral("\tOne\r\nTwo three"), QStringLiteral("one two")},
      // Letters outside the basic plane and letters whose lower case is
      // longer than they are.
      {QStringLiteral("\U00010400\U00010401 WORD"), QStringLiteral("\U00010428\U00010429 word")},
      {QStringLiteral("\u0130STANBUL"), QStringLiteral("i\u0307stanbul")},
  };
  for (const auto& c : cases) EXPECT_EQ(MotionGrammar::key(c.text), c.key) << c.text.toStdString();
}

TEST(MotionGrammarTypeNotes, MatchingAndTheNotesItMakes) {
  const QorPixels::Box at{0.2, 0.4, 0.6, 0.1};
  const struct {
    const char* name;
    QList<Text> reference;
    QList<Mine> mine;
    QStringList notes;
  } cases[] = {
      {"same first two words", {refText("Big Sale Today")}, {mine("big sale")}, {}},
      {"the reference begins with the user's key: judged, and still an extra",
       {refText("Hello world again")},
       {mine("Hello", at, 0.2)},
       {"type “Hello world again”: reference cap height 10.0% of frame, yours 20.0% — make it "
        "smaller",
        "type “Hello” is in your frame but not the reference's"}},
      {"a reference text without words matches the first of the user's",
       {refText(" ")},
       {mine("First", at, 0.05), mine("Second")},
       {"type “ ”: reference cap height 10.0% of frame, yours 5.0% — make it bigger"}},
      {"0.12 against 0.10 is within a quarter", {refText("Title")}, {mine("Title", at, 0.12)}, {}},
      {"0.13 against 0.10 is not",
       {refText("Title")},
       {mine("Title", at, 0.13)},
       {"type “Title”: reference cap height 10.0% of frame, yours 13.0% — make it smaller"}},
      {"left edges 0.05 apart are in place",
       {refText("Title", {0, 0.4, 0.5, 0.1})},
       {mine("Title", {0.05, 0.4, 0.5, 0.1})},
       {}},
      {"right by 0.06 and high by 0.10 (vertical centres)",
       {refText("Title", {0.2, 0.4, 0.5, 0.1})},
       {mine("Title", {0.26, 0.32, 0.5, 0.06})},
       {"type “Title”: sits 6% right and 10% high of where the reference has it"}},
      {"left and low",
       {refText("Title", {0.2, 0.4, 0.5, 0.1})},
       {mine("Title", {0.1, 0.4, 0.5, 0.3})},
       {"type “Title”: sits 10% left and 10% low of where the reference has it"}},
      {"size before place, missing in reference order, extras after",
       {refText("Grand opening"), refText("Limited offer"), refText("Shop now")},
       {mine("Grand opening", {0.2, 0.6, 0.6, 0.1}, 0.2), mine("Sign up")},
       {"type “Grand opening”: reference cap height 10.0% of frame, yours 20.0% — make it "
        "smaller",
        "type “Grand opening”: sits 0% left and 20% low of where the reference has it",
        "type “Limited offer” is missing from your frame",
        "type “Shop now” is missing from your frame",
        "type “Sign up” is in your frame but not the reference's"}},
      {"nothing read in the user's frame",
       {refText("One"), refText("Two")},
       {},
       {"type “One” is missing from your frame", "type “Two” is missing from your frame"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MotionGrammar::typeNotes(c.reference, c.mine), c.notes) << c.name;
}

TEST(MotionGrammarTypeNotes, TextsAreCutAtUserPerceivedCharacters) {
  // 31 accented letters, each a letter and a combining accent.
  QString accented;
  for (int i = 0; i < 31; ++i) accented += QStringLiteral("e\u0301");
  const QString thirty = accented.left(60);
  const QString twenty = accented.left(40);
  EXPECT_EQ(MotionGrammar::typeNotes({refText(accented)}, {mine("Other")}).value(0),
            QStringLiteral("type “") + thirty + QStringLiteral("” is missing from your frame"));
  EXPECT_EQ(
      MotionGrammar::typeNotes({refText(accented)}, {mine(accented, {0.2, 0.4, 0.6, 0.1}, 0.5)})
          .value(0),
      QStringLiteral("type “") + twenty +
          QStringLiteral("”: reference cap height 10.0% of frame, yours 50.0% — make it "
                         "smaller"));
  // A family emoji is one character of several code points.
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  QString emoji;
  for (int i = 0; i < 31; ++i) emoji += family;
  QString expected;
  for (int i = 0; i < 30; ++i) expected += family;
  EXPECT_EQ(MotionGrammar::typeNotes({}, {mine(emoji)}).value(0),
            QStringLiteral("type “") + expected +
                QStringLiteral("” is in your frame but not the reference's"));
}

TEST(MotionGrammarTiming, LateEarlyOrNothing) {
  const struct {
    double reference, yours;
    std::optional<QString> note;
  } cases[] = {
      {5, 2, std::nullopt},  // 2 is not below 0.4 × 5
      {5, 1,
       QStringLiteral("timing at 0.7s: the reference has 5 elements on screen, yours 1 — you are "
                      "arriving late")},
      {1, 5,
       QStringLiteral("timing at 0.7s: the reference has 1 elements on screen, yours 5 — you are "
                      "arriving early")},
      {2, 0, std::nullopt},  // too few on either side to judge
      {0, 2, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MotionGrammar::timingNote(0.7, c.reference, c.yours), c.note)
        << c.reference << " / " << c.yours;

  const QList<QList<double>> curve{{0, 1}, {0.5, 2}, {1.0, 3}};
  EXPECT_EQ(MotionGrammar::countNear(curve, 0.75), 2);  // a tie goes to the earlier row
  EXPECT_EQ(MotionGrammar::countNear(curve, 0.8), 3);
  EXPECT_EQ(MotionGrammar::countNear(curve, 40), 3);
  EXPECT_EQ(MotionGrammar::countNear({}, 1), 0);
}

TEST(MotionGrammarNotes, BoxesComeFromTheBakeSidecarAndItsCache) {
  const auto session = std::make_shared<ReferenceSession>();
  ProjectStore store;
  Fakes fakes;
  const MotionClip clip = webClip();
  const QString sidecar = writeSidecar(clip);
  // Settled 1 s into the shot: baked frame 30, whose box starts at 300 px.
  const StudyTools::StoredStudy s = study({refText("Big Sale Today", {0.25, 0.5, 0.5, 0.1}, 0.1)});

  const QStringList notes = run(s, clip, store, fakes.services(), session);
  EXPECT_EQ(fakes.reads, 0);
  EXPECT_TRUE(fakes.renders.isEmpty());
  // 300 ÷ 1920 against 0.25; centre 594 ÷ 1080 against 0.55; cap height
  // 100 × 0.7 ÷ 1080 against 0.1.
  EXPECT_EQ(notes,
            (QStringList{"type “Big Sale Today”: reference cap height 10.0% of frame, yours 6.5% — "
                         "make it bigger",
                         "type “Big Sale Today”: sits 9% left and 0% high of where the reference "
                         "has it"}));
  EXPECT_FALSE(session->grammarRead.has_value());
  ASSERT_TRUE(session->grammarReadForReport.has_value());
  const ReferenceVision::FrameReading& read = *session->grammarReadForReport;
  EXPECT_DOUBLE_EQ(read.seconds, 1.0);
  EXPECT_EQ(read.notes, MotionGrammar::kFromBakeBoxes);
  ASSERT_EQ(read.texts.size(), 1);  // the plain mark is no text
  const Text& t = read.texts[0];
  EXPECT_EQ(t.text, "Big sale");
  EXPECT_DOUBLE_EQ(t.box.x, 300.0 / 1920);
  EXPECT_DOUBLE_EQ(t.box.y, 0.5);
  EXPECT_DOUBLE_EQ(t.box.w, 0.5);
  EXPECT_DOUBLE_EQ(t.box.h, 0.1);
  EXPECT_DOUBLE_EQ(t.sizeRel, 70.0 / 1080);
  EXPECT_TRUE(t.pinned);
  EXPECT_EQ(t.lines, 1);
  EXPECT_TRUE(t.weight.isEmpty() && t.style.isEmpty() && t.color.isEmpty() && t.align.isEmpty());
  EXPECT_TRUE(read.shapes.isEmpty() && read.pictures.isEmpty());
  EXPECT_TRUE(read.background.kind.isEmpty() && read.background.colors.isEmpty());

  // The decoded sidecar stays cached under its bake key.
  ASSERT_TRUE(QFile::remove(sidecar));
  EXPECT_EQ(run(s, clip, store, fakes.services(), session), notes);
  EXPECT_EQ(fakes.reads, 0);
}

TEST(MotionGrammarNotes, WithoutBoxesTheUsersFrameIsRenderedAndRead) {
  const auto session = std::make_shared<ReferenceSession>();
  ProjectStore store;
  Fakes fakes;
  fakes.reading = [] { return readingWith({refText("Big sale"), refText("Extra line")}); };
  // Not baked: no sidecar beside the layer's movie.
  const MotionClip clip = webClip(2, 4);
  const QStringList notes = run(study({refText("Big Sale Today"), refText("Shop now")}), clip,
                                store, fakes.services(), session);
  EXPECT_EQ(notes, (QStringList{"type “Shop now” is missing from your frame",
                                "type “Extra line” is in your frame but not the reference's"}));
  ASSERT_EQ(fakes.renders.size(), 1);
  EXPECT_DOUBLE_EQ(fakes.renders[0].at, 5.0);  // the clip's start + 1 s into it
  EXPECT_EQ(fakes.renders[0].side, MotionGrammar::kReadSide);
  EXPECT_EQ(fakes.readTimes, QList<double>{5.0});
  ASSERT_TRUE(session->grammarReadForReport.has_value());
  EXPECT_EQ(session->grammarReadForReport->texts.size(), 2);

  // A frame read without any text: every reference text is missing, and
  // the reading (empty) is still reported.
  fakes.reading = [] { return readingWith({}); };
  EXPECT_EQ(run(study({refText("One")}), clip, store, fakes.services(), session),
            QStringList{"type “One” is missing from your frame"});
  ASSERT_TRUE(session->grammarReadForReport.has_value());
  EXPECT_TRUE(session->grammarReadForReport->texts.isEmpty());
}

TEST(MotionGrammarNotes, AFrameThatCouldNotBeReadIsOneNote) {
  const auto session = std::make_shared<ReferenceSession>();
  ProjectStore store;
  Fakes fakes;
  QList<Text> six;
  for (int i = 0; i < 6; ++i) six.append(refText(QStringLiteral("Line %1").arg(i)));
  // Timing still runs: a reference of 6 elements against an empty frame.
  const QList<QList<double>> curve{{0, 6}, {0.5, 6}, {1, 6}, {1.5, 6}};
  const StudyTools::StoredStudy s = study(six, 10, 11, curve);

  MotionGrammar::Services services = fakes.services();
  services.vision = [](QList<ReferenceVision::Frame>,
                       CancelSignal*) -> QCoro::Task<ReferenceVision::Reading> {
    throw ReferenceVision::Failure(QStringLiteral("no JSON object"));
    co_return ReferenceVision::Reading{};
  };
  const QStringList notes = run(s, webClip(), store, services, session);
  ASSERT_EQ(notes.size(), 5) << notes.join('\n').toStdString();
  EXPECT_EQ(notes[0], MotionGrammar::unreadNote(
                          ReferenceVision::Failure(QStringLiteral("no JSON object")).message()));
  EXPECT_TRUE(
      notes[0].startsWith("type: your frame could not be read (The vision reader returned "
                          "something unreadable: no JSON object)"))
      << notes[0].toStdString();
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(notes[i].startsWith("timing at ")) << i;
  EXPECT_FALSE(session->grammarReadForReport.has_value());

  // A reading without frames is no reading either.
  fakes.reading = [] { return ReferenceVision::Reading{}; };
  EXPECT_EQ(
      run(study(six), webClip(), store, fakes.services(), session),
      QStringList{MotionGrammar::unreadNote(QStringLiteral("the vision reader read no frame"))});
}

TEST(MotionGrammarNotes, TimingCountsTheElementsOfFourRenders) {
  const auto session = std::make_shared<ReferenceSession>();
  ProjectStore store;
  Fakes fakes;
  // At 0.3 s one dot of five; at 1.1 s five where the reference has one.
  fakes.picture = [](double at) {
    if (std::abs(at - 2.3) < 1e-9) return dotsPicture(1);
    if (std::abs(at - 3.1) < 1e-9) return dotsPicture(5);
    return dotsPicture(4);
  };
  const QList<QList<double>> curve{{0.3, 5}, {0.7, 4}, {1.1, 1}, {1.5, 4}};
  const QStringList notes =
      run(study({}, 10, 11, curve), webClip(2, 2), store, fakes.services(), session);
  EXPECT_EQ(notes,
            (QStringList{"timing at 0.3s: the reference has 5 elements on screen, yours 1 — you "
                         "are arriving late",
                         "timing at 1.1s: the reference has 1 elements on screen, yours 5 — you "
                         "are arriving early"}));
  ASSERT_EQ(fakes.renders.size(), 4);
  const double at[] = {2.3, 2.7, 3.1, 3.5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(fakes.renders[i].at, at[i], 1e-9);
    EXPECT_EQ(fakes.renders[i].side, MotionGrammar::kTimingSide);
  }
  EXPECT_EQ(fakes.reads, 0);  // no type to compare: nothing read
  EXPECT_FALSE(session->grammarReadForReport.has_value());

  // No usable trace: nothing rendered.
  StudyTools::StoredStudy unreliable = study({}, 10, 11, curve);
  unreliable.motion->reliable = false;
  for (const StudyTools::StoredStudy& s :
       {unreliable, study({}, 10, 11, {{0, 5}, {1, 5}, {2, 5}}), study({})}) {
    fakes.renders.clear();
    EXPECT_TRUE(run(s, webClip(), store, fakes.services(), session).isEmpty());
    EXPECT_TRUE(fakes.renders.isEmpty());
  }
}

// Paper with a bold title and a disc: the kind of frame whose dots and
// strokes outnumber its separate marks several times over.
QImage titleCard() {
  QImage image(640, 360, QImage::Format_RGBA8888);
  image.fill(QColor(0xF4, 0xF1, 0xEA));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font;
  font.setPixelSize(64);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x1A, 0x1A, 0x1A));
  p.drawText(QRectF(48, 120, 500, 90), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("RISE UP"));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xD0, 0x30, 0x28));
  p.drawEllipse(QPointF(540, 280), 40, 40);
  return image;
}

TEST(MotionGrammarNotes, AFrameLikeTheReferencesCountsAsTheReferenceDoes) {
  const auto session = std::make_shared<ReferenceSession>();
  ProjectStore store;
  // The reference: the card held for a second, traced for real.
  QList<ReferenceMotionTrace::Frame> frames;
  for (int i = 0; i < 15; ++i) frames.append({titleCard(), i / 15.0});
  StudyTools::StoredStudy s = study({});
  s.from = 0;
  s.motion = ReferenceMotionTrace::traceFrames(frames, 0, 1, 15);
  ASSERT_TRUE(s.motion->reliable);
  ASSERT_GT(s.motion->countCurve.size(), 3);
  const QorPixels::Tile measured =
      QorPixels::measure(*ReferenceShotStudy::rasterOf(titleCard()), 0);
  // The case that matters: the pixel measure's dots and strokes would read
  // the same picture as far more elements than the curve holds.
  ASSERT_GT(double(measured.nodeCount + measured.strokeCount), s.motion->countCurve[0][1] / 0.4);

  // The user's frame is the reference's own picture: on time everywhere.
  Fakes fakes;
  fakes.picture = [](double) { return titleCard(); };
  EXPECT_TRUE(run(s, webClip(1), store, fakes.services(), session).isEmpty());
  EXPECT_EQ(fakes.renders.size(), 4);
}

TEST(MotionGrammarNotes, AShortClipIsTimedAsTwoTenths) {
  const auto session = std::make_shared<ReferenceSession>();
  ProjectStore store;
  Fakes fakes;
  fakes.reading = [] { return readingWith({refText("Title")}); };
  const QList<QList<double>> curve{{0, 0}, {0.05, 0}, {0.1, 0}, {0.15, 0}};
  // Settled long after the clip ends: type is compared 0.05 s before its end.
  run(study({refText("Title")}, 10, 30, curve), webClip(0.1, 1), store, fakes.services(), session);
  ASSERT_EQ(fakes.renders.size(), 5);
  EXPECT_NEAR(fakes.renders[0].at, 1.15, 1e-9);
  const double timing[] = {1.03, 1.07, 1.11, 1.15};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(fakes.renders[i + 1].at, timing[i], 1e-9) << i;

  // Settled before the shot starts: 0.05 s into the clip.
  EXPECT_DOUBLE_EQ(MotionGrammar::comparisonTime(9, 10, 0.1), 0.05);
  EXPECT_DOUBLE_EQ(MotionGrammar::comparisonTime(11.25, 10, 4), 1.25);
}

TEST(MotionGrammarNotes, TheReportSlotIsHandedOverWhenARenderThrows) {
  const auto session = std::make_shared<ReferenceSession>();
  ProjectStore store;
  const QList<QList<double>> curve{{0, 5}, {0.5, 5}, {1, 5}, {1.5, 5}};

  // Read, then a timing render fails: the notes throw, and the report
  // holds what this call read.
  Fakes fakes;
  fakes.reading = [] { return readingWith({refText("Title")}); };
  int renders = 0;
  MotionGrammar::Services services = fakes.services();
  services.render = [&](ProjectState, double at, double) -> QCoro::Task<FrameCapture::Rendered> {
    if (++renders > 1) throw QorError::captureFailed(QStringLiteral("decoder gave up"));
    co_return FrameCapture::Rendered{dotsPicture(0), at};
  };
  try {
    run(study({refText("Title")}, 10, 11, curve), webClip(), store, services, session);
    ADD_FAILURE() << "the notes did not throw";
  } catch (const QorError& e) {
    EXPECT_EQ(e.reason, "decoder gave up");
  }
  ASSERT_TRUE(session->grammarReadForReport.has_value());
  EXPECT_EQ(session->grammarReadForReport->texts.value(0).text, "Title");
  EXPECT_FALSE(session->grammarRead.has_value());

  // The real renderer on a project without clips: "Timeline is empty"
  // before anything is read, so the report slot empties.
  try {
    run(study({refText("Title")}), webClip(), store, {}, session);
    ADD_FAILURE() << "the notes did not throw";
  } catch (const QorError& e) {
    EXPECT_EQ(e.reason, FrameCapture::Reason::timelineEmpty);
  }
  EXPECT_FALSE(session->grammarReadForReport.has_value());
  EXPECT_FALSE(session->grammarRead.has_value());
}

TEST(MotionGrammarNotes, EachCallReportsWhatItReadItself) {
  const auto session = std::make_shared<ReferenceSession>();
  ProjectStore store;
  // The first call reads its frame, then waits in its first timing render
  // until the gate opens; a second call runs start to finish meanwhile.
  QTimer gate;
  gate.setSingleShot(true);
  bool open = false;
  Fakes first;
  first.reading = [] { return readingWith({refText("First")}); };
  MotionGrammar::Services waiting = first.services();
  waiting.render = [&gate, &open](ProjectState, double at,
                                  double side) -> QCoro::Task<FrameCapture::Rendered> {
    if (side == MotionGrammar::kTimingSide && !open) co_await qCoro(&gate, &QTimer::timeout);
    co_return FrameCapture::Rendered{dotsPicture(0), at};
  };
  QCoro::Task<QStringList> running =
      MotionGrammar::notes(study({refText("First")}, 10, 11, {{0, 0}, {0.5, 0}, {1, 0}, {1.5, 0}}),
                           webClip(), store, waiting, nullptr, session);
  ASSERT_FALSE(running.isReady());

  Fakes second;
  second.reading = [] { return readingWith({refText("Second")}); };
  run(study({refText("Second")}), webClip(), store, second.services(), session);
  ASSERT_TRUE(session->grammarReadForReport.has_value());
  EXPECT_EQ(session->grammarReadForReport->texts.value(0).text, "Second");

  open = true;
  gate.start(0);
  EXPECT_TRUE(AgentTestSupport::await(std::move(running)).isEmpty());
  ASSERT_TRUE(session->grammarReadForReport.has_value());
  EXPECT_EQ(session->grammarReadForReport->texts.value(0).text, "First");
}

// The slots are the session's: what one project's comparison read is not
// what the next project's reports, nor the other way round.
TEST(MotionGrammarNotes, EachSessionKeepsItsOwnReading) {
  ProjectStore store;
  Fakes fakes;
  fakes.reading = [] { return readingWith({refText("Title")}); };
  const auto first = std::make_shared<ReferenceSession>();
  run(study({refText("Title")}), webClip(), store, fakes.services(), first);
  ASSERT_TRUE(first->grammarReadForReport.has_value());

  const auto next = std::make_shared<ReferenceSession>();
  EXPECT_FALSE(next->grammarReadForReport.has_value());
  // A call that reads nothing empties its own session's report only.
  run(study({}), webClip(), store, fakes.services(), next);
  EXPECT_FALSE(next->grammarReadForReport.has_value());
  ASSERT_TRUE(first->grammarReadForReport.has_value());
  EXPECT_EQ(first->grammarReadForReport->texts.value(0).text, "Title");
}

TEST(MotionGrammarNotes, AStoppedCallEndsAtItsNextResumption) {
  ProjectStore store;
  Fakes fakes;
  auto cancel = std::make_shared<CancelSignal>();
  fakes.reading = [&] {
    cancel->cancel();  // the user stops the run while the frame is read
    return readingWith({refText("Title")});
  };
  EXPECT_THROW(AgentTestSupport::await(MotionGrammar::notes(
                   study({refText("Title")}, 10, 11, {{0, 5}, {0.5, 5}, {1, 5}, {1.5, 5}}),
                   webClip(), store, fakes.services(), cancel)),
               CancelledError);
  EXPECT_EQ(fakes.renders.size(), 1);  // no timing render after the stop
}

}  // namespace motiongrammartest
