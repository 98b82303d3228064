#pragma once
// The text inspector over private objects: the inspector services, an agent
// session whose runs record what they were asked and end at once, a
// subject-matte cache that records every bake request, and font checks that
// answer from a set and record installs. `open` builds the page in a window
// and refreshes it after every document change, as the inspector column
// does.

#include "InspectorFixture.h"

#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorColorRow.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TextCard.h"
#include "UI/Inspector/TextClipInspector.h"
#include "UI/Inspector/TextTargets.h"

#include "support/TestSupport.h"

#include <memory>

namespace TextInspectorTest {

// Every prebake call, in seconds, duplicates included.
struct RecordingMasks : SubjectMaskCache {
  struct Call {
    QUrl url;
    double from = 0;
    double to = 0;
    SubjectMaskMode mode;
    std::optional<int> subjectIndex;
    Priority priority = Priority::background;
    bool hasProgress = false;
  };
  QList<Call> calls;
  void prebake(const QUrl& url, double from, double to, const Mode& mode,
               std::optional<int> subjectIndex, Priority priority, Progress progress) override {
    calls.append({url, from, to, mode, subjectIndex, priority, bool(progress)});
  }
};

struct Install {
  QString family;
  QList<int> weights;
  bool italic = false;
  bool operator==(const Install&) const = default;
};

struct TextFixture : ::testing::Test {
  InspectorTest::Services s;
  PlaybackController playback;
  Exporter exporter;
  std::unique_ptr<AgentSession> session;
  QList<AgentSession::RunRequest> sent;
  RecordingMasks masks;
  QSet<QString> installedFamilies;
  QList<Install> installs;
  std::unique_ptr<QWidget> window;
  TextClipInspector* inspector = nullptr;

  void SetUp() override {
    ConversationStore::testing::useFolder(s.root.path() + QStringLiteral("/chats"));
    session = std::make_unique<AgentSession>(s.store, playback, exporter);
    session->setRunLoop([this](AgentSession&, AgentSession::RunContext run) -> QCoro::Task<> {
      sent.append(run.request);
      co_return;
    });
    SubjectMaskCache::useSharedForTesting(&masks);
  }

  void TearDown() override {
    window.reset();
    SubjectMaskCache::useSharedForTesting(nullptr);
    TestSupport::waitUntil([&] { return !session->isRunning(); });
    session.reset();
    ConversationStore::flush();
    ConversationStore::testing::useFolder({});
  }

  // Loads `doc` and opens the page for `targets`, the first of them in
  // document order inspected (or `inspected` when given).
  TextClipInspector& open(const ProjectState& doc, QSet<QUuid> targets,
                          std::optional<QUuid> inspected = std::nullopt) {
    s.store.load(doc);
    MotionClip shown;
    for (const MotionClip& m : s.store.state().motions)
      if (inspected ? m.id == *inspected : targets.contains(m.id)) {
        shown = m;
        break;
      }
    InspectorEnvironment env = s.env();
    env.session = session.get();
    TextClipInspector::Fonts fonts{
        [this](const QString& family) { return installedFamilies.contains(family); },
        [this](const QString& family, const QList<int>& weights, bool italic) {
          installs.append({family, weights, italic});
        }};
    window = std::make_unique<QWidget>();
    window->resize(264, 1800);
    inspector = new TextClipInspector(env, shown, std::move(targets), fonts, window.get());
    inspector->resize(264, 1800);
    QObject::connect(&s.store, &ProjectStore::stateChanged, inspector, [this] {
      InspectorRouting::Route route;
      route.kind = InspectorRouting::Kind::text;
      if (const MotionClip* m = inspector->current()) route.motion = *m;
      inspector->refresh(route);
    });
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *inspector;
  }

  template <class Card>
  Card& card(const QString& title) {
    auto* c = qobject_cast<Card*>(inspector->card(title));
    EXPECT_NE(c, nullptr) << title.toStdString();
    return *c;
  }

  qsizetype undoSteps() const { return s.store.undoStack().size(); }

  const MotionClip& clip(const QUuid& id) const { return *TextTargets::find(s.store.state(), id); }
  const MotionLayer& firstLayer(const QUuid& id) const {
    return *TextTargets::firstTextLayer(clip(id));
  }
};

// A text clip of one text layer named `name` on `track`, `start` to
// `start + length`.
inline MotionClip text(const QString& name = QStringLiteral("Title"), qint64 track = 0,
                       double start = 0, double length = 5) {
  MotionClip m = InspectorTest::textClip();
  m.name = name;
  m.track = track;
  m.timelineStart = start;
  m.spec.durationSeconds = length;
  m.spec.layers[0].text = name;
  return m;
}

}  // namespace TextInspectorTest
