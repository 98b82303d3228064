// The generated-shot card on the video inspector's main page, with fake
// frame captures and a fake take store: which clips count as the butted
// neighbours, what is captured, the four states, and the draft.

#include "UI/Inspector/GeneratedShotCard.h"

#include "VideoCardFakes.h"

#include "support/TestSupport.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/VideoClipInspector.h"

#include <QCoroFuture>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>

namespace {

using namespace InspectorTest;
using Page = VideoClipInspector::Page;

VideoClip shot(double start, double length,
               const QString& prompt = QStringLiteral("A gull lifts off")) {
  VideoClip c = clipOf(QStringLiteral("/gen/bridge.mp4"), start, length);
  GenVideoSpec spec;
  spec.prompt = prompt;
  spec.durationSec = qint64(length);
  spec.model = QStringLiteral("veo");
  c.genSpec = spec;
  return c;
}

// A take of the video client that arrives when the test says.
QCoro::Task<Result<VideoGen::GeneratedVideo>> heldTake(
    std::shared_ptr<QPromise<VideoGen::GeneratedVideo>> answer) {
  QFuture<VideoGen::GeneratedVideo> future = answer->future();
  co_await future;
  co_return future.result();
}

struct GeneratedShotCardTest : ::testing::Test {
  Services s;
  CardFakes f;
  Page page = Page::root;
  std::unique_ptr<VideoClipInspector> inspector;

  void open(const ProjectState& doc, int clip) {
    s.store.load(doc);
    inspector = std::make_unique<VideoClipInspector>(
        InspectorEnvironment(s.store, s.ui, s.engine, f.services()), s.store.state().clips.at(clip),
        VideoClipInspector::PageBinding{[this] { return page; }, [this](Page p) { page = p; }});
    inspector->resize(264, 900);
    inspector->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.get()));
  }
  void refresh(int clip) { inspector->showClip(s.store.state().clips.at(clip)); }
  GeneratedShotCard& card() { return *inspector->generatedShotCard(); }
  // Before (0 … 4), the shot (4 … 7), after (7 … 10).
  ProjectState butted() {
    ProjectState doc;
    VideoClip before = clipOf(QStringLiteral("/shoot/a.mov"), 0, 8);
    before.speed = 2;
    before.sourceStart = 1;
    ClipTransform turned;
    turned.rotateDeg = 90;
    before.transform = turned;
    doc.clips.append(before);
    doc.clips.append(shot(4, 3));
    VideoClip after = clipOf(QStringLiteral("/shoot/b.mov"), 7, 5);
    after.sourceStart = 2.5;
    doc.clips.append(after);
    return doc;
  }
};

TEST(GeneratedShotNeighbours, ButtedWithinFiveHundredths) {
  const VideoClip s = shot(4, 3);
  const struct {
    const char* name;
    double start, length;
    qint64 track;
    bool before, after;
  } cases[] = {
      {"ends 0.04 s before the start", 0, 3.96, 0, true, false},
      {"ends 0.06 s before the start", 0, 3.94, 0, false, false},
      {"ends 0.06 s after the start", 0, 4.06, 0, false, false},
      {"starts 0.04 s after the end", 7.04, 2, 0, false, true},
      {"starts 0.06 s before the end", 6.94, 2, 0, false, false},
      {"butted on another track", 0, 4, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    doc.clips.append(video(c.start, c.length, c.track));
    doc.clips.append(s);
    const auto n = GeneratedShotCard::neighbours(doc, s);
    EXPECT_EQ(n.before.has_value(), c.before);
    EXPECT_EQ(n.after.has_value(), c.after);
  }
  // The shot is never its own neighbour, even when it is zero long.
  ProjectState alone;
  alone.clips.append(shot(4, 0));
  const auto n = GeneratedShotCard::neighbours(alone, alone.clips.at(0));
  EXPECT_FALSE(n.before || n.after);
}

TEST_F(GeneratedShotCardTest, OnlyGeneratedClipsShowTheCard) {
  ProjectState doc = butted();
  open(doc, 0);
  EXPECT_FALSE(inspector->showsGeneratedShot());
  refresh(1);
  EXPECT_TRUE(inspector->showsGeneratedShot());
  EXPECT_EQ(card().draft(), QStringLiteral("A gull lifts off"));
}

TEST_F(GeneratedShotCardTest, CapturesTheCutFramesAndHandsThePromptOn) {
  open(butted(), 1);
  card().field()->setPlainText(QStringLiteral("  \tA heron lands\n\n"));
  ASSERT_TRUE(card().button()->isEnabled());
  QTest::mouseClick(card().button(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return f.takes.calls.size() == 1; }, 5000));
  ASSERT_EQ(f.sources.size(), 2);
  // The clip before, at speed 2, ends on the timeline at 4 s; its frame is
  // its source end minus a frame, turned as the clip is.
  EXPECT_EQ(f.sources.at(0).path, QStringLiteral("/shoot/a.mov"));
  EXPECT_DOUBLE_EQ(f.sources.at(0).seconds, 1 + 8 - 1.0 / 30);
  ASSERT_TRUE(f.sources.at(0).orientation.has_value());
  EXPECT_EQ(f.sources.at(0).orientation->rotateDeg, 90);
  EXPECT_EQ(f.sources.at(1).path, QStringLiteral("/shoot/b.mov"));
  EXPECT_DOUBLE_EQ(f.sources.at(1).seconds, 2.5);
  const FakeTakes::Call& call = f.takes.calls.at(0);
  EXPECT_EQ(call.clip.id, s.store.state().clips.at(1).id);
  EXPECT_EQ(call.prompt, QStringLiteral("A heron lands"));
  EXPECT_TRUE(call.start.startsWith("jpeg:/shoot/a.mov"));
  EXPECT_TRUE(call.end.startsWith("jpeg:/shoot/b.mov"));
  EXPECT_FALSE(card().isWorking());
  EXPECT_FALSE(card().problem().has_value());
  EXPECT_EQ(card().draft(), QStringLiteral("  \tA heron lands\n\n"));  // kept as typed
  EXPECT_EQ(s.store.undoStack().size(), 0);
}

TEST_F(GeneratedShotCardTest, FailuresShowUnderTheButton) {
  const struct {
    const char* name;
    bool moveAfterClip;
    std::optional<QString> captureFailure;
    std::optional<QString> takesAnswer;
    QString problem;
    int reprompts;
  } cases[] = {
      {"a neighbour moved", true, {}, {}, GeneratedShotCard::kMoved, 0},
      {"a capture failed",
       false,
       QStringLiteral("No frames could be decoded"),
       {},
       QStringLiteral("Capture failed: No frames could be decoded"),
       0},
      {"the take store declines",
       false,
       {},
       VideoTakes::kNoProject,
       QStringLiteral("No project is open."),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.takes.calls.clear();
    f.sourceFailure = c.captureFailure;
    f.takes.answer = c.takesAnswer;
    ProjectState doc = butted();
    if (c.moveAfterClip) doc.clips[2].timelineStart += 0.06;
    open(doc, 1);
    QTest::mouseClick(card().button(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !card().isWorking(); }, 5000));
    EXPECT_EQ(card().problem(), std::optional<QString>(c.problem));
    EXPECT_TRUE(card().problemLabel()->isVisibleTo(inspector.get()));
    EXPECT_EQ(card().problemLabel()->text(), c.problem);
    EXPECT_EQ(f.takes.calls.size(), c.reprompts);
  }
}

TEST_F(GeneratedShotCardTest, TheFourStates) {
  open(butted(), 1);
  const QUuid id = s.store.state().clips.at(1).id;
  RepromptButton& button = *card().button();
  const auto badge = [&] { return card().title()->badge(); };
  const auto noteShown = [&] { return card().note()->isVisibleTo(inspector.get()); };

  // Idle.
  EXPECT_EQ(button.text(), QStringLiteral("Re-imagine"));
  EXPECT_TRUE(button.isEnabled());
  EXPECT_FALSE(button.isBusy());
  EXPECT_EQ(badge(), std::nullopt);
  EXPECT_FALSE(noteShown());

  // Capturing.
  f.sourceGate = std::make_shared<Gate>();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_TRUE(card().isWorking());
  EXPECT_TRUE(button.isBusy());
  EXPECT_FALSE(button.isEnabled());
  QTest::mouseClick(&button, Qt::LeftButton);  // disabled: no second capture
  f.sourceGate->open();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !card().isWorking(); }, 5000));
  EXPECT_EQ(f.takes.calls.size(), 1);

  // Rendering: the store shows a generating group for this clip.
  f.takes.setGroups({takeGroup(QUuid::createUuid(), false, true), takeGroup(id, false, true)});
  EXPECT_EQ(badge(), std::optional<QString>(QStringLiteral("auditioning")));
  EXPECT_TRUE(button.isBusy());
  EXPECT_FALSE(button.isEnabled());
  EXPECT_FALSE(noteShown());

  // Auditioning.
  f.takes.setGroups({takeGroup(id, false, false)});
  EXPECT_EQ(button.text(), QStringLiteral("Take another"));
  EXPECT_TRUE(button.isEnabled());
  EXPECT_FALSE(button.isBusy());
  EXPECT_TRUE(noteShown());
  EXPECT_EQ(card().note()->text(),
            QStringLiteral("Auditioning \u2014 settle it with the card in chat."));

  // Kept: back to idle.
  f.takes.setGroups({takeGroup(id, true, false)});
  EXPECT_EQ(button.text(), QStringLiteral("Re-imagine"));
  EXPECT_EQ(badge(), std::nullopt);
}

TEST_F(GeneratedShotCardTest, BlankDraftsAndSwitchingClips) {
  ProjectState doc = butted();
  doc.clips.append(shot(20, 2, QStringLiteral("Fog rolls over the pier")));
  open(doc, 1);
  RepromptButton& button = *card().button();

  card().field()->setPlainText(QStringLiteral(" \t "));
  EXPECT_FALSE(button.isEnabled());
  // Only line breaks: the button is enabled but pressing it does nothing.
  card().field()->setPlainText(QStringLiteral("\n\n"));
  EXPECT_TRUE(button.isEnabled());
  QTest::mouseClick(&button, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(card().isWorking());
  EXPECT_TRUE(f.sources.isEmpty());
  EXPECT_FALSE(card().problem().has_value());

  // A problem, then another generated clip: its prompt, and no problem.
  s.store.mutate([](ProjectState& st) { st.clips[2].timelineStart = 30; });
  card().field()->setPlainText(QStringLiteral("edited"));
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(card().problem(), std::optional<QString>(GeneratedShotCard::kMoved));
  refresh(3);
  EXPECT_EQ(card().draft(), QStringLiteral("Fog rolls over the pier"));
  EXPECT_FALSE(card().problem().has_value());
  EXPECT_FALSE(card().problemLabel()->isVisibleTo(inspector.get()));
  // The same clip again keeps an unsent edit.
  card().field()->setPlainText(QStringLiteral("Fog, slower"));
  refresh(3);
  EXPECT_EQ(card().draft(), QStringLiteral("Fog, slower"));
}

TEST_F(GeneratedShotCardTest, TheStoreAuditionsTheNewTakeOnTheShot) {
  open(butted(), 1);
  const VideoClip shotBefore = s.store.state().clips.at(1);
  auto answer = std::make_shared<QPromise<VideoGen::GeneratedVideo>>();
  answer->start();
  QList<VideoGen::TransitionRequest> asked;
  f.takes.real = true;
  f.takes.store = &s.store;
  f.takes.setGenerator([&](VideoGen::TransitionRequest r) {
    asked.append(r);
    return heldTake(answer);
  });
  card().field()->setPlainText(QStringLiteral("A gull dives"));
  QTest::mouseClick(card().button(), Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !asked.isEmpty(); }));
  ASSERT_EQ(f.takes.groups.size(), 1);
  const VideoTakes::Group group = f.takes.groups.first();
  EXPECT_EQ(group.clipID, std::optional<QUuid>(shotBefore.id));
  EXPECT_EQ(asked[0].prompt, "A gull dives");
  EXPECT_EQ(asked[0].model, "veo");
  EXPECT_EQ(asked[0].variant, 1);
  EXPECT_EQ(asked[0].startJPEG, f.takes.calls.at(0).start);
  // Rendering.
  EXPECT_EQ(card().title()->badge(), std::optional<QString>(QStringLiteral("auditioning")));
  EXPECT_TRUE(card().button()->isBusy());

  answer->addResult(VideoGen::GeneratedVideo{QStringLiteral("/gen/take-2.mp4"), 3, false});
  answer->finish();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !f.takes.groups.first().isGenerating; }));
  EXPECT_EQ(s.store.state().clips.at(1).sourceURL, QUrl::fromLocalFile("/gen/take-2.mp4"));
  EXPECT_EQ(card().button()->text(), QStringLiteral("Take another"));
  EXPECT_TRUE(card().note()->isVisibleTo(inspector.get()));

  // Discarded: the shot it was, the card idle.
  f.takes.discard(group.id);
  EXPECT_EQ(s.store.state().clips.at(1).sourceURL, shotBefore.sourceURL);
  EXPECT_EQ(s.store.state().clips.at(1).genSpec, shotBefore.genSpec);
  EXPECT_EQ(card().button()->text(), QStringLiteral("Re-imagine"));
  EXPECT_EQ(card().title()->badge(), std::nullopt);
}

}  // namespace
