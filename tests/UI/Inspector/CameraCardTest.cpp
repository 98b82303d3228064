// The colour page's camera card and its siblings rows, driven through the
// video-clip inspector with a fake detector: the log-input dropdown, the
// conversion offer, stale detections, and copying the input or the look to
// the other clips of the same camera in one undo step.

#include "UI/Inspector/CameraCard.h"

#include "VideoCardFakes.h"

#include "Engine/Effects/CameraLogCurves.h"
#include "support/TestSupport.h"
#include "UI/Inspector/CameraSiblingsRow.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorDropdown.h"
#include "UI/Inspector/VideoClipInspector.h"

#include <QLabel>

namespace {

using namespace InspectorTest;
using Page = VideoClipInspector::Page;
using What = CameraSiblingsRow::What;

const QString kA = QStringLiteral("/shoot/A001.MP4");
const QString kB = QStringLiteral("/shoot/B001.MP4");
const QString kC = QStringLiteral("/shoot/C001.MP4");
const QString kOther = QStringLiteral("/phone/IMG_1.MOV");

struct CameraCardTest : ::testing::Test {
  Services s;
  CardFakes f;
  Page page = Page::color;
  std::unique_ptr<VideoClipInspector> inspector;

  CameraCardTest() {
    const CameraInfo fx3 = camera(QStringLiteral("sony-fx3"), QStringLiteral("Sony FX3"),
                                  CameraLog::slog3, QStringLiteral("Tagged Sony ILME-FX3."));
    for (const QString& p : {kA, kB, kC}) f.cameras.insert(p, fx3);
    f.cameras.insert(kOther, camera(QStringLiteral("phone"), QStringLiteral("iPhone")));
  }

  void open(const ProjectState& doc, int clip = 0) {
    s.store.load(doc);
    inspector = std::make_unique<VideoClipInspector>(
        InspectorEnvironment(s.store, s.ui, s.engine, f.services()), s.store.state().clips.at(clip),
        VideoClipInspector::PageBinding{[this] { return page; }, [this](Page p) { page = p; }});
    inspector->resize(264, 900);
    inspector->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
  }
  // What the inspector column does after every published change.
  void refresh(int clip = 0) { inspector->showClip(s.store.state().clips.at(clip)); }
  CameraCard& card() { return *inspector->cameraCard(); }
  bool offered() { return card().offer()->isVisibleTo(inspector.get()); }
  void waitDetected() {
    ASSERT_TRUE(TestSupport::waitUntil([&] { return card().info().has_value(); }, 5000));
  }
  void choose(QorDropdown& menu, int row) {
    QTest::mouseClick(&menu, Qt::LeftButton);
    ASSERT_TRUE(menu.isPresented());
    QTest::mouseClick(menu.rows().at(row), Qt::LeftButton);
  }
};

TEST_F(CameraCardTest, DropdownOfferAndEvidence) {
  ProjectState doc;
  doc.clips.append(clipOf(kA, 0, 4));
  open(doc);
  waitDetected();
  QorDropdown& menu = *card().dropdown();
  EXPECT_EQ(menu.shownText(), QStringLiteral("As shot (Rec.709)"));
  EXPECT_EQ(menu.options(),
            (QStringList{"V-Log", "S-Log3", "C-Log3", "LogC3", "LogC4", "N-Log", "D-Log"}));
  QTest::mouseClick(&menu, Qt::LeftButton);
  EXPECT_EQ(menu.rows().size(), 8);  // the placeholder and the seven curves
  QTest::mouseClick(&menu, Qt::LeftButton);
  EXPECT_EQ(card().title()->badge(), std::optional<QString>(QStringLiteral("Sony FX3")));
  ASSERT_TRUE(offered());
  EXPECT_EQ(card().offer()->text(), QStringLiteral("Reads as S-Log3 \u2014 convert"));
  EXPECT_TRUE(card().evidence()->isVisibleTo(inspector.get()));
  EXPECT_EQ(card().evidence()->text(), QStringLiteral("Tagged Sony ILME-FX3."));

  // The offer converts in one step; a neutral clip gains a grade effect.
  ASSERT_TRUE(s.store.state().clips.at(0).effects.isEmpty());
  QTest::mouseClick(card().offer(), Qt::LeftButton);
  const VideoClip& converted = s.store.state().clips.at(0);
  EXPECT_EQ(converted.primaryGrade().input, CameraLog::slog3);
  EXPECT_TRUE(converted.primaryGradeID().has_value());
  EXPECT_EQ(s.store.undoStack().size(), 1);
  refresh();
  EXPECT_FALSE(offered());
  EXPECT_EQ(menu.shownText(), QStringLiteral("S-Log3"));

  // One undo restores the unconverted grade and the offer.
  s.store.undo();
  refresh();
  EXPECT_EQ(s.store.state().clips.at(0).primaryGrade().input, std::nullopt);
  EXPECT_TRUE(offered());

  // A hand-set input is never offered a conversion; "As shot" clears it.
  choose(menu, 3);  // C-Log3
  EXPECT_EQ(s.store.state().clips.at(0).primaryGrade().input, CameraLog::clog3);
  refresh();
  EXPECT_FALSE(offered());
  EXPECT_EQ(menu.shownText(), QStringLiteral("C-Log3"));
  choose(menu, 0);
  refresh();
  EXPECT_EQ(s.store.state().clips.at(0).primaryGrade().input, std::nullopt);
  EXPECT_TRUE(offered());
  EXPECT_EQ(s.store.undoStack().size(), 2);
}

TEST_F(CameraCardTest, WhatTheCardShowsForEachAnswer) {
  const struct {
    const char* name;
    CameraInfo info;
    std::optional<CameraLog> input;
    bool offer, evidence;
  } cases[] = {
      {"log suggested, no input",
       camera("k", "Canon R5", CameraLog::clog3, "Named MVI_."),
       {},
       true,
       true},
      {"input already set", camera("k", "Canon R5", CameraLog::clog3, "x"), CameraLog::vlog, false,
       true},
      {"no log suggested", camera("k", "Canon R5", std::nullopt, "x"), {}, false, true},
      {"no evidence", camera("k", "Canon R5", CameraLog::clog3, ""), {}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.cameras.insert(kA, c.info);
    f.cache.clear();
    ProjectState doc;
    VideoClip v = clipOf(kA, 0, 4);
    GradeSettings g;
    g.input = c.input;
    v.setPrimaryGrade(g);
    doc.clips.append(v);
    open(doc);
    waitDetected();
    EXPECT_EQ(offered(), c.offer);
    EXPECT_EQ(card().evidence()->isVisibleTo(inspector.get()), c.evidence);
    EXPECT_EQ(
        card().dropdown()->selection(),
        c.input ? std::optional<QString>(CameraLogCurves::displayName(*c.input)) : std::nullopt);
  }
}

TEST_F(CameraCardTest, AStaleDetectionNeverReachesTheNextClip) {
  ProjectState doc;
  doc.clips.append(clipOf(kA, 0, 4));
  doc.clips.append(clipOf(kOther, 4, 4));
  auto slow = std::make_shared<Gate>();
  f.detectGates.insert(kA, slow);
  open(doc);
  EXPECT_FALSE(card().info().has_value());
  EXPECT_FALSE(offered());
  // The inspector moves to the phone clip while the camera file is detected.
  refresh(1);
  waitDetected();
  EXPECT_EQ(card().title()->badge(), std::optional<QString>(QStringLiteral("iPhone")));
  slow->open();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return f.detections == 2; }, 5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(card().title()->badge(), std::optional<QString>(QStringLiteral("iPhone")));
  EXPECT_FALSE(offered());

  // Back to the camera clip: its own answer, from the cache.
  refresh(0);
  waitDetected();
  EXPECT_EQ(card().title()->badge(), std::optional<QString>(QStringLiteral("Sony FX3")));
  EXPECT_TRUE(offered());
}

TEST_F(CameraCardTest, AChoiceOnAClipThatIsGoneRecordsNothing) {
  ProjectState doc;
  doc.clips.append(clipOf(kA, 0, 4));
  open(doc);
  waitDetected();
  s.store.mutate([](ProjectState& st) { st.clips.clear(); });
  const qsizetype steps = s.store.undoStack().size();
  QTest::mouseClick(card().offer(), Qt::LeftButton);
  card().setInput(CameraLog::vlog);
  EXPECT_EQ(s.store.undoStack().size(), steps);
  EXPECT_TRUE(s.store.state().clips.isEmpty());
}

TEST(CameraSiblingsLabel, CountsInWords) {
  EXPECT_EQ(CameraSiblingsRow::label(1), QStringLiteral("Apply to 1 more clip from this camera"));
  EXPECT_EQ(CameraSiblingsRow::label(3), QStringLiteral("Apply to 3 more clips from this camera"));
  EXPECT_EQ(CameraSiblingsRow::label(4), QStringLiteral("Apply to 4 more clips from this camera"));
}

TEST_F(CameraCardTest, InputSiblingsGetTheInputAndNothingElseInOneStep) {
  ProjectState doc;
  VideoClip own = clipOf(kA, 0, 4);
  GradeSettings g;
  g.input = CameraLog::slog3;
  g.exposure = 0.5;
  own.setPrimaryGrade(g);
  doc.clips.append(own);
  // Three siblings: another file of the camera, a second cut of the same
  // file, and one with another input; their own grades must survive.
  VideoClip b = clipOf(kB, 4, 4);
  GradeSettings bg;
  bg.contrast = 20;
  bg.lutName = QStringLiteral("Teal");
  b.setPrimaryGrade(bg);
  doc.clips.append(b);
  VideoClip again = clipOf(kA, 8, 2);
  again.sourceStart = 5;
  doc.clips.append(again);
  VideoClip other = clipOf(kC, 10, 4);
  GradeSettings og;
  og.input = CameraLog::vlog;
  other.setPrimaryGrade(og);
  doc.clips.append(other);
  // Not siblings: the same input already, and another camera.
  VideoClip same = clipOf(kC, 14, 4);
  same.setPrimaryGrade(g);
  doc.clips.append(same);
  doc.clips.append(clipOf(kOther, 18, 4));
  // kA is cached as seen before; the others are detected one at a time.
  f.cache.insert(kA);
  open(doc);
  CameraSiblingsRow& row = *card().siblings();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return row.siblingIDs().size() == 3; }, 5000));
  EXPECT_TRUE(row.isVisibleTo(inspector.get()));
  EXPECT_EQ(row.punchIn()->text(), QStringLiteral("Apply to 3 more clips from this camera"));
  EXPECT_EQ(row.siblingIDs(), (QList<QUuid>{b.id, again.id, other.id}));

  QTest::mouseClick(row.punchIn(), Qt::LeftButton);
  EXPECT_FALSE(row.isVisibleTo(inspector.get()));
  EXPECT_EQ(s.store.undoStack().size(), 1);
  const QList<VideoClip>& after = s.store.state().clips;
  for (int i : {1, 2, 3}) EXPECT_EQ(after.at(i).primaryGrade().input, CameraLog::slog3);
  EXPECT_EQ(after.at(1).primaryGrade().contrast, 20);
  EXPECT_EQ(after.at(1).primaryGrade().lutName, std::optional<QString>(QStringLiteral("Teal")));
  EXPECT_EQ(after.at(1).primaryGrade().exposure, 0);
  EXPECT_EQ(after.at(5).primaryGrade().input, std::nullopt);
  refresh();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !row.isRefreshing(); }, 5000));
  EXPECT_TRUE(row.siblingIDs().isEmpty());

  s.store.undo();
  EXPECT_EQ(s.store.state().clips.at(1).primaryGrade().input, std::nullopt);
  EXPECT_EQ(s.store.state().clips.at(2).primaryGrade().input, std::nullopt);
  EXPECT_EQ(s.store.state().clips.at(3).primaryGrade().input, CameraLog::vlog);
  refresh();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return row.siblingIDs().size() == 3; }, 5000));
}

TEST_F(CameraCardTest, OneSiblingAndNoRowWithoutAnInput) {
  ProjectState doc;
  VideoClip own = clipOf(kA, 0, 4);
  doc.clips.append(own);
  VideoClip b = clipOf(kB, 4, 4);
  GradeSettings g;
  g.input = CameraLog::slog3;
  b.setPrimaryGrade(g);
  doc.clips.append(b);
  open(doc);
  CameraSiblingsRow& row = *card().siblings();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !row.isRefreshing(); }, 5000));
  // The clip has no input: no row, even though its camera's other clip has one.
  EXPECT_FALSE(row.isVisibleTo(inspector.get()));
  refresh(1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return row.siblingIDs().size() == 1; }, 5000));
  EXPECT_EQ(row.punchIn()->text(), QStringLiteral("Apply to 1 more clip from this camera"));
}

TEST_F(CameraCardTest, LookSiblingsTable) {
  const auto look = [](std::optional<QString> lut, double mix) {
    GradeSettings g;
    g.lutName = std::move(lut);
    g.lutMix = mix;
    return g;
  };
  const struct {
    const char* name;
    GradeSettings own, other;
    bool sibling;
  } cases[] = {
      {"same LUT, other mix", look("Kodak", 60), look("Kodak", 100), true},
      {"same LUT and mix", look("Kodak", 60), look("Kodak", 60), false},
      {"other has no LUT", look("Kodak", 60), look(std::nullopt, 100), true},
      {"other LUT", look("Kodak", 60), look("Fuji", 60), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CameraSiblingsRow::differs(c.own, c.other, What::look), c.sibling);
  }
  EXPECT_FALSE(CameraSiblingsRow::hasSetting(look("Kodak", 0), What::look));
  EXPECT_FALSE(CameraSiblingsRow::hasSetting(look(std::nullopt, 100), What::look));
  EXPECT_TRUE(CameraSiblingsRow::hasSetting(look("Kodak", 1), What::look));
}

TEST_F(CameraCardTest, LookRowCopiesNameAndMixOnlyAndHidesAtMixZero) {
  ProjectState doc;
  VideoClip own = clipOf(kA, 0, 4);
  GradeSettings g;
  g.lutName = QStringLiteral("Kodak");
  g.lutMix = 60;
  own.setPrimaryGrade(g);
  doc.clips.append(own);
  VideoClip b = clipOf(kB, 4, 4);
  GradeSettings bg;
  bg.lutName = QStringLiteral("Kodak");
  bg.saturation = -30;
  bg.input = CameraLog::slog3;
  b.setPrimaryGrade(bg);
  doc.clips.append(b);
  open(doc);
  auto* host = new QWidget(inspector.get());
  auto* row = new CameraSiblingsRow(InspectorEnvironment(s.store, s.ui, s.engine, f.services()),
                                    s.store.state().clips.at(0), What::look, host);
  row->setActive(true);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return row->siblingIDs().size() == 1; }, 5000));
  EXPECT_FALSE(row->isHidden());
  row->apply();
  const GradeSettings copied = s.store.state().clips.at(1).primaryGrade();
  EXPECT_EQ(copied.lutMix, 60);
  EXPECT_EQ(copied.lutName, std::optional<QString>(QStringLiteral("Kodak")));
  EXPECT_EQ(copied.saturation, -30);
  EXPECT_EQ(copied.input, CameraLog::slog3);
  EXPECT_EQ(s.store.undoStack().size(), 1);

  // A look at mix 0 offers nothing, whatever the other clips hold.
  s.store.undo();
  s.store.mutate([](ProjectState& st) {
    GradeSettings z = st.clips.at(0).primaryGrade();
    z.lutMix = 0;
    st.clips[0].setPrimaryGrade(z);
  });
  row->setClip(s.store.state().clips.at(0));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !row->isRefreshing(); }, 5000));
  EXPECT_TRUE(row->isHidden());
}

}  // namespace
