// Tracking a subject named in words against the mask service on the
// loopback stand-in: the requests in order with their headers, the polling
// schedule on a fake clock, shared runs, the coverage shortcut, every
// failure text, refused upload addresses, a stop mid-poll, and the proxy
// removed on every way out.

#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Subject/MatteStore.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Engine/Subject/SubjectTracker.h"
#include "Platform/UserDefaults.h"
#include "support/HostedAttacks.h"
#include "support/MaskStandIn.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace subjecttracking {

using SubjectTracker::Request;
using SubjectTracker::Summary;

// Runs the event loop until `task` ends; its value, or its exception again.
template <class T>
T finish(QCoro::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto runner = [&]() -> QCoro::Task<> {
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  auto running = runner();
  TestSupport::waitUntil([&] { return done; });
  if (error) std::rethrow_exception(error);
  if (!value) throw std::runtime_error("the call did not end");
  return std::move(*value);
}

// A tracked summary; a failure thrown again as its QorError.
template <class T>
T finish(QCoro::Task<Result<T>> task) {
  Result<T> got = finish<Result<T>>(std::move(task));
  if (!got) throw got.error();
  return got.take();
}

// The footage: made once per process with the ffmpeg command.
QString footage(const QString& name, const QString& lavfi) {
  static QHash<QString, QString> made;
  if (made.contains(name)) return made.value(name);
  const QString dir = TestSupport::sandboxRoot() + QStringLiteral("/tracker-footage");
  QDir().mkpath(dir);
  const QString out = dir + '/' + name;
  const bool ok =
      TestSupport::runFfmpeg({"-y", "-f", "lavfi", "-i", lavfi, "-t", "3", "-pix_fmt", "yuv420p",
                              "-c:v", "libx264", "-preset", "ultrafast", out});
  made.insert(name, ok ? out : QString());
  return made.value(name);
}
QUrl clip30() {
  return QUrl::fromLocalFile(footage("walk30.mp4", "testsrc2=size=320x180:rate=30"));
}
QUrl clip24() {
  return QUrl::fromLocalFile(footage("walk24.mp4", "testsrc2=size=320x180:rate=24"));
}

const QSize kProxy{320, 180};  // below the height limit: the source's size
const QRect kBall{40, 30, 50, 20};

struct Tracking : ::testing::Test {
  StandInBackend backend;
  MaskStandIn masks{backend};
  QTemporaryDir dir;
  std::unique_ptr<SubjectMaskCache> cache;
  QString proxies;
  std::chrono::milliseconds clock{0};
  QList<qint64> pauses;  // ms, in order
  std::function<void()> onPause;
  bool signedIn = true;
  int absorbed = 0;
  QStringList lines;
  SubjectTracker::Options options;

  void SetUp() override {
    ASSERT_FALSE(clip30().toLocalFile().isEmpty());
    cache = std::make_unique<SubjectMaskCache>(SubjectMaskCache::Options{
        dir.filePath("mattes"),
        [](const QImage&, const SubjectMaskMode&, std::optional<int>) { return QImage(); }});
    proxies = dir.filePath("proxies");
    QDir().mkpath(proxies);
    HostedRoutes::install(
        {[this](HostedRoutes::Service service) -> QCoro::Task<HostedRoutes::Route> {
           EXPECT_EQ(service, HostedRoutes::Service::mask);
           if (!signedIn) throw HostedRoutes::SignedOut(QStringLiteral("Sign in."));
           HostedRoutes::Route r;
           r.url = masks.routeUrl();
           r.headers = {{"Authorization", "Bearer token-1"},
                        {"apikey", StandInBackend::anonKey()},
                        {"Content-Type", "application/json"}};
           co_return r;
         },
         [this](const QNetworkReply&) { ++absorbed; }});
    SubjectTracker::Options& o = options;
    o.now = [this] { return clock; };
    o.sleep = [this](std::chrono::milliseconds ms, CancelFlag cancel) -> QCoro::Task<> {
      pauses << ms.count();
      clock += ms;
      if (onPause) onPause();
      cancel.throwIfCancelled();
      co_return;
    };
    o.allowPrivate = [this](const QUrl& url) { return masks.isStandIn(url); };
    o.cache = cache.get();
    o.proxyFolder = proxies;
    o.progress = [this](const QString& line) { lines << line; };
    SubjectTracker::setOptions(o);
    masks.frameRle = [](int) { return QJsonValue(MaskStandIn::rectangleRle(kProxy, kBall)); };
  }
  void TearDown() override {
    EXPECT_TRUE(TestSupport::waitUntil([] { return SubjectTracker::runningCount() == 0; }));
    SubjectTracker::setOptions({});
    HostedRoutes::install({});
    UserDefaults::standard().remove(QString::fromLatin1(SubjectTracker::kHostedSetting));
  }

  static Request ask(const QString& prompt, QUrl url = clip30(), double from = 1.0,
                     double to = 2.0) {
    Request r;
    r.url = std::move(url);
    r.from = from;
    r.to = to;
    r.prompt = prompt;
    return r;
  }
  static QString textOf(const Result<Summary>& got) {
    if (got) return QStringLiteral("succeeded");
    return got.error().isCancelled() ? QStringLiteral("cancelled") : got.error().reason;
  }
  // The failure text of a call, or "succeeded", into `out` when it ends.
  static QCoro::Task<> outcome(Request r, std::optional<QString>& out) {
    const Result<Summary> got = co_await SubjectTracker::track(r);
    out = textOf(got);
  }
  // The failure text of a call, or "succeeded".
  static QString failureOf(const Request& r) {
    return textOf(finish<Result<Summary>>(SubjectTracker::track(r)));
  }
  MatteStore::Series series(const QString& prompt, QUrl url = clip30()) {
    return cache->series(url, SubjectMaskMode::tracked(prompt), std::nullopt);
  }
  bool proxyFolderEmpty() const {
    return QDir(proxies).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty();
  }
};

TEST(SubjectTrackerPieces, RunLengthTextsIntoMattes) {
  const QSize four{4, 4};
  auto set = [](const QImage& m) {
    QList<QPoint> on;
    for (int y = 0; y < m.height(); ++y)
      for (int x = 0; x < m.width(); ++x)
        if (m.pixelColor(x, y).value() == 255) on << QPoint(x, y);
    return on;
  };
  struct Case {
    const char* name;
    QJsonValue entry;
    QList<QPoint> on;
  } cases[] = {
      {"two runs", QJsonValue("0 3 10 2"), {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {3, 2}}},
      {"a run over a row end", QJsonValue("3 2"), {{3, 0}, {0, 1}}},
      {"cut at the last pixel", QJsonValue("14 9"), {{2, 3}, {3, 3}}},
      {"start at the end sets nothing", QJsonValue("16 4"), {}},
      {"a negative start is dropped", QJsonValue("-5 1 2"), {{1, 0}, {2, 0}}},
      {"junk and spaces passed over", QJsonValue("  x 5  1 y"), {{1, 1}}},
      {"a last number alone ignored", QJsonValue("0 1 7"), {{0, 0}}},
      {"a list is united", QJsonArray{"0 1", "15 1", 3}, {{0, 0}, {3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool subject = false;
    const QImage m = SubjectTracker::matteFromRle(c.entry, four, &subject);
    ASSERT_EQ(m.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(m.size(), four);
    EXPECT_EQ(set(m), c.on);
    EXPECT_EQ(subject, !c.on.isEmpty());
  }
  EXPECT_TRUE(SubjectTracker::matteFromRle(QJsonValue(7), four).isNull());
  EXPECT_TRUE(SubjectTracker::matteFromRle(QJsonValue(), four).isNull());
}

TEST(SubjectTrackerPieces, ProxySizesAndNames) {
  EXPECT_EQ(SubjectTracker::proxySize({1920, 1080}), QSize(960, 540));
  EXPECT_EQ(SubjectTracker::proxySize({720, 480}), QSize(720, 480));
  EXPECT_EQ(SubjectTracker::proxySize({1080, 1350}), QSize(432, 540));
  const QRegularExpression name(QStringLiteral("^qor-[0-9A-F]{8}\\.mp4$"));
  const QString a = SubjectTracker::uploadFileName(), b = SubjectTracker::uploadFileName();
  EXPECT_TRUE(name.match(a).hasMatch()) << a.toStdString();
  EXPECT_NE(a, b);
}

TEST(SubjectTrackerPieces, ServiceTextsCleanedAndCut) {
  EXPECT_EQ(SubjectTracker::cleanServiceText("<b>Quota</b> exceeded,\n try <a href='x'>later</a>"),
            "Quota exceeded, try later");
  EXPECT_EQ(SubjectTracker::cleanServiceText("<script>alert(1)</script>ok"), "alert(1)ok");
  EXPECT_EQ(SubjectTracker::cleanServiceText("a\u202Eb"), "a b");
  const QString cut = SubjectTracker::cleanServiceText(QString(500, 'x'));
  EXPECT_EQ(cut.size(), 200);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
}

// The whole run: upload, PUT, submit, polls, result, in that order with
// their headers; the pauses 2, 2.5 … 5 s; the rectangle stored at every
// tick of the range; the proxy gone.
TEST_F(Tracking, TracksThroughTheRouteInOrder) {
  masks.pollsToFinish = 9;
  Request r = ask("The  Ball");
  r.threshold = 0.3;
  const Summary s = finish(SubjectTracker::track(r));

  QStringList expected{"upload", "PUT", "submit"};
  for (int i = 0; i < 9; ++i) expected << "status";
  expected << "result";
  EXPECT_EQ(masks.actions(), expected);
  EXPECT_EQ(pauses, (QList<qint64>{2000, 2500, 3000, 3500, 4000, 4500, 5000, 5000, 5000}));

  const QList<StandInBackend::Request> sent = masks.requests();
  ASSERT_EQ(sent.size(), expected.size());
  for (const StandInBackend::Request& q : sent) {
    if (q.method == "PUT") {
      EXPECT_EQ(q.header("Content-Type"), "video/mp4");
      EXPECT_FALSE(q.hasHeader("Authorization"));  // the storage address gets no token
      EXPECT_GT(q.body.size(), 1000);
      EXPECT_EQ(q.body.mid(4, 4), "ftyp");  // an MPEG-4 movie
      continue;
    }
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.header("Authorization"), "Bearer token-1");
    EXPECT_EQ(q.header("apikey"), StandInBackend::anonKey().toUtf8());
    EXPECT_EQ(q.header("Content-Type"), "application/json");
  }
  EXPECT_TRUE(QRegularExpression("^qor-[0-9A-F]{8}\\.mp4$")
                  .match(sent[0].json().value("fileName").toString())
                  .hasMatch());
  const QJsonObject submit = sent[2].json();
  EXPECT_EQ(submit.value("prompt").toString(), "the ball");
  EXPECT_EQ(submit.value("frames").toInt(), 31);  // ticks 30 … 60
  EXPECT_DOUBLE_EQ(submit.value("threshold").toDouble(), 0.3);
  EXPECT_EQ(submit.value("fileUrl").toString(),
            "storage://masks/" + sent[0].json().value("fileName").toString());
  EXPECT_EQ(sent[3].json().value("requestId").toString(), "mask-job-1");
  EXPECT_EQ(sent.last().json().value("requestId").toString(), "mask-job-1");
  EXPECT_EQ(absorbed, 12);  // every route answer, not the PUT

  EXPECT_EQ(s.prompt, "the ball");
  EXPECT_EQ(s.frames, 31);
  EXPECT_EQ(s.framesWithSubject, 31);
  EXPECT_FALSE(s.cached);
  EXPECT_DOUBLE_EQ(s.coverage, 1.0);
  ASSERT_EQ(s.ticks.size(), 31);
  EXPECT_EQ(s.ticks.front(), (Summary::Tick{30, true}));
  EXPECT_EQ(s.ticks.back(), (Summary::Tick{60, true}));

  for (qint64 tick : {30, 45, 60}) {
    SCOPED_TRACE(tick);
    const QImage m = cache->readFromDisk(series("the ball"), tick);
    ASSERT_EQ(m.size(), kProxy);
    int on = 0;
    for (int y = 0; y < m.height(); ++y)
      for (int x = 0; x < m.width(); ++x) {
        const bool inside = kBall.contains(x, y);
        const int v = m.pixelColor(x, y).value();
        on += v == 255;
        if (inside != (v == 255)) ADD_FAILURE() << x << "," << y;
      }
    EXPECT_EQ(on, kBall.width() * kBall.height());
  }
  EXPECT_EQ(lines.value(0), "Reading the footage for tracking");
  EXPECT_EQ(lines.value(1), "Uploading a small proxy (31 frames)");
  EXPECT_EQ(lines.value(2), "Tracking \"the ball\" through 31 frames");
  EXPECT_EQ(lines.value(3), "Masks arrived — storing them");
  EXPECT_TRUE(proxyFolderEmpty());
}

// Two spellings of one prompt at once share one run; the next call finds
// the range covered and sends nothing. Another prompt runs its own job.
TEST_F(Tracking, OneRunPerFileTicksAndPrompt) {
  masks.pollsToFinish = 3;
  std::optional<Summary> a, b, c;
  auto keep = [](QCoro::Task<Result<Summary>> t, std::optional<Summary>& into) -> QCoro::Task<> {
    Result<Summary> got = co_await std::move(t);
    if (!got) ADD_FAILURE() << got.error().reason.toStdString();
    into = got ? got.take() : Summary{};
  };
  auto ta = keep(SubjectTracker::track(ask("Red Car")), a);
  auto tb = keep(SubjectTracker::track(ask("red  car")), b);
  auto tc = keep(SubjectTracker::track(ask("blue car")), c);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return a && b && c; }));
  EXPECT_EQ(masks.actions().count("PUT"), 2);  // red car once, blue car once
  EXPECT_EQ(masks.actions().count("submit"), 2);
  EXPECT_EQ(a->prompt, "red car");
  EXPECT_EQ(a->frames, b->frames);
  EXPECT_EQ(a->ticks, b->ticks);
  EXPECT_EQ(c->prompt, "blue car");

  const qsizetype before = masks.requests().size();
  const Summary again = finish(SubjectTracker::track(ask("RED CAR")));
  EXPECT_TRUE(again.cached);
  EXPECT_EQ(again.frames, 31);
  EXPECT_EQ(again.framesWithSubject, 31);
  EXPECT_EQ(again.seconds, 0);
  EXPECT_EQ(masks.requests().size(), before);
}

// Coverage: above 90 % of the ticks with a frame sends nothing; 24 fps
// footage (a fifth of the ticks without a frame) is not tracked again; a
// reversed range counts as covered.
TEST_F(Tracking, CoveredRangesSendNothing) {
  const MatteStore::Series s = series("dog");
  const QImage blank = SubjectTracker::matteFromRle(QJsonValue("0 1"), kProxy);
  for (qint64 t = 30; t <= 58; ++t) cache->writeToDisk(blank, s, t);  // 29 of 31 ticks
  const Summary covered = finish(SubjectTracker::track(ask("dog")));
  EXPECT_TRUE(covered.cached);
  EXPECT_EQ(covered.frames, 31);
  EXPECT_TRUE(masks.requests().isEmpty());

  const Summary reversed = finish(SubjectTracker::track(ask("cat", clip30(), 2.0, 1.0)));
  EXPECT_TRUE(reversed.cached);
  EXPECT_EQ(reversed.frames, 1);
  EXPECT_TRUE(masks.requests().isEmpty());

  // 28 of the 31 ticks stored would be 90.3 %; 27 is not enough.
  const MatteStore::Series few = series("bird");
  for (qint64 t = 30; t <= 56; ++t) cache->writeToDisk(blank, few, t);
  (void)finish(SubjectTracker::track(ask("bird")));
  EXPECT_EQ(masks.actions().count("PUT"), 1);

  ASSERT_FALSE(clip24().toLocalFile().isEmpty());
  const Summary film = finish(SubjectTracker::track(ask("ball", clip24())));
  EXPECT_EQ(film.frames, 25);  // 24 frames a second over ticks 30 … 60
  EXPECT_DOUBLE_EQ(film.coverage, 1.0);
  const qsizetype sent = masks.requests().size();
  const Summary again = finish(SubjectTracker::track(ask("ball", clip24())));
  EXPECT_TRUE(again.cached);
  // Also in the next session (the ticks without a frame are kept on disk).
  SubjectTracker::setOptions(options);
  const Summary restarted = finish(SubjectTracker::track(ask("ball", clip24())));
  EXPECT_TRUE(restarted.cached);
  EXPECT_EQ(masks.requests().size(), sent);
}

// Every failure: its text, nothing stored, no run left, the proxy gone.
TEST_F(Tracking, FailureTexts) {
  using Reply = StandInBackend::Reply;
  struct Case {
    const char* name;
    std::function<void(Tracking&)> arrange;
    Request request;
    QString text;
    QStringList actions;  // what reached the stand-in
  };
  const QString audioOnly = [] {
    const QString out = TestSupport::sandboxRoot() + "/tracker-footage/tone.m4a";
    return TestSupport::runFfmpeg({"-y", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", out})
               ? out
               : QString();
  }();
  ASSERT_FALSE(audioOnly.isEmpty());
  auto queue = [](const QString& action, Reply reply) {
    return [action, reply](Tracking& t) { t.masks.enqueue(action, reply); };
  };
  const Case cases[] = {
      {"empty prompt", {}, ask("  \n "), "Say what to track.", {}},
      {"signed out",
       [](Tracking& t) { t.signedIn = false; },
       ask("ball"),
       "Sign in to track subjects — tracking runs on qor's servers.",
       {}},
      {"hosted tracking off",
       [](Tracking&) {
         UserDefaults::standard().setBool(QString::fromLatin1(SubjectTracker::kHostedSetting),
                                          false);
       },
       ask("ball"),
       SubjectTracker::hostedOffText(),
       {}},
      {"no video track",
       {},
       ask("ball", QUrl::fromLocalFile(audioOnly)),
       "Couldn't read the footage",
       {}},
      {"upload answer without uploadUrl",
       queue("upload", Reply::json(200, QJsonObject{{"fileUrl", "x"}})),
       ask("ball"),
       "Couldn't prepare the upload",
       {"upload"}},
      {"upload answer not an object",
       queue("upload", Reply::json(200, QJsonArray{1})),
       ask("ball"),
       "Couldn't prepare the upload",
       {"upload"}},
      {"PUT refused",
       [](Tracking& t) { t.masks.uploadStatus = 503; },
       ask("ball"),
       "Upload failed (503)",
       {"upload", "PUT"}},
      {"submit without requestId",
       queue("submit", Reply::json(200, QJsonObject{})),
       ask("ball"),
       "Tracking wasn't accepted",
       {"upload", "PUT", "submit"}},
      {"route error text, markup stripped",
       queue("submit", Reply::json(429, QJsonObject{{"error", "<b>Too many</b> tracking jobs"}})),
       ask("ball"),
       "Too many tracking jobs",
       {"upload", "PUT", "submit"}},
      {"route failure without a text",
       queue("status", Reply::text(502, "<html>bad</html>")),
       ask("ball"),
       "Tracking request failed (502)",
       {"upload", "PUT", "submit", "status"}},
      {"result not an object",
       queue("result", Reply::json(200, QJsonArray{})),
       ask("ball"),
       "Unreadable tracking result",
       {"upload", "PUT", "submit", "status", "result"}},
      {"result with an error",
       queue("result", Reply::json(200, QJsonObject{{"error", "GPU lost"}})),
       ask("ball"),
       "GPU lost",
       {"upload", "PUT", "submit", "status", "result"}},
      {"result without rle",
       queue("result", Reply::json(200, QJsonObject{{"masks", 1}})),
       ask("ball"),
       "No masks in the result",
       {"upload", "PUT", "submit", "status", "result"}},
      {"nothing found",
       [](Tracking& t) { t.masks.frameRle = [](int) { return QJsonValue(""); }; },
       ask("ball"),
       "Nothing matching \"ball\" was found in that footage.",
       {"upload", "PUT", "submit", "status", "result"}},
      {"http upload address",
       queue("upload", Reply::json(200, QJsonObject{{"uploadUrl", "http://example.com/up"},
                                                    {"fileUrl", "x"}})),
       ask("ball"),
       "The tracking service asked for an upload that isn't https, so nothing was sent.",
       {"upload"}},
      {"file upload address",
       queue("upload",
             Reply::json(200, QJsonObject{{"uploadUrl", "file:///tmp/x.mp4"}, {"fileUrl", "x"}})),
       ask("ball"),
       "The tracking service asked for an upload that isn't https, so nothing was sent.",
       {"upload"}},
      {"https upload address on this computer",
       queue("upload", Reply::json(200, QJsonObject{{"uploadUrl", "https://127.0.0.1:9/up"},
                                                    {"fileUrl", "x"}})),
       ask("ball"),
       "The tracking service asked for an upload to a private or unknown address, so nothing "
       "was sent.",
       {"upload"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tracking& t = *this;
    TearDown();
    SetUp();
    const qsizetype before = backend.requests().size();
    if (c.arrange) c.arrange(t);
    const Result<Summary> got = finish<Result<Summary>>(SubjectTracker::track(c.request));
    EXPECT_EQ(textOf(got), c.text);
    // Nobody signed in is the one failure told apart; the rest carry their sentence.
    if (!got)
      EXPECT_EQ(got.error().kind, c.text == SubjectTracker::notSignedInText()
                                      ? QorError::Kind::notSignedIn
                                      : QorError::Kind::hostedFailed);
    QStringList sent;
    for (const StandInBackend::Request& q : backend.requests().mid(before))
      sent << MaskStandIn::action(q);
    EXPECT_EQ(sent, c.actions);
    EXPECT_TRUE(cache->ticksOnDisk(series("ball")).isEmpty());
    EXPECT_TRUE(proxyFolderEmpty());
    EXPECT_TRUE(TestSupport::waitUntil([] { return SubjectTracker::runningCount() == 0; }));
    signedIn = true;
    masks.uploadStatus = 200;
    masks.frameRle = [](int) { return QJsonValue(MaskStandIn::rectangleRle(kProxy, kBall)); };
  }
}

// A hostile or broken mask route, at a status poll and at the result: each
// reply ends within the deadline, with memory bounded
// (HostedAttacks::kPeakGrowth), a short sentence, no matte stored and no
// proxy left.
TEST_F(Tracking, HostileRepliesEndShortAndKeepNothing) {
  using HostedAttacks::Attack;
  HostedAttacks::ShortLimits limits;
  struct Case {
    Attack attack;
    QString text;  // the failure begins so
  };
  const Case cases[] = {
      {Attack::hugeLengthCut, "The tracking service sent more than 4 MiB"},
      {Attack::cutWithinCap, "The reply of the tracking service was cut short"},
      {Attack::endless, "The tracking service sent more than 4 MiB"},
      {Attack::drip, "The tracking service did not answer within 3 seconds"},
      {Attack::hugeJsonError, "Tracking request failed (500)"},
      {Attack::longErrorText, HostedCall::cleanText(HostedAttacks::longErrorText())},
  };
  for (const char* action : {"status", "result"}) {
    for (const Case& c : cases) {
      limits.setFor(c.attack);
      SCOPED_TRACE(std::string(HostedAttacks::nameOf(c.attack)) + " at " + action);
      TearDown();
      SetUp();
      masks.enqueue(action, HostedAttacks::reply(c.attack, "application/json"));
      HostedAttacks::PeakMemory memory;
      QElapsedTimer clock;
      clock.start();
      const QString text = failureOf(ask("ball"));
      EXPECT_LT(clock.elapsed(), HostedAttacks::kEndWithin.count());
      EXPECT_LT(memory.growth(), HostedAttacks::kPeakGrowth);
      EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
      EXPECT_LE(text.size(), 200);
      EXPECT_TRUE(cache->ticksOnDisk(series("ball")).isEmpty());
      EXPECT_TRUE(proxyFolderEmpty());
    }
  }
}

// A run that found nothing stores nothing, so the next call tracks again.
TEST_F(Tracking, NothingFoundIsTrackedAgain) {
  masks.frameRle = [](int) { return QJsonValue(""); };
  EXPECT_EQ(failureOf(ask("ball")), "Nothing matching \"ball\" was found in that footage.");
  masks.frameRle = [](int) { return QJsonValue(MaskStandIn::rectangleRle(kProxy, kBall)); };
  const Summary s = finish(SubjectTracker::track(ask("ball")));
  EXPECT_EQ(s.framesWithSubject, 31);
  EXPECT_EQ(masks.actions().count("PUT"), 2);
}

// Polling ends at its deadline: 540 s of pauses, then the failure.
TEST_F(Tracking, PollingEndsAtItsDeadline) {
  masks.pollsToFinish = 1'000'000;
  const QString text = failureOf(ask("ball"));
  EXPECT_TRUE(text.startsWith("Tracking took longer than 9 minutes")) << text.toStdString();
  qint64 total = 0;
  for (qint64 p : pauses) total += p;
  EXPECT_GE(total, 540'000);
  EXPECT_LT(total - pauses.last(), 540'000);
  EXPECT_EQ(masks.actions().count("status"), pauses.size() - 1);
  EXPECT_FALSE(masks.actions().contains("result"));
  EXPECT_TRUE(proxyFolderEmpty());
}

// A stop mid-poll: no request after it, nothing stored, the proxy gone and
// no run left. A second caller of the same run keeps it going until it too
// stops.
TEST_F(Tracking, StopMidPoll) {
  masks.pollsToFinish = 100;
  Request first = ask("ball");
  Request second = ask("Ball");
  qsizetype sentAtStop = -1;
  onPause = [&] {
    if (pauses.size() == 2) first.cancel.cancel();
    if (pauses.size() == 4) {
      second.cancel.cancel();
      sentAtStop = backend.requests().size();
    }
  };
  std::optional<QString> a, b;
  auto ta = outcome(first, a);
  auto tb = outcome(second, b);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return a && b; }));
  EXPECT_EQ(*a, "cancelled");
  EXPECT_EQ(*b, "cancelled");
  EXPECT_TRUE(TestSupport::waitUntil([] { return SubjectTracker::runningCount() == 0; }));
  EXPECT_EQ(backend.requests().size(), sentAtStop);
  EXPECT_EQ(masks.actions().count("status"), 3);  // after pauses 1, 2 and 3
  EXPECT_EQ(masks.actions().count("PUT"), 1);
  EXPECT_TRUE(cache->ticksOnDisk(series("ball")).isEmpty());
  EXPECT_TRUE(proxyFolderEmpty());
}

// A stop while the proxy is written: nothing is sent at all.
TEST_F(Tracking, StopWhileTheProxyIsWritten) {
  Request r = ask("ball", clip30(), 0.0, 2.9);
  r.cancel.cancel();
  EXPECT_EQ(failureOf(r), "cancelled");
  Request late = ask("ball", clip30(), 0.0, 2.9);
  std::optional<QString> out;
  auto running = outcome(late, out);
  late.cancel.cancel();  // the encode has begun on the worker
  ASSERT_TRUE(TestSupport::waitUntil([&] { return out.has_value(); }));
  EXPECT_EQ(*out, "cancelled");
  EXPECT_TRUE(TestSupport::waitUntil([] { return SubjectTracker::runningCount() == 0; }));
  EXPECT_TRUE(masks.requests().isEmpty());
  EXPECT_TRUE(proxyFolderEmpty());
}

// Tools' tests answer with a fake instead of the service.
TEST_F(Tracking, FakeAnswersInstead) {
  SubjectTracker::installForTesting([](Request r) -> QCoro::Task<Result<Summary>> {
    Summary s;
    s.prompt = r.prompt;
    s.frames = 7;
    co_return s;
  });
  const Summary s = finish(SubjectTracker::track(ask("anything")));
  SubjectTracker::installForTesting({});
  EXPECT_EQ(s.frames, 7);
  EXPECT_TRUE(masks.requests().isEmpty());
}

}  // namespace subjecttracking
