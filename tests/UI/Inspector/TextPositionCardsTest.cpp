// The focus, position and timing cards: the "soft" badge, the position
// sliders, and "Behind the person" with the person mattes it asks the
// subject-matte cache to bake for the footage under every target.

#include "TextInspectorFixture.h"

#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/TextPositionCards.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>

namespace {

using namespace InspectorTest;
using namespace TextInspectorTest;

VideoClip footage(const QString& file, double start, double length, qint64 track,
                  double sourceStart = 0, double speed = 1) {
  VideoClip v = video(start, length, track);
  v.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/") + file);
  v.sourceStart = sourceStart;
  v.sourceDuration = length;
  v.speed = speed;
  return v;
}

QStringList files(const QList<RecordingMasks::Call>& calls) {
  QStringList out;
  for (const auto& c : calls) out.append(c.url.fileName());
  return out;
}

TEST_F(TextFixture, BehindThePersonBakesTheFootageUnderTheText) {
  // The text: track 1, from 2 s to 5 s.
  MotionClip t = text(QStringLiteral("Title"), 1, 2, 3);
  ProjectState doc;
  doc.motions = {t};
  doc.clips = {
      footage("same-track.mov", 4, 4, 1, 10),        // 4–8 s: baked, source 10–14
      footage("below.mov", 4, 4, 0),                 // 4–8 s on track 0: baked
      footage("above.mov", 4, 4, 2),                 // track 2: not
      footage("ends-at-start.mov", 0, 2, 0),         // ends exactly at 2 s: not
      footage("starts-at-end.mov", 5, 3, 0),         // starts exactly at 5 s: not
      footage("twice-as-fast.mov", 0, 10, 0, 3, 2),  // 0–5 s at speed 2: all 10 s
  };
  open(doc, {t.id});
  QorToggleRow& toggle = *card<TextPositionCard>(QStringLiteral("position")).behindSwitch();
  EXPECT_FALSE(toggle.isOn());
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_EQ(clip(t.id).behindSubject, SubjectMaskMode::person());
  EXPECT_TRUE(toggle.isOn());
  EXPECT_EQ(undoSteps(), 1);
  ASSERT_EQ(files(masks.calls), QStringList({"same-track.mov", "below.mov", "twice-as-fast.mov"}));
  EXPECT_EQ(masks.calls.at(0).from, 10);
  EXPECT_EQ(masks.calls.at(0).to, 14);
  EXPECT_EQ(masks.calls.at(2).from, 3);
  EXPECT_EQ(masks.calls.at(2).to, 13);
  for (const auto& call : masks.calls) {
    EXPECT_EQ(call.mode, SubjectMaskMode::person());
    EXPECT_FALSE(call.subjectIndex);
    EXPECT_EQ(call.priority, SubjectMaskCache::Priority::utility);
    EXPECT_FALSE(call.hasProgress);
  }

  // Off: nothing baked, nothing deleted; undo restores the switch.
  masks.calls.clear();
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_FALSE(clip(t.id).behindSubject);
  EXPECT_TRUE(masks.calls.isEmpty());
  s.store.undo();
  EXPECT_EQ(clip(t.id).behindSubject, SubjectMaskMode::person());
  EXPECT_TRUE(toggle.isOn());
}

TEST_F(TextFixture, BehindThePersonSaysHowTheMattesUnderItStand) {
  // 1 s of black, and a copy (another file, other mattes).
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/behind-note");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString black = dir + QStringLiteral("/black.mp4");
  const QString other = dir + QStringLiteral("/other.mp4");
  if (!QFile::exists(black))
    ASSERT_TRUE(
        TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x36:r=30:d=1", "-c:v",
                                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", black}));
  if (!QFile::exists(other)) ASSERT_TRUE(QFile::copy(black, other));
  // The segmenter: held while `hold`; the whole frame when `person`, else nothing.
  std::atomic<bool> hold{true};
  std::atomic<bool> person{false};
  SubjectMaskCache cache(SubjectMaskCache::Options{
      s.root.filePath(QStringLiteral("mattes")),
      [&](const QImage& frame, const SubjectMaskMode&, std::optional<int>) {
        while (hold) QThread::msleep(2);
        if (!person) return QImage();
        QImage m(frame.size(), QImage::Format_Grayscale8);
        m.fill(255);
        return m;
      }});
  SubjectMaskCache::useSharedForTesting(&cache);

  MotionClip t = text(QStringLiteral("Title"), 1, 0, 1);
  ProjectState doc;
  doc.motions = {t};
  VideoClip v = video(0, 1, 0);
  v.sourceURL = QUrl::fromLocalFile(black);
  v.sourceDuration = 1;
  doc.clips = {v};
  open(doc, {t.id});
  TextPositionCard& position = card<TextPositionCard>(QStringLiteral("position"));
  const WrapLabel& note = *position.matteNote();
  EXPECT_TRUE(note.isHidden()) << "off: nothing to say";

  QTest::mouseClick(position.behindSwitch(), Qt::LeftButton);
  EXPECT_FALSE(note.isHidden());
  EXPECT_EQ(note.text(), QStringLiteral("finding the person\u2026 0%"));
  hold = false;
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    return note.text() == QStringLiteral("no person found");
  })) << note.text().toStdString();
  EXPECT_FALSE(note.isHidden());
  QTest::mouseClick(position.behindSwitch(), Qt::LeftButton);
  EXPECT_TRUE(note.isHidden());

  // Someone in the other file: nothing left to say once baked.
  ASSERT_TRUE(cache.waitForIdle(TestSupport::hangGuardMs()));
  person = true;
  s.store.mutate([&](ProjectState& d) { d.clips[0].sourceURL = QUrl::fromLocalFile(other); });
  QTest::mouseClick(position.behindSwitch(), Qt::LeftButton);
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    return cache.bakeStatus(QUrl::fromLocalFile(other), 0, 1, SubjectMaskMode::person()).done >= 1;
  }));
  EXPECT_TRUE(TestSupport::waitUntil([&] { return note.isHidden(); })) << note.text().toStdString();

  ASSERT_TRUE(cache.waitForIdle(TestSupport::hangGuardMs()));
  SubjectMaskCache::useSharedForTesting(&masks);
}

TEST_F(TextFixture, AShortTextCountsAsTwoTenthsOfASecond) {
  MotionClip t = text(QStringLiteral("Blink"), 0, 2, 0.1);  // 2 – 2.2 s
  ProjectState doc;
  doc.motions = {t};
  doc.clips = {footage("at-2.15.mov", 2.15, 1, 0), footage("at-2.2.mov", 2.2, 1, 0)};
  open(doc, {t.id});
  inspector->toggleBehindPerson();
  EXPECT_EQ(files(masks.calls), QStringList({"at-2.15.mov"}));
}

TEST_F(TextFixture, BehindThePersonSwitchesEveryTargetFromTheInspectedOne) {
  MotionClip a = text(QStringLiteral("A"), 0, 0, 4), b = text(QStringLiteral("B"), 0, 2, 4);
  a.behindSubject = SubjectMaskMode::tracked(QStringLiteral("the dog"));
  ProjectState doc;
  doc.motions = {a, b};
  doc.clips = {footage("under-both.mov", 0, 10, 0)};
  open(doc, {a.id, b.id});
  QorToggleRow& toggle = *card<TextPositionCard>(QStringLiteral("position")).behindSwitch();
  // A tracked subject reads on; tapping turns both off and bakes nothing.
  EXPECT_TRUE(toggle.isOn());
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_FALSE(clip(a.id).behindSubject);
  EXPECT_FALSE(clip(b.id).behindSubject);
  EXPECT_TRUE(masks.calls.isEmpty());
  // On: both person, the footage under both asked for once per target.
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_EQ(clip(a.id).behindSubject, SubjectMaskMode::person());
  EXPECT_EQ(clip(b.id).behindSubject, SubjectMaskMode::person());
  EXPECT_EQ(files(masks.calls), QStringList({"under-both.mov", "under-both.mov"}));
  EXPECT_EQ(undoSteps(), 2);
  s.store.undo();
  EXPECT_FALSE(clip(a.id).behindSubject);
  s.store.undo();
  EXPECT_EQ(clip(a.id).behindSubject, SubjectMaskMode::tracked(QStringLiteral("the dog")));
  EXPECT_FALSE(clip(b.id).behindSubject);

  // Nothing under the text: the document changes, nothing is baked.
  ProjectState bare;
  bare.motions = {b};
  open(bare, {b.id});
  masks.calls.clear();
  inspector->toggleBehindPerson();
  EXPECT_EQ(clip(b.id).behindSubject, SubjectMaskMode::person());
  EXPECT_TRUE(masks.calls.isEmpty());
}

TEST_F(TextFixture, SoftBadgeAboveHalfAPixelOfBlur) {
  const struct {
    double blur;
    bool soft;
  } cases[] = {{0, false}, {0.5, false}, {0.51, true}, {40, true}};
  MotionClip a = text();
  ProjectState doc;
  doc.motions = {a};
  open(doc, {a.id});
  TextFocusCard& focus = card<TextFocusCard>(QStringLiteral("focus"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blur);
    inspector->mutateTextLayers([&](MotionLayer& l) { l.blur = c.blur; });
    EXPECT_EQ(focus.title()->badge(),
              c.soft ? std::optional<QString>(QStringLiteral("soft")) : std::nullopt);
  }
}

TEST_F(TextFixture, PositionSlidersAndDurationRestoreTheirNeutrals) {
  MotionClip a = text(QStringLiteral("A"), 0, 0, 12), b = text(QStringLiteral("B"), 0, 0, 12);
  a.spec.layers[0].x = b.spec.layers[0].x = 0.1;
  a.spec.layers[0].y = b.spec.layers[0].y = 0.1;
  ProjectState doc;
  doc.motions = {a, b};
  open(doc, {a.id, b.id}, a.id);
  TextPositionCard& position = card<TextPositionCard>(QStringLiteral("position"));
  doubleClickLabel(*position.horizontalRow());
  doubleClickLabel(*position.verticalRow());
  for (const QUuid& id : {a.id, b.id}) {
    EXPECT_EQ(firstLayer(id).x, 0.5);
    EXPECT_EQ(firstLayer(id).y, 0.82);
  }
  EXPECT_EQ(position.verticalRow()->valueText(), QStringLiteral("0.82"));
  EXPECT_EQ(undoSteps(), 2);

  // Single page: the duration row is the inspected clip's alone.
  open(doc, {a.id});
  EXPECT_EQ(inspector->durationRow()->valueText(), QStringLiteral("12.0s"));
  doubleClickLabel(*inspector->durationRow());
  EXPECT_EQ(clip(a.id).spec.durationSeconds, 5);
  EXPECT_EQ(clip(b.id).spec.durationSeconds, 12);
  EXPECT_EQ(undoSteps(), 1);
}

}  // namespace
