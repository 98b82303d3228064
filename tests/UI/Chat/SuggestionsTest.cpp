// The suggestion engine's rules over small documents and transcripts, the
// smart pills asked of the model on the stand-in backend, the pill bar's
// priority and taps, and the flow that wraps pills.

#include "ChatFixture.h"

#include "UI/Chat/ChatActionPills.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Common/PillFlow.h"

#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Model/ModelJson.h"

#include "Agent/Model/AnthropicClient.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// The account and timing helpers of the agent's tests, built into this binary.
#include "support/AgentTestSupport.h"

namespace {

QList<SpokenWord> spoken(const QStringList& words, double gap = 0.1, double start = 0) {
  QList<SpokenWord> out;
  double t = start;
  for (const QString& w : words) {
    out.append({w, t, t + 0.3});
    t += 0.3 + gap;
  }
  return out;
}

QStringList plain(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out.append(QString("word%1").arg(i));
  return out;
}

struct Engine : ChatFixture {
  QHash<QUrl, SpokenTranscript> transcripts;
  std::unique_ptr<SuggestionEngine> engine;
  const QUrl film = QUrl::fromLocalFile("/media/talk.mov");
  bool useModel = false;  // smart pills from the stand-in backend, else none
  int smartAsks = 0;

  void make() {
    engine = std::make_unique<SuggestionEngine>(
        store, hub, [this](const QUrl& url) -> std::optional<SpokenTranscript> {
          if (!transcripts.contains(url)) return std::nullopt;
          return transcripts.value(url);
        });
    if (!useModel)
      engine->setSmartFetch(
          [this](QString, QString, QString) -> QCoro::Task<QList<AgentSuggestion>> {
            ++smartAsks;
            co_return QList<AgentSuggestion>{};
          });
  }
  void TearDown() override {
    engine.reset();
    ChatFixture::TearDown();
  }
  void oneClip(double sourceStart = 0, double length = 1000) {
    ProjectState s;
    VideoClip c;
    c.name = "talk";
    c.sourceURL = film;
    c.sourceStart = sourceStart;
    c.sourceDuration = length;
    s.clips.append(c);
    store.load(s);
  }
  QStringList ids() const {
    QStringList out;
    for (const auto& s : engine->suggestions()) out.append(s.id);
    return out;
  }
  QStringList labels() const {
    QStringList out;
    for (const auto& s : engine->suggestions()) out.append(s.label);
    return out;
  }
};

TEST_F(Engine, SpeechRules) {
  struct Case {
    const char* name;
    QList<SpokenWord> words;
    QStringList labels;
  };
  const Case cases[] = {
      {"nothing said", {}, {}},
      {"one filler", spoken({"so", "Um,"}), {"Cut the um"}},
      {"three fillers with punctuation and case",
       spoken({"UMM!", "uh", "erm", "umbrella", "hmmm"}),
       {"Cut 3 ums"}},
      {"one long pause is not enough", spoken({"a", "b"}, 0.9), {}},
      {"a gap of exactly 0.8 s is no pause", spoken({"a", "b", "c"}, 0.8), {}},
      {"two pauses", spoken({"a", "b", "c"}, 0.81), {"Tighten 2 pauses"}},
      {"seven words", spoken(plain(7)), {}},
      {"eight words: music and captions", spoken(plain(8)), {"Add music", "Caption it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transcripts = {{film, {QString(), c.words}}};
    make();
    oneClip();
    engine->refresh();
    EXPECT_EQ(labels(), c.labels);
  }
}

TEST_F(Engine, RangesCountTheirOwnWords) {
  transcripts = {{film, {QString(), spoken({"um", "um", "a", "b"}, 0.1, 0)}}};
  make();
  // A word that ends exactly where the range starts is outside it.
  oneClip(0.3, 100);
  engine->refresh();
  EXPECT_EQ(labels(), QStringList{"Cut the um"});

  // A video clip and an unmuted audio clip over the same stretch count twice;
  // a muted one counts nothing; an unlinked audio clip removes "Add music".
  ProjectState s = store.state();
  s.clips[0].sourceStart = 0;
  AudioClip a;
  a.sourceURL = film;
  a.sourceDuration = 100;
  s.audio = {a};
  store.load(s);
  engine->refresh();
  EXPECT_EQ(labels(), (QStringList{"Cut 4 ums", "Caption it"}));
  s.audio[0].isMuted = true;
  store.load(s);
  engine->refresh();
  EXPECT_EQ(labels(), QStringList{"Cut 2 ums"});
}

TEST_F(Engine, AtMostFourAndTakenPillsStayGone) {
  QStringList words = plain(40);
  words[3] = "um";
  transcripts = {{film, {QString(), spoken(words, 0.1)}}};
  // Two pauses as well.
  transcripts[film].words[10].start += 1;
  transcripts[film].words[10].end += 1;
  transcripts[film].words[20].start += 1;
  transcripts[film].words[20].end += 1;
  make();
  oneClip();
  engine->refresh();
  EXPECT_EQ(ids(), (QStringList{"ums", "pauses", "score", "voice-teach"}));
  EXPECT_EQ(smartAsks, 1);  // forty words: the file is asked about once

  engine->consume(engine->suggestions()[0]);
  EXPECT_EQ(ids(), (QStringList{"pauses", "score", "voice-teach"}));
  engine->refresh();  // the fifth shows at the next refresh
  EXPECT_EQ(ids(), (QStringList{"pauses", "score", "voice-teach", "captions"}));

  // Taking "voice-teach" runs its action, which consumes it.
  engine->suggestions()[2].action();
  hub.post("qor.transcriptReady");  // speech pills may return; voice-teach does not
  EXPECT_EQ(ids(), (QStringList{"ums", "pauses", "score", "captions"}));
}

TEST_F(Engine, TheVoicePillGoesOnceAVoiceIsLearned) {
  QTemporaryDir data;
  VoiceRegistry voices(data.path());
  transcripts = {{film, {QString(), spoken(plain(40))}}};
  make();
  engine->setVoiceRegistry(voices);
  oneClip();
  engine->refresh();
  ASSERT_TRUE(labels().contains("Teach qor your voice"));

  // The registry's change refreshes at once, without the store's delay.
  GlobalVoice mine;
  mine.voiceId = "cloned-1";
  ASSERT_TRUE(voices.registerVoice(mine));
  EXPECT_FALSE(ids().contains("voice-teach"));

  // Refreshes answer from the registry, not from the file.
  ASSERT_TRUE(QFile::remove(voices.cataloguePath()));
  engine->refresh();
  EXPECT_FALSE(ids().contains("voice-teach"));

  voices.removeAll();
  EXPECT_TRUE(ids().contains("voice-teach"));
}

// A group of takes at the given source stretches.
TakeDetection::Group takesAt(const QList<std::pair<double, double>>& spans) {
  TakeDetection::Group g;
  for (const auto& [start, end] : spans) g.takes.append({QStringLiteral("take"), start, end});
  return g;
}

TEST_F(Engine, RepeatedTakesInTheCutOfferTheBestTake) {
  struct Case {
    const char* name;
    QList<TakeDetection::Group> groups;
    QStringList labels;
  };
  const Case cases[] = {
      {"no groups", {}, {}},
      {"one repeated sentence", {takesAt({{1, 2}, {3, 4}})}, {"Keep the best take"}},
      {"two", {takesAt({{1, 2}, {3, 4}}), takesAt({{5, 6}, {7, 8}})}, {"Keep the best takes (2)"}},
      {"one take outside the clip does not count", {takesAt({{1, 2}, {20, 21}})}, {}},
      {"a take ending where the clip starts is outside it", {takesAt({{0, 0.5}, {1, 2}})}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transcripts = {{film, {QString(), spoken({"a"})}}};
    make();
    engine->setNeighbours({[&c, this](const QUrl& url) {
                             return url == film ? c.groups : QList<TakeDetection::Group>{};
                           },
                           {},
                           {},
                           {}});
    oneClip(0.5, 10);  // source 0.5 to 10.5
    engine->refresh();
    EXPECT_EQ(labels(), c.labels);
  }
}

TEST_F(Engine, NoisySpeechOffersACleanUpOfItsClipOnce) {
  struct Case {
    const char* name;
    int words;  // in the audio clip's own stretch
    std::optional<double> snr;
    bool enhanced = false;
    bool pill = false;
    int measured = 1;
  };
  const Case cases[] = {
      {"noisy", 8, 14.9, false, true},
      {"15 dB is clean enough", 8, 15.0},
      {"no measurement", 8, std::nullopt},
      {"seven words are not measured", 7, 14.9, false, false, 0},
      {"already enhanced", 8, 14.9, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transcripts = {{film, {QString(), spoken(plain(c.words))}}};
    make();
    int measured = 0;
    QList<QUuid> enhanced;
    engine->setNeighbours({{},
                           [&](QUrl, double, double) -> QCoro::Task<std::optional<double>> {
                             ++measured;
                             co_return c.snr;
                           },
                           [&](const QUuid&) { return c.enhanced; },
                           [&](const QUuid& id) { enhanced.append(id); }});
    ProjectState s;
    AudioClip a;
    a.sourceURL = film;
    a.sourceDuration = 100;
    a.linkID = QUuid::createUuid();
    s.audio = {a};
    store.load(s);
    engine->refresh();
    // The measurement answers and refreshes by itself; a second refresh
    // measures nothing more.
    TestSupport::waitUntil([&] { return measured == c.measured; });
    engine->refresh();
    EXPECT_EQ(measured, c.measured);
    const QString id = "enhance:" + uuidText(a.id);
    ASSERT_EQ(ids().contains(id), c.pill) << ids().join(", ").toStdString();
    if (!c.pill) continue;
    EXPECT_EQ(labels().at(ids().indexOf(id)), QStringLiteral("Clean up the sound"));
    const AgentSuggestion pill = engine->suggestions().at(ids().indexOf(id));
    pill.action();
    EXPECT_EQ(enhanced, QList<QUuid>{a.id});
    EXPECT_FALSE(ids().contains(id));
    engine->refresh();
    EXPECT_FALSE(ids().contains(id)) << "taken once, not offered again";
  }
}

TEST_F(Engine, ApprovePlanPill) {
  make();
  ProjectState s;
  EditPlan plan;
  plan.status = EditPlan::Status::draft;
  s.plan = plan;
  store.load(s);
  engine->refresh();
  EXPECT_TRUE(engine->suggestions().isEmpty());

  s.plan->status = EditPlan::Status::validated;
  store.load(s);
  engine->refresh();
  ASSERT_EQ(ids(), QStringList{"approve-plan:0"});

  QString posted;
  hub.addObserver("qor.submitPrompt", [&](const QVariant& v) { posted = v.toString(); });
  const qint64 revision = store.revision();
  engine->suggestions()[0].action();
  EXPECT_EQ(store.state().plan->status, EditPlan::Status::approved);
  EXPECT_TRUE(store.state().plan->approvedAt);
  EXPECT_EQ(store.revision(), revision + 1);
  EXPECT_EQ(posted, SuggestionEngine::kApprovePrompt);
  engine->refresh();
  EXPECT_TRUE(engine->suggestions().isEmpty());
}

TEST(SmartReply, Parsing) {
  struct Case {
    const char* name;
    QString reply;
    QStringList labels;
  };
  const QString two =
      R"([{"label":"Cut the retake","prompt":"p1"},{"label":"Title it","prompt":"p2"}])";
  const Case cases[] = {
      {"plain array", two, {"Cut the retake", "Title it"}},
      {"fenced", "```json\n" + two + "\n```", {"Cut the retake", "Title it"}},
      {"prose before", "Here you go: " + two, {}},
      {"missing key", R"([{"label":"x"}])", {}},
      {"three pills: first two",
       R"([{"label":"a","prompt":"1"},{"label":"b","prompt":"2"},{"label":"c","prompt":"3"}])",
       {"a", "b"}},
      {"long label cut to 28",
       R"([{"label":"abcdefghijklmnopqrstuvwxyz1234","prompt":"keep it all"}])",
       {"abcdefghijklmnopqrstuvwxyz12"}},
      {"empty array", "[]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pills = SuggestionEngine::parseSmartReply(c.reply, "talk.mov");
    QStringList labels;
    for (const auto& p : pills) labels.append(p.label);
    EXPECT_EQ(labels, c.labels);
    for (qsizetype i = 0; i < pills.size(); ++i) {
      EXPECT_EQ(pills[i].id, "smart:talk.mov:" + QString::number(i));
      EXPECT_EQ(pills[i].icon, "scissors");
    }
  }
  EXPECT_EQ(SuggestionEngine::parseSmartReply(
                R"([{"label":"abcdefghijklmnopqrstuvwxyz1234","prompt":"keep it all"}])", "f")[0]
                .prompt,
            "keep it all");
}

struct Smart : Engine {
  StandInBackend backend;
  AgentTestSupport::TestAccount account{AgentTestSupport::session()};
  void SetUp() override {
    Engine::SetUp();
    useModel = true;
    backend.useAsBackend();
    AnthropicClient::setTiming(AgentTestSupport::fastTiming());
  }
  void TearDown() override {
    Engine::TearDown();
    AnthropicClient::setTiming({});
  }
  qsizetype asked() const { return backend.requests(ModelScript::kRoute).size(); }
};

TEST_F(Smart, AsksOncePerFileWithTwelveWordsAndShowsTheAnswer) {
  backend.setHandler(ModelScript::kRoute, [](const StandInBackend::Request&) {
    return StandInBackend::Reply::json(
        200,
        QJsonObject{
            {"content", QJsonArray{ModelScript::text(
                            R"([{"label":"Cut the retake","prompt":"Cut the second take."}])")}}});
  });
  const QUrl other = QUrl::fromLocalFile("/media/pitch.mov");
  transcripts = {{film, {"eleven words only", spoken(plain(11))}},
                 {other, {"twelve words", spoken(plain(12))}}};
  make();
  oneClip();
  engine->refresh();
  QTest::qWait(50);
  EXPECT_EQ(asked(), 0);

  // Twelve words in two clips of the same file: one request, named after the first clip.
  ProjectState s = store.state();
  for (const char* name : {"first", "second"}) {
    VideoClip c = s.clips[0];
    c.id = QUuid::createUuid();
    c.name = name;
    c.sourceURL = other;
    s.clips.append(c);
  }
  store.load(s);
  engine->refresh();
  engine->refresh();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return ids().contains("smart:pitch.mov:0"); }));
  EXPECT_EQ(asked(), 1);
  const QJsonObject body = backend.requests(ModelScript::kRoute)[0].json();
  EXPECT_TRUE(QJsonDocument(body).toJson().contains("Transcript of \\\"first\\\""));
  engine->refresh();
  EXPECT_EQ(asked(), 1);
}

TEST_F(Smart, AFailedAnswerIsNotAskedAgain) {
  backend.setHandler(ModelScript::kRoute, [](const StandInBackend::Request&) {
    return StandInBackend::Reply::json(
        200, QJsonObject{{"content", QJsonArray{ModelScript::text("Sure! [] ")}}});
  });
  transcripts = {{film, {"text", spoken(plain(12))}}};
  make();
  oneClip();
  engine->refresh();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return asked() == 1; }));
  QTest::qWait(100);
  engine->refresh();
  QTest::qWait(50);
  EXPECT_EQ(asked(), 1);
  EXPECT_FALSE(ids().contains("smart:talk.mov:0"));
}

struct Pills : Engine {};

TEST_F(Pills, PriorityAndTaps) {
  transcripts = {{film, {QString(), spoken({"um", "a"})}}};
  make();
  oneClip();
  engine->refresh();
  ChatActionPills bar(*session, *ui, *engine);
  bar.resize(360, 80);
  bar.show();
  QTest::qWait(20);
  ASSERT_TRUE(bar.row());
  EXPECT_EQ(bar.row()->pills().size(), 1);

  // Quick replies come first; their pills have no icon.
  session->setQuickReplies({"Yes", "No"});
  ASSERT_TRUE(bar.row());
  ASSERT_EQ(bar.row()->pills().size(), 2);
  EXPECT_EQ(bar.row()->pills()[0]->suggestion().id, "reply:Yes");
  EXPECT_TRUE(bar.row()->pills()[0]->suggestion().icon.isEmpty());
  EXPECT_EQ(bar.row()->pills()[1]->entranceDelayMs(), 60);

  // A reply tap sends exactly its text with no context.
  QTest::qWait(20);
  QTest::mouseClick(bar.row()->pills()[1], Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isRunning(); }));
  EXPECT_EQ(session->entries().first().text, "No");
  EXPECT_FALSE(session->entries().first().contextLabel);
  EXPECT_FALSE(bar.row());  // nothing while running
  finishRun = true;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }));
  finishRun = false;

  // A suggestion tap from the projects home: consumed, editor opened, sent.
  session->setQuickReplies({});
  ui->setIsShowingProjects(true);
  ASSERT_TRUE(bar.row());
  QTest::qWait(20);
  QTest::mouseClick(bar.row()->pills()[0], Qt::LeftButton);
  EXPECT_FALSE(ids().contains("ums"));
  EXPECT_FALSE(ui->isShowingProjects());
  EXPECT_TRUE(ui->hasEnteredEditor());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isRunning(); }));
  EXPECT_TRUE(session->entries().last().text.startsWith("Cut every filler word"));
}

// A draft plan that failed the plan check holds every edit back: the bar
// says so in the approval pill's place, its tooltip lists the problems, and
// a tap asks the agent to fix exactly those. A plan rewritten with other
// problems is offered again; a draft without problems offers nothing.
TEST_F(Pills, ADraftPlanThatFailedItsCheckOffersToFixIt) {
  make();
  ProjectState s;
  EditPlan plan;
  plan.markdown = "# Plan";
  plan.status = EditPlan::Status::draft;
  s.plan = plan;
  store.load(s);
  engine->refresh();
  EXPECT_TRUE(engine->suggestions().isEmpty()) << "a draft without problems";

  s.plan->violations = {"No timecodes: give each section its time range.",
                        "Unknown tool: slice_clip."};
  store.load(s);
  engine->refresh();
  ChatActionPills bar(*session, *ui, *engine);
  bar.resize(360, 80);
  bar.show();
  QTest::qWait(20);
  ASSERT_TRUE(bar.row());
  ASSERT_EQ(bar.row()->pills().size(), 1);
  ActionPill* pill = bar.row()->pills()[0];
  const QString firstId = pill->suggestion().id;
  EXPECT_TRUE(firstId.startsWith("fix-plan:")) << firstId.toStdString();
  EXPECT_EQ(pill->suggestion().label, "Plan draft \u00b7 fix 2 problems");
  for (const QString& v : s.plan->violations) EXPECT_TRUE(pill->toolTip().contains(v));

  QTest::mouseClick(pill, Qt::LeftButton);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isRunning(); }));
  const QString sent = session->entries().first().text;
  EXPECT_TRUE(sent.contains("Unknown tool: slice_clip.")) << sent.toStdString();
  EXPECT_TRUE(sent.contains("write_plan"));
  finishRun = true;
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }));
  finishRun = false;
  engine->refresh();
  EXPECT_FALSE(ids().contains(firstId)) << "taken once";

  s.plan->violations = {"Unknown tool: slice_clip."};
  store.load(s);
  engine->refresh();
  ASSERT_EQ(engine->suggestions().size(), 1);
  EXPECT_NE(engine->suggestions()[0].id, firstId);
  EXPECT_EQ(engine->suggestions()[0].label, "Plan draft \u00b7 fix 1 problem");
}

TEST(PillFlowLayout, WrapsAndCentres) {
  const QList<QSizeF> three(3, QSizeF(100, 20));
  const auto left = PillFlow::place(three, QRectF(0, 0, 250, 100), 6, false);
  EXPECT_EQ(left, (QList<QRectF>{{0, 0, 100, 20}, {106, 0, 100, 20}, {0, 26, 100, 20}}));
  EXPECT_EQ(PillFlow::size(three, 250, 6), QSizeF(250, 46));
  const auto centred = PillFlow::place(three, QRectF(0, 0, 250, 100), 6, true);
  EXPECT_EQ(centred[0].left(), 22);
  EXPECT_EQ(centred[2].left(), 75);
  EXPECT_EQ(PillFlow::size({}, 250, 6).height(), 0);
  const QSizeF unbounded = PillFlow::size(three, std::nullopt, 6);
  EXPECT_EQ(unbounded.height(), 20);
  EXPECT_TRUE(std::isinf(unbounded.width()));
  // A pill wider than the bounds sits alone and runs past the edge.
  const auto wide = PillFlow::place({{300, 20}, {50, 20}}, QRectF(0, 0, 250, 100), 6, false);
  EXPECT_EQ(wide[1].topLeft(), QPointF(0, 26));
}

}  // namespace
