// The transcript list, the live trace and the queued prompts over a real
// session: following the bottom, opening a step trail with the pointer,
// the trace's rows, the queue's cards, and the cards under one reply: a
// reply that opened a music take, captions, a voice clean-up and a
// reference search shows its cards in one column (music, caption,
// enhancement, search), each 4 pt under the one above and none over
// another, with its step trail under the last; and how one lane keeps,
// makes and drops its cards as an entry's groups change. Under Xvfb that
// transcript is saved in <build>/tests/screenshots/ (chat-card-lanes-top.png
// from the reply's text down, chat-card-lanes.png at the bottom).

#include "ChatFixture.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Links/ReferenceSearch.h"
#include "Engine/Takes/EnhanceTakes.h"
#include "Engine/TextStyles/TextStyles.h"
#include "UI/Chat/ChatCardLane.h"
#include "UI/Chat/ChatQueuedPrompts.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/Chat/LiveTrace.h"
#include "UI/Chat/ReferenceSearchCard.h"
#include "UI/Takes/CaptionTakeCard.h"
#include "UI/Takes/EnhanceTakeCard.h"
#include "UI/Takes/MusicTakeCard.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

namespace {

struct Transcript : ChatFixture {
  std::unique_ptr<ChatTranscript> view;

  void SetUp() override {
    ChatFixture::SetUp();
    QList<AgentChatEntry> many;
    for (int i = 0; i < 2000; ++i)
      many.append(i % 2 ? AgentChatEntry::assistant(QString("reply **%1**").arg(i))
                        : AgentChatEntry::user(QString("prompt %1").arg(i)));
    session->setEntries(many);
    view = std::make_unique<ChatTranscript>(*session, stores);
    view->resize(360, 500);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  void TearDown() override {
    view.reset();
    ChatFixture::TearDown();
  }
  QScrollBar* bar() const { return view->list()->verticalScrollBar(); }
  bool atBottom() const { return bar()->maximum() > 0 && bar()->value() == bar()->maximum(); }
};

TEST_F(Transcript, FollowsTheBottomOnCountChangesAndStreamTicks) {
  EXPECT_TRUE(TestSupport::waitUntil([&] { return atBottom(); }));
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"an entry appended", [&] { session->appendEntry(AgentChatEntry::assistant("new")); }},
      {"an entry removed",
       [&] {
         auto e = session->entries();
         e.removeFirst();
         session->setEntries(e);
       }},
      {"a stream tick", [&] { session->bumpStreamTick(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bar()->setValue(0);  // the user scrolled up
    c.change();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return atBottom(); }));
  }
  EXPECT_EQ(view->model()->rowCount(), 2000);
}

TEST_F(Transcript, PressingTheTrailHeaderOpensTheStepList) {
  AgentChatEntry reply = AgentChatEntry::assistant("Done.");
  reply.toolChips = {"Cut", "Cut", "Trim"};
  session->appendEntry(reply);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return atBottom(); }));
  const int row = view->model()->rowCount() - 1;
  const QModelIndex index = view->model()->index(row);
  const QRect rect = view->list()->visualRect(index);
  const ChatBubbleLayout& closed = view->delegate()->layout(row, rect.width());
  EXPECT_EQ(closed.trailHeader, "3 edits");
  const QPoint header = rect.topLeft() + closed.trailHeaderRect.center().toPoint() +
                        QPoint(0, int(ChatBubbleDelegate::kRowGap / 2));
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, header);
  EXPECT_TRUE(view->delegate()->isExpanded(reply.id));
  EXPECT_EQ(view->delegate()->layout(row, rect.width()).steps, (QStringList{"Cut ×2", "Trim"}));

  // The opened state belongs to the entry id: a change of its text keeps it.
  reply.text = "Done, and more.";
  session->replaceEntry(row, reply);
  EXPECT_TRUE(view->delegate()->isExpanded(reply.id));
}

// A lone step's trail has no list to open: its header carries the mark,
// drawn in the error colour after a label in the trail's grey.
TEST_F(Transcript, ALoneFailedStepsHeaderDrawsItsMarkInTheErrorColour) {
  const QColor error = QColor(QorColors::error).toHsv();
  // Pixels of the error's hue in `area` of the transcript as drawn.
  const auto errorPixels = [&](const QImage& shot, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = QColor(shot.pixel(x, y)).toHsv();
        const int dh = std::abs(c.hue() - error.hue());
        n += c.saturation() > 60 && c.value() > 60 && std::min(dh, 360 - dh) < 25 ? 1 : 0;
      }
    return n;
  };
  struct Case {
    const char* name;
    QString failure;
    const char* header;
  } cases[] = {{"failed", "failed", "Cutting at 3.0s \u2014 failed"},
               {"refused", "refused", "Cutting at 3.0s \u2014 refused"},
               {"done", "", "Cutting at 3.0s"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentChatEntry reply = AgentChatEntry::assistant("Tried.");
    reply.toolChips = {"Cutting at 3.0s"};
    if (!c.failure.isEmpty()) reply.chipFailures = {c.failure};
    session->appendEntry(reply);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return atBottom(); }));
    const int row = view->model()->rowCount() - 1;
    const QRect rect = view->list()->visualRect(view->model()->index(row));
    const ChatBubbleLayout& l = view->delegate()->layout(row, rect.width());
    ASSERT_EQ(l.trailHeader, c.header);
    const QImage shot = view->list()->viewport()->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const QRectF header = l.trailHeaderRect.translated(
        rect.left(), rect.top() + ChatBubbleDelegate::kRowGap / 2 + l.trailShift(0));
    const double labelW = QFontMetricsF(QorFont::qorMicro()).horizontalAdvance("Cutting at 3.0s");
    const auto px = [&](const QRectF& r) {
      return QRect(QRectF(r.topLeft() * dpr, r.size() * dpr).toRect());
    };
    EXPECT_EQ(errorPixels(shot, px(header.adjusted(0, 0, labelW - header.width(), 0))), 0)
        << "the label stays grey";
    const int marked = errorPixels(shot, px(header.adjusted(labelW, 0, 0, 0)));
    if (c.failure.isEmpty())
      EXPECT_EQ(marked, 0);
    else
      EXPECT_GT(marked, 10) << "the mark is in the error colour";
  }
}

TEST_F(Transcript, LiveTraceShowsOnlyWhileARunHasAnAction) {
  EXPECT_FALSE(view->showsLiveTrace());
  startRun();
  session->setCurrentAction(std::nullopt);
  EXPECT_FALSE(view->liveTrace()->isVisibleTo(view.get()));
  session->setCurrentAction(QStringLiteral("Cutting"));
  EXPECT_TRUE(view->liveTrace()->isVisibleTo(view.get()));
  EXPECT_EQ(view->liveTrace()->actionText(), "Cutting");
  finishRun = true;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }));
  EXPECT_FALSE(view->liveTrace()->isVisibleTo(view.get()));
}

TEST(LiveTraceRows, NewestStepHiddenOlderFadeByAge) {
  struct Case {
    const char* name;
    QStringList steps;
    QList<LiveTrace::Row> rows;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one step", {"a"}, {}},
      {"two steps", {"a", "b"}, {{"a", 0.75}}},
      {"five steps", {"a", "b", "c", "d", "e"}, {{"b", 0.625}, {"c", 0.75}, {"d", 0.875}}},
      {"six steps", {"a", "b", "c", "d", "e", "f"}, {{"c", 0.625}, {"d", 0.75}, {"e", 0.875}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LiveTrace::rows(c.steps), c.rows);
  }
  // The sweep's band: from just before the text to just past it; 32 pt at least.
  EXPECT_EQ(LiveTrace::band(100, 0), std::make_pair(-60.0, 60.0));
  EXPECT_EQ(LiveTrace::band(100, 1), std::make_pair(100.0, 60.0));
  EXPECT_EQ(LiveTrace::band(40, 0).second, 32.0);
}

struct Queue : ChatFixture {};

TEST_F(Queue, CardsLabelTheHeadAndSendNowRunsItNext) {
  ChatQueuedPrompts view(*session);
  view.resize(360, 300);
  view.show();
  EXPECT_TRUE(view.cards().isEmpty());
  EXPECT_EQ(view.layout()->contentsMargins(), QMargins());  // no room while empty
  startRun();
  session->submit("one");
  session->submit("two");
  session->submit("three\n2\n3\n4\n5\n6\n7\n8\n9\n10");
  QTest::qWait(20);
  auto cards = view.cards();
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(view.layout()->contentsMargins(), QMargins(14, 2, 14, 0));
  EXPECT_EQ(cards[0]->label()->text(), "queued · runs next");
  EXPECT_EQ(cards[1]->label()->text(), "queued");
  EXPECT_LE(cards[2]->promptText()->maximumHeight(),
            2 * cards[2]->promptText()->fontMetrics().lineSpacing());
  EXPECT_EQ(cards[1]->sendNow()->toolTip(), "Stop the current run and send this");

  // Discarding the head gives its label to the next card.
  QTest::mouseClick(cards[0]->discard(), Qt::LeftButton);
  QTest::qWait(20);
  cards = view.cards();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards[0]->promptText()->text(), "two");
  EXPECT_EQ(cards[0]->label()->text(), "queued · runs next");

  // "send now" on the second card: it moves to the head and the run stops.
  QTest::mouseClick(cards[1]->sendNow(), Qt::LeftButton);
  EXPECT_TRUE(session->isStopping());
  ASSERT_EQ(session->queued().size(), 2);
  EXPECT_TRUE(session->queued()[0].prompt.startsWith("three"));
  // After the stop, that prompt is the one that runs.
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return session->isRunning() && session->queued().size() == 1; }));
  EXPECT_EQ(session->queued()[0].prompt, "two");
}

const QUuid kBed = QUuid::fromString(QStringLiteral("{3c1f0e2a-0000-4000-8000-00000000b0d1}"));
const QUuid kLine = QUuid::fromString(QStringLiteral("{3c1f0e2a-0000-4000-8000-00000000a1e2}"));

MotionClip captionLine(const QString& text, double start) {
  MotionLayer layer;
  layer.text = text;
  TextStyles::apply(*TextStyles::style("cine-clean"), layer, 1080);
  MotionClip c;
  c.name = text;
  c.prompt = "caption";
  c.spec.durationSeconds = 1.5;
  c.spec.background = "transparent";
  c.spec.layers = {layer};
  c.timelineStart = start;
  c.track = 1;
  return c;
}

struct CardLanes : ChatFixture {
  ReferenceSearch search;
  std::unique_ptr<ChatTranscript> view;
  AgentChatEntry reply = AgentChatEntry::assistant("Scored it, captioned it, cleaned your line.");

  void SetUp() override {
    ChatFixture::SetUp();
    stores.music().setStore(&store);
    stores.caption().setStore(&store);
    stores.caption().loadFonts = [](const TextStyles::Style&) {};
    stores.enhance().setStore(&store);

    ProjectState doc;
    AudioClip bed;
    bed.id = kBed;
    bed.name = "music: warm bed";
    bed.sourceURL = QUrl::fromLocalFile(root.filePath("bed.mp3"));
    bed.sourceDuration = 30;
    bed.track = 1;
    AudioClip line;
    line.id = kLine;
    line.name = "harbour line";
    line.sourceURL = QUrl::fromLocalFile(root.filePath("line.wav"));
    line.sourceDuration = 4;
    doc.audio = {bed, line};
    doc.audioTrackCount = 2;
    doc.motions = {captionLine("welcome back", 0), captionLine("to the harbour", 2)};
    store.load(doc);
    playback.attach(store);

    MusicTakes::Group music;
    music.id = "music-1";
    music.basePrompt = "warm lofi bed";
    music.lengthSec = 30;
    music.items = {{0, root.filePath("bed.mp3"), "music: warm bed", "warm lofi bed", 84, 30}};
    music.takes = 1;
    music.index = 0;
    music.clipID = kBed;
    stores.music().groups.insert(music.id, music);
    stores.music().announceChanged(music.id);

    stores.caption().adopt("captions-1", {doc.motions[0].id, doc.motions[1].id}, "cine-clean");

    EnhanceTakes::Group clean;
    clean.id = "enhance-1";
    clean.clipID = kLine;
    clean.clipName = line.name;
    clean.originalPath = root.filePath("line.wav");
    clean.originalDuration = 4;
    clean.isolatedPath = root.filePath("line-iso.mp3");
    clean.strength = 1;
    stores.enhance().groups.insert(clean.id, clean);
    stores.enhance().announceChanged(clean.id);

    ReferenceSearch::Group refs;
    refs.id = "search-1";
    refs.query = "harbour at dusk";
    for (int i = 1; i <= 3; ++i) {
      ReferenceSearch::Result r;
      r.url = QUrl(QString("https://www.youtube.com/watch?v=harbour%1abc").arg(i));
      r.title = QString("Harbour at dusk %1").arg(i);
      r.channel = "Slow Walks";
      r.durationSeconds = 60 * i;
      refs.results.append(r);
    }
    search.publish(refs);

    reply.takeGroupID = "music-1";
    reply.captionGroupID = "captions-1";
    reply.enhanceGroupID = "enhance-1";
    reply.referenceSearchID = "search-1";
    reply.toolChips = {"Generate music", "Add captions", "Clean voice"};
    session->setEntries({AgentChatEntry::user("score it, caption it and clean my line"), reply});

    view = std::make_unique<ChatTranscript>(*session, stores);
    view->setLinkOpener([](const QUrl&) {});
    view->setReferenceSearch(search);
    view->resize(420, 880);
    view->move(0, 0);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  void TearDown() override {
    view.reset();
    ChatFixture::TearDown();
  }
};

// A card's frame in the viewport: its geometry without the shadow around it.
QRect frameOf(const QWidget* card) {
  return card->geometry().marginsRemoved(TakeCardFrame::kShadowRoom);
}

TEST_F(CardLanes, AReplysCardsStackInTheirOrderWithTheTrailUnderTheLast) {
  const struct {
    const char* name;
    std::function<QWidget*()> card;
  } order[] = {
      {"music", [&] { return view->cardFor(reply.id); }},
      {"caption", [&] { return view->captionCardFor(reply.id); }},
      {"enhance", [&] { return view->enhanceCardFor(reply.id); }},
      {"search", [&] { return view->searchCardFor(reply.id); }},
  };
  const auto shown = [&] {
    for (const auto& c : order)
      if (!c.card() || !c.card()->isVisible() || c.card()->height() <= 0) return false;
    return true;
  };
  ASSERT_TRUE(TestSupport::waitUntil(shown));
  const QModelIndex index = view->model()->index(1);
  const ChatBubbleLayout& layout =
      view->delegate()->layout(1, view->list()->visualRect(index).width());
  // The cards are placed once the rows have their new heights: wait until
  // the row has room for all four frames.
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    int frames = 0;
    for (const auto& c : order) frames += frameOf(c.card()).height();
    return view->list()->visualRect(index).height() > layout.cardsTop + frames;
  }));
  QCoreApplication::processEvents();

  const QRect row = view->list()->visualRect(index);
  const double rowTop = row.top() + ChatBubbleDelegate::kRowGap / 2;
  double above = rowTop + layout.cardsTop;  // the bottom of the text, then of each card
  for (const auto& c : order) {
    SCOPED_TRACE(c.name);
    const QRect frame = frameOf(c.card());
    EXPECT_NEAR(frame.top(), above + ChatTranscript::kCardGap, 1.0);
    EXPECT_GT(frame.height(), 0);
    above = frame.top() + frame.height();
  }

  // The trail's header comes under the search card, inside the row.
  const double room = view->delegate()->roomBelow(reply, row.width());
  const QRectF header = layout.trailHeaderRect.translated(0, rowTop + layout.trailShift(room));
  EXPECT_FALSE(layout.trailHeader.isEmpty());
  EXPECT_GT(header.top(), above);
  EXPECT_LE(header.bottom(), row.bottom() + 1);

  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // The reply from its text down, then at the bottom, over the chat's ground.
    QPalette ground = view->palette();
    ground.setColor(QPalette::Window, QorColors::bgSoft);
    view->setPalette(ground);
    view->setAutoFillBackground(true);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const auto shoot = [&](int scroll, const QString& name) {
      view->list()->verticalScrollBar()->setValue(scroll);
      QTest::qWait(300);  // the cards' entries settle before the shot
      const QPoint at = view->mapToGlobal(QPoint(0, 0));
      const QPixmap shot =
          view->screen()->grabWindow(0, at.x(), at.y(), view->width(), view->height());
      EXPECT_TRUE(shot.save(folder + "/" + name));
    };
    shoot(view->list()->visualRect(view->model()->index(1)).top() -
              view->list()->visualRect(view->model()->index(0)).top(),
          "chat-card-lanes-top.png");
    shoot(view->list()->verticalScrollBar()->maximum(), "chat-card-lanes.png");
  }
}

// A card of a fixed room that goes where it is put.
class StubCard : public ChatCardLane::Card {
 public:
  StubCard(QWidget* widget, double room) : Card(widget), room_(room) {}
  double room(int) const override { return room_; }
  void place(double top, int) override { widget()->move(0, int(top)); }

 private:
  double room_;
};

// One lane over an entry whose groups change: a group keeps its card while
// the entry carries it, a new group gets a new card in the entry's order,
// and the cards of a group or an entry that is gone are deleted.
TEST(ChatCardLaneSync, AGroupKeepsItsCardWhileItsEntryCarriesIt) {
  QWidget viewport;
  int made = 0;
  ChatCardLane lane([](const AgentChatEntry& e) { return e.voiceGroupIDs; },
                    [&](const QString& group, const QUuid&) {
                      ++made;
                      auto* w = new QWidget(&viewport);
                      w->setObjectName(group);
                      return std::make_unique<StubCard>(w, 10.0 * group.size());
                    });
  const auto names = [&](const QUuid& id) {
    QStringList out;
    for (QWidget* w : lane.widgets<QWidget>(id)) out << w->objectName();
    return out;
  };
  AgentChatEntry e = AgentChatEntry::assistant("voices");
  e.voiceGroupIDs = {"a", "bb"};
  EXPECT_TRUE(lane.sync(e));
  EXPECT_EQ(names(e.id), (QStringList{"a", "bb"}));
  EXPECT_EQ(lane.room(e.id, 300), 30);
  lane.place(e.id, 100, 300);
  EXPECT_EQ(lane.widgets<QWidget>(e.id)[0]->y(), 100);
  EXPECT_EQ(lane.widgets<QWidget>(e.id)[1]->y(), 110);  // under the first

  EXPECT_FALSE(lane.sync(e));
  EXPECT_EQ(made, 2);

  const QPointer<QWidget> a = lane.first<QWidget>(e.id);
  const QPointer<QWidget> bb = lane.widgets<QWidget>(e.id)[1];
  e.voiceGroupIDs = {"bb", "ccc"};
  EXPECT_TRUE(lane.sync(e));
  EXPECT_EQ(names(e.id), (QStringList{"bb", "ccc"}));
  EXPECT_EQ(made, 3);
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(lane.first<QWidget>(e.id), bb.data());
  EXPECT_EQ(lane.room(e.id, 300), 50);

  e.voiceGroupIDs = {};
  EXPECT_TRUE(lane.sync(e));
  EXPECT_FALSE(lane.has(e.id));
  EXPECT_TRUE(bb.isNull());
  EXPECT_EQ(lane.room(e.id, 300), 0);

  AgentChatEntry other = AgentChatEntry::assistant("more voices");
  other.voiceGroupIDs = {"d"};
  lane.sync(other);
  const QPointer<QWidget> d = lane.first<QWidget>(other.id);
  EXPECT_EQ(lane.keepOnly({e.id}), QList<QUuid>{other.id});
  EXPECT_TRUE(d.isNull());
  EXPECT_TRUE(lane.isEmpty());
}

}  // namespace
