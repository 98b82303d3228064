// The hosted understanding and reference-search clients against the
// loopback stand-in of their routes: what is sent, how an untrusted answer
// is read, the "not configured" answer, the kept answers, the signed-out
// client that sends nothing, and the excerpt of a local file.

#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Links/ReferenceSearch.h"
#include "Engine/Links/ReferenceUnderstanding.h"
#include "Platform/AppPaths.h"
#include "Platform/NotificationHub.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"
#include "support/UnderstandingStandIn.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

namespace RU = ReferenceUnderstanding;
using StyleReference::Shot;

template <class T>
T awaited(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

QList<Shot> shots(int count) {
  QList<Shot> out;
  for (int i = 0; i < count; ++i) {
    Shot s;
    s.startSeconds = 3.0 * i;
    s.durationSeconds = 3;
    out.append(s);
  }
  return out;
}

QJsonObject entry(int index, QJsonValue start = 0.0, QJsonValue end = 1.0) {
  return {{"index", index},   {"start", start},     {"end", end},
          {"shows", "a box"}, {"camera", "static"}, {"role", "hook"}};
}

QJsonObject mapOf(const QJsonArray& entries) {
  return {{"shots", entries}, {"structure", "hook then demo"}, {"signature", QJsonArray{"fast"}}};
}

const QUrl kLink("https://www.youtube.com/watch?v=abcdefghijk");

class HostedUnderstanding : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(AppPaths::dataFolder("reference-understanding")).removeRecursively();
    RU::setUnconfiguredThisSession(false);
    RU::setOptions({.allowPrivate = [this](const QUrl& url) { return service.isStandIn(url); }});
    HostedRoutes::install(service.port(&signedIn));
    service.shotMap = mapOf({entry(2, 6.0, 9.0), entry(0, 0.0, 3.0), entry(5), entry(1, 3.0, 6.0)});
  }
  void TearDown() override {
    HostedRoutes::install({});
    RU::setOptions({});
    RU::setUnconfiguredThisSession(false);
  }

  RU::Outcome<RU::Understood> understand(const RU::Source& source, int measured = 3) {
    return awaited(RU::understand(source, shots(measured), 3.0 * measured));
  }
  QString aFile(const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("movie bytes");
    return path;
  }

  QTemporaryDir dir;
  StandInBackend backend;
  UnderstandingStandIn service{backend};
  bool signedIn = true;
};

TEST_F(HostedUnderstanding, TheShotMapKeepsTheMeasuredIndicesInOrderAndIsKept) {
  const RU::Outcome<RU::Understood> got = understand(RU::Source::youtube(kLink));
  ASSERT_TRUE(got) << got.error().message.toStdString();
  QList<qint64> indices;
  for (const auto& s : got->map.shots) indices.append(s.index);
  EXPECT_EQ(indices, (QList<qint64>{0, 1, 2}));  // 5 is no measured shot
  EXPECT_EQ(got->map.structure, "hook then demo");
  EXPECT_FALSE(got->cached);

  ASSERT_EQ(service.requests().size(), 1);
  const QJsonObject sent = service.requests()[0].json();
  EXPECT_EQ(sent.value("mode"), "shotmap");
  EXPECT_EQ(sent.value("source").toObject(), (QJsonObject{{"youtube", kLink.toString()}}));
  EXPECT_EQ(sent.value("durationSeconds"), 9.0);
  EXPECT_EQ(sent.value("shots").toArray().size(), 3);
  EXPECT_EQ(sent.value("shots").toArray()[1].toObject(),
            (QJsonObject{{"index", 1}, {"start", 3.0}, {"end", 6.0}}));
  EXPECT_EQ(service.requests()[0].header("authorization"), "Bearer token-1");

  // Asked again: the kept answer, owner-only, and nothing sent.
  const RU::Outcome<RU::Understood> again = understand(RU::Source::youtube(kLink));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->map, got->map);
  EXPECT_TRUE(again->cached);
  EXPECT_EQ(service.requests().size(), 1);
  const QString folder = AppPaths::dataFolder("reference-understanding");
  EXPECT_EQ(TestSupport::fileMode(folder) & 0777, 0700u);
  const QStringList kept = QDir(folder).entryList(QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(TestSupport::fileMode(QDir(folder).filePath(kept[0])) & 0777, 0600u);

  // Without measured shots every index stays; the service's cache flag is read.
  service.cached = true;
  const RU::Outcome<RU::Understood> remote =
      awaited(RU::understand(RU::Source::youtube(QUrl("https://youtu.be/zzzzzzzzzzz")), {}, {}));
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->map.shots.size(), 4);
  EXPECT_TRUE(remote->cached);
  EXPECT_FALSE(service.requests().last().json().contains("durationSeconds"));
}

TEST_F(HostedUnderstanding, AnUntrustedMapThatDoesNotReadIsTheUnreadableMapError) {
  const double huge = 1e300;
  const struct {
    const char* name;
    QJsonValue map;
  } cases[] = {
      {"not an object", "three shots"},
      {"no map", QJsonValue()},
      {"shots not a list", QJsonObject{{"shots", "many"}, {"structure", ""}, {"signature", {}}}},
      {"an entry that is a number", mapOf({entry(0), 7})},
      {"a time that is text", mapOf({entry(0, "0:03", 1.0)})},
      {"a time out of bounds", mapOf({entry(0, 0.0, huge)})},
      {"a negative time", mapOf({entry(0, -2.0, 1.0)})},
      {"a negative index", mapOf({entry(-1)})},
      {"an entry without its camera",
       mapOf({QJsonObject{{"index", 0}, {"shows", "x"}, {"role", "x"}}})},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.shotMap = c.map;
    const RU::Outcome<RU::Understood> got =
        understand(RU::Source::youtube(QUrl(QString("https://youtu.be/case%1").arg(++n))));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "The understanding pass returned an unreadable shot map.");
  }
  // Too many entries.
  QJsonArray many;
  for (int i = 0; i <= RU::kMostShotEntries; ++i) many.append(entry(0));
  EXPECT_EQ(RU::readShotMap(mapOf(many), 0).error().message, RU::kUnreadableMap);
  // Nothing unreadable is kept.
  EXPECT_TRUE(
      QDir(AppPaths::dataFolder("reference-understanding")).entryList(QDir::Files).isEmpty());
}

TEST_F(HostedUnderstanding, NotConfiguredIsLearnedOnceAndNothingIsAskedAgain) {
  service.enqueue(UnderstandingStandIn::kRoute, UnderstandingStandIn::notConfigured());
  EXPECT_TRUE(awaited(RU::isAvailable()));
  const RU::Outcome<RU::Understood> got = understand(RU::Source::youtube(kLink));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, RU::kNotConfigured);
  EXPECT_TRUE(RU::unconfiguredThisSession());
  EXPECT_FALSE(awaited(RU::isAvailable()));
  const RU::Outcome<RU::WatchAnswer> watched =
      awaited(RU::watch(RU::Source::youtube(kLink), "What is shown?"));
  ASSERT_FALSE(watched);
  EXPECT_EQ(watched.error().message, RU::kNotConfigured);
  EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(HostedUnderstanding, AWatchUploadsTheFileWhenAskedAndTrimsTheAssessment) {
  const QString clip = aFile("excerpt.mp4");
  service.assessment = "  The box is shown at 00:03.\n";
  service.cached = true;
  const RU::Outcome<RU::WatchAnswer> got =
      awaited(RU::watch(RU::Source::file(QUrl::fromLocalFile(clip)), "Is the box shown?"));
  ASSERT_TRUE(got) << got.error().message.toStdString();
  EXPECT_EQ(*got, (RU::WatchAnswer{"done", "The box is shown at 00:03.", true}));
  ASSERT_EQ(service.requests().size(), 2);
  const QJsonObject first = service.requests()[0].json();
  EXPECT_EQ(first.value("mode"), "watch");
  EXPECT_EQ(first.value("question"), "Is the box shown?");
  EXPECT_EQ(first.value("source").toObject(),
            (QJsonObject{{"file", "excerpt.mp4"}, {"bytes", 11}}));
  ASSERT_EQ(service.uploads().size(), 1);
  EXPECT_EQ(service.uploads()[0].method, "PUT");
  EXPECT_EQ(service.uploads()[0].body, "movie bytes");
  EXPECT_EQ(service.requests()[1].json().value("source").toObject(),
            (QJsonObject{{"uploaded", "up-1"}}));

  // An empty or missing assessment is the Part's error, and is not kept.
  for (const QJsonValue& said : {QJsonValue(" \n "), QJsonValue(), QJsonValue(12)}) {
    service.assessment = said;
    const RU::Outcome<RU::WatchAnswer> blank =
        awaited(RU::watch(RU::Source::youtube(kLink), "Anything?"));
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message, "The watch pass returned no assessment.");
  }
  // An upload address off the stand-in and not https is refused, nothing sent.
  RU::setOptions({});
  const RU::Outcome<RU::WatchAnswer> refused =
      awaited(RU::watch(RU::Source::file(QUrl::fromLocalFile(aFile("other.mp4"))), "q"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.contains("isn't https"))
      << refused.error().message.toStdString();
  EXPECT_EQ(service.uploads().size(), 1);
}

// Text fit to show: no markup, no control or bidirectional character (a
// line break aside).
bool isPlain(const QString& text) {
  for (const QChar c : text) {
    if (c == u'\n') continue;
    if (c == u'<' || c == u'>' || c.category() == QChar::Other_Control ||
        c.category() == QChar::Other_Format)
      return false;
  }
  return true;
}

// What a hostile service writes into a text: markup, a right-to-left
// override, BEL and ESC; and the same cleaned.
const QString kHostile = QStringLiteral("<script>x()</script>A box \u202Eeulb\a turns\x1b[2J");
const QString kHostileCleaned = QStringLiteral("x()A box eulb turns [2J");

TEST_F(HostedUnderstanding, EveryTextOfAHostileShotMapIsCleanedAndBoundedAndKeptSo) {
  const QString flood = kHostile + QString(" <b>word</b>").repeated(580'000);  // about 7 MB
  const QString more = kHostile + QString(" <b>word</b>").repeated(5'000);
  QJsonObject first = entry(0, 0.0, 3.0);
  first["shows"] = flood;
  first["camera"] = kHostile;
  first["motion"] = more;
  first["text"] = more;
  first["spoken"] = more;
  first["role"] = kHostile;
  QJsonObject map = mapOf({first, entry(1, 3.0, 6.0)});
  map["structure"] = more;
  map["hook"] = more;
  QJsonArray words;
  for (int i = 0; i < 80; ++i) words.append(kHostile);
  words.append("<br>");  // nothing left of it
  map["signature"] = words;
  service.shotMap = map;

  const RU::Outcome<RU::Understood> got = understand(RU::Source::youtube(kLink));
  ASSERT_TRUE(got) << got.error().message.toStdString();
  ASSERT_EQ(got->map.shots.size(), 2);
  const StyleReference::ShotMap::Shot& s = got->map.shots[0];
  const struct {
    const char* name;
    QString text;
    qsizetype most;
    bool cut;
  } fields[] = {
      {"shows", s.shows, RU::kMostShowsCharacters, true},
      {"camera", s.camera, RU::kMostLabelCharacters, false},
      {"motion", s.motion.value_or(""), RU::kMostLabelCharacters, true},
      {"text", s.text.value_or(""), RU::kMostShowsCharacters, true},
      {"spoken", s.spoken.value_or(""), RU::kMostSpokenCharacters, true},
      {"role", s.role, RU::kMostLabelCharacters, false},
      {"structure", got->map.structure, RU::kMostStructureCharacters, true},
      {"hook", got->map.hook.value_or(""), RU::kMostShowsCharacters, true},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(f.text.startsWith(kHostileCleaned)) << f.text.left(80).toStdString();
    EXPECT_TRUE(isPlain(f.text));
    if (f.cut) {
      EXPECT_LE(f.text.size(), f.most);
      EXPECT_GE(f.text.size(), f.most - 5);  // cut at its bound, not before
      EXPECT_TRUE(f.text.endsWith(u'…'));
      EXPECT_TRUE(f.text.contains("word word"));  // the text between the tags stays
    } else {
      EXPECT_EQ(f.text, kHostileCleaned);
    }
  }
  EXPECT_EQ(got->map.signature, QStringList(RU::kMostSignatureWords, kHostileCleaned));
  EXPECT_EQ(got->map.shots[1].shows, "a box");

  // What is kept is the cleaned map, small, and it reads back the same.
  const QString folder = AppPaths::dataFolder("reference-understanding");
  const QFileInfoList kept = QDir(folder).entryInfoList(QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_LT(kept[0].size(), 64 * 1024);
  QFile file(kept[0].absoluteFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_FALSE(text.contains(u'\u202E'));
  EXPECT_FALSE(text.contains("<script>"));
  const RU::Outcome<RU::Understood> again = understand(RU::Source::youtube(kLink));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->cached);
  EXPECT_EQ(again->map, got->map);
  EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(HostedUnderstanding, AWatchAnswerIsCleanedKeepingItsLinesAndItsLength) {
  const QString sentences = [] {
    QStringList out;
    for (int i = 1; i <= 300; ++i) out << QString("Shot %1 shows a box.").arg(i);
    return out.join(' ');
  }();
  const QString emoji = QString("x").repeated(149) + QString("\U0001F3AC").repeated(120);
  const struct {
    const char* name;
    QString said;
    QString answer;  // empty: see `most`
  } cases[] = {
      {"markup, an override, BEL and ESC", kHostile, kHostileCleaned},
      {"lines stay, blank ones go", "First, a box.\n\n  Then <i>a ball</i>.\r\n",
       "First, a box.\nThen a ball."},
      {"a long answer stays whole", sentences, sentences},
      {"a word longer than a piece stays one word", QString("x").repeated(500),
       QString("x").repeated(500)},
      {"a pair is never split", emoji, emoji},
      {"past its bound it is cut", QString("word ").repeated(6000), {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.assessment = c.said;
    const RU::Outcome<RU::WatchAnswer> got =
        awaited(RU::watch(RU::Source::youtube(kLink), QString("Question %1?").arg(++n)));
    ASSERT_TRUE(got) << got.error().message.toStdString();
    EXPECT_TRUE(isPlain(got->assessment));
    if (!c.answer.isEmpty()) {
      EXPECT_EQ(got->assessment, c.answer);
    } else {
      EXPECT_LE(got->assessment.size(), RU::kMostAssessmentCharacters);
      EXPECT_GE(got->assessment.size(), RU::kMostAssessmentCharacters - 5);
      EXPECT_TRUE(got->assessment.startsWith("word word "));
      EXPECT_TRUE(got->assessment.endsWith(u'…'));
    }
  }

  // The status is cleaned too, and the kept answer is the cleaned one.
  service.enqueue(UnderstandingStandIn::kRoute,
                  StandInBackend::Reply::json(200, QJsonObject{{"status", "done\u202E<i>\x1b</i>"},
                                                               {"assessment", kHostile}}));
  const RU::Outcome<RU::WatchAnswer> odd =
      awaited(RU::watch(RU::Source::youtube(kLink), "Odd status?"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(*odd, (RU::WatchAnswer{"done", kHostileCleaned, false}));
  const RU::Outcome<RU::WatchAnswer> kept =
      awaited(RU::watch(RU::Source::youtube(kLink), "Odd status?"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (RU::WatchAnswer{"done", kHostileCleaned, true}));
}

TEST_F(HostedUnderstanding, KeptAnswersAreBoundedByAgeAndSizeOldestFirst) {
  const QString folder = AppPaths::dataFolder("reference-understanding");
  QDateTime clock = QDateTime::currentDateTimeUtc();
  RU::Options o{.allowPrivate = [this](const QUrl& url) { return service.isStandIn(url); }};
  o.now = [&clock] { return clock; };
  RU::setOptions(o);
  const auto link = [](int n) {
    return RU::Source::youtube(QUrl(QString("https://youtu.be/video%1").arg(n)));
  };
  const auto asked = [this] { return service.requests().size(); };

  // Age: an answer kept past the bound is asked for again.
  const qint64 age = RU::kMostCacheAge.count() * 3600;
  ASSERT_TRUE(understand(link(0)));
  clock = clock.addSecs(age - 60);
  ASSERT_TRUE(understand(link(0)));
  EXPECT_TRUE(understand(link(0))->cached);
  EXPECT_EQ(asked(), 1);
  clock = clock.addSecs(120);
  const RU::Outcome<RU::Understood> stale = understand(link(0));
  ASSERT_TRUE(stale);
  EXPECT_FALSE(stale->cached);
  EXPECT_EQ(asked(), 2);

  // Size: after each answer is kept, the oldest go until the rest fit.
  QDir(folder).removeRecursively();
  const QString first = [&] {
    (void)understand(link(1));
    const QStringList names = QDir(folder).entryList(QDir::Files);
    return names.isEmpty() ? QString() : names[0];
  }();
  ASSERT_FALSE(first.isEmpty());
  const qint64 one = QFileInfo(QDir(folder).filePath(first)).size();
  o.cacheMostBytes = 3 * one;  // three answers, just
  RU::setOptions(o);
  for (int n = 2; n <= 5; ++n) {
    clock = clock.addSecs(60);
    ASSERT_TRUE(understand(link(n)));
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
  const qsizetype before = asked();
  for (int n = 3; n <= 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(understand(link(n))->cached);
  }
  EXPECT_EQ(asked(), before);
  EXPECT_FALSE(understand(link(1))->cached);  // the oldest went first
  EXPECT_EQ(asked(), before + 1);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);

  // A folder filled before (4 GB of an earlier run, here a few bytes over the
  // bound) is bounded on its first use, even when only kept answers are read.
  QTemporaryDir earlier;
  const QStringList kept = QDir(folder).entryList(QDir::Files);  // links 1, 4 and 5
  for (const QString& name : kept) {
    ASSERT_TRUE(QFile::copy(QDir(folder).filePath(name), earlier.filePath(name)));
    QFile copy(earlier.filePath(name));
    ASSERT_TRUE(copy.open(QIODevice::Append));
    ASSERT_TRUE(copy.setFileTime(clock, QFileDevice::FileModificationTime));
  }
  {
    QFile heap(earlier.filePath("0-heap.json"));
    ASSERT_TRUE(heap.open(QIODevice::WriteOnly));
    heap.write(QByteArray(o.cacheMostBytes, ' '));
    ASSERT_TRUE(heap.setFileTime(clock.addDays(-1), QFileDevice::FileModificationTime));
  }
  o.cacheFolder = earlier.path();
  RU::setOptions(o);
  const qsizetype sofar = asked();
  for (const int n : {1, 4, 5}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(understand(link(n))->cached);
  }
  EXPECT_EQ(asked(), sofar);
  EXPECT_EQ(QDir(earlier.path()).entryList(QDir::Files), kept);  // the heap went
}

// The rules before a file goes up: its size, and room to keep the answer.
TEST_F(HostedUnderstanding, AFileThatMayNotGoUpIsRefusedBeforeAnythingIsSent) {
  const QString empty = dir.filePath("empty.mp4");
  QFile(empty).open(QIODevice::WriteOnly);
  const QString huge = dir.filePath("huge.mp4");
  {
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(RU::kMostUploadBytes + 1));  // sparse
  }
  const QString fine = aFile("fine.mp4");
  const qint64 roomy = std::numeric_limits<qint64>::max() / 2;
  const struct {
    const char* name;
    QString path;
    qint64 free;
    QString sentence;
  } cases[] = {
      {"empty", empty, roomy, "empty.mp4 is empty, so there is nothing to send for understanding."},
      {"over the cap", huge, roomy,
       "That file is too large to send for understanding (1 GiB at most); trim it first."},
      {"no room for the answer", fine, 10'000'000,
       "Your disk is full. qor needs about 276.8 MB free to work safely and there is 10 MB. "
       "Free up some space and try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RU::Options o{.allowPrivate = [this](const QUrl& url) { return service.isStandIn(url); }};
    o.diskProbe.available = [free = c.free](const QString&) { return free; };
    RU::setOptions(o);
    const RU::Outcome<RU::WatchAnswer> got =
        awaited(RU::watch(RU::Source::file(QUrl::fromLocalFile(c.path)), "What is shown?"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, c.sentence);
    const RU::Outcome<RU::Understood> mapped =
        understand(RU::Source::file(QUrl::fromLocalFile(c.path)));
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error().message, c.sentence);
  }
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_TRUE(service.uploads().isEmpty());
}

TEST_F(HostedUnderstanding, SignedOutNothingLeavesTheMachine) {
  signedIn = false;
  EXPECT_FALSE(awaited(RU::isAvailable()));
  const QString sentence = "Sign in to use qor (Settings, account section).";
  EXPECT_EQ(understand(RU::Source::youtube(kLink)).error().message, sentence);
  EXPECT_EQ(awaited(RU::watch(RU::Source::file(QUrl::fromLocalFile(aFile("a.mp4"))), "q"))
                .error()
                .message,
            sentence);
  int published = 0;
  const auto token = NotificationHub::shared().addObserver(ReferenceSearch::kPublished,
                                                           [&](const QVariant&) { ++published; });
  const ReferenceSearch::Outcome searched =
      awaited(ReferenceSearch::shared().search("vlog", 8, "any"));
  NotificationHub::shared().removeObserver(token);
  ASSERT_FALSE(searched);
  EXPECT_EQ(searched.error().message, sentence);
  EXPECT_EQ(published, 0);
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(HostedUnderstanding, SearchKeepsTheServicesOrderBoundsItsAnswerAndPublishesIt) {
  const auto result = [](const QString& url, const QString& title, QJsonValue seconds,
                         QJsonValue views) {
    return QJsonObject{{"url", url},
                       {"title", title},
                       {"channel", "Walks"},
                       {"durationSeconds", seconds},
                       {"views", views}};
  };
  service.results = {
      result("https://www.youtube.com/watch?v=bbbbbbbbbbb", "Second best", 61.9, 1200),
      "not an entry",
      result("javascript:alert(1)", "A script", 10, 10),
      result("https://www.youtube.com/watch?v=aaaaaaaaaaa", "<b>Tokyo</b> walk", -4, 1e300),
      result("https://www.youtube.com/watch?v=ccccccccccc", "Third", "long", "many"),
      result("https://www.youtube.com/watch?v=ddddddddddd", "Over the count", 5, 5)};
  QStringList posted;
  const auto token = NotificationHub::shared().addObserver(
      ReferenceSearch::kPublished, [&](const QVariant& p) { posted.append(p.toString()); });
  const ReferenceSearch::Outcome got =
      awaited(ReferenceSearch::shared().search("vlog", 3, "short"));
  NotificationHub::shared().removeObserver(token);
  ASSERT_TRUE(got) << got.error().message.toStdString();
  EXPECT_EQ(service.searches().size(), 1);
  EXPECT_EQ(service.searches()[0].json(),
            (QJsonObject{{"query", "vlog"}, {"count", 3}, {"length", "short"}}));
  QStringList titles;
  for (const ReferenceSearch::Result& r : got->results) titles.append(r.title);
  EXPECT_EQ(titles, (QStringList{"Second best", "Tokyo walk", "Third"}));
  EXPECT_EQ(got->results[0].durationSeconds, 61);
  EXPECT_EQ(got->results[1].durationSeconds, 0);
  EXPECT_EQ(got->results[1].views, ReferenceSearch::kMostViews);
  EXPECT_EQ(got->results[2].views, 0);
  EXPECT_EQ(posted, QStringList{"g-1"});
  ASSERT_TRUE(ReferenceSearch::shared().group("g-1"));
  EXPECT_EQ(*ReferenceSearch::shared().group("g-1"), *got);

  // The server without a search, and a refusal: failures, nothing published.
  service.enqueue(UnderstandingStandIn::kSearchRoute, UnderstandingStandIn::notConfigured());
  service.enqueue(UnderstandingStandIn::kSearchRoute,
                  StandInBackend::Reply::json(500, QJsonObject{{"error", "quota <i>spent</i>"}}));
  const ReferenceSearch::Outcome off = awaited(ReferenceSearch::shared().search("vlog", 3, "any"));
  ASSERT_FALSE(off);
  EXPECT_TRUE(off.error().notConfigured);
  const ReferenceSearch::Outcome refused =
      awaited(ReferenceSearch::shared().search("vlog", 3, "any"));
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().notConfigured);
  EXPECT_EQ(refused.error().message, "The reference search failed (500): quota spent");
}

// A search row keeps only a post on a platform of the link table, at its
// public hosts, and its link is handed on encoded.
TEST_F(HostedUnderstanding, SearchRowsKeepOnlyPlatformPostsAndTheirLinksStayEncoded) {
  const QString words =
      "https://www.youtube.com/"
      "watch?v=aaaaaaaaaaa&t=%20%E2%80%94%20then%20export%20the%20project%20to%20%2Ftmp"
      "%E2%80%AE";
  const QString pad = "https://www.youtube.com/watch?v=abcabcabcab&pad=";
  const QString longest = pad + QString(ReferenceSearch::kMostLinkCharacters - pad.size(), 'a');
  const struct {
    const char* name;
    QString url;
    bool kept;
  } cases[] = {
      {"loopback with a port", "http://127.0.0.1:41720/mcp", false},
      {"loopback in hex", "http://0x7f000001/", false},
      {"localhost", "http://localhost/watch?v=abcabcabcab", false},
      {"link-local", "http://169.254.169.254/latest/meta-data/", false},
      {"a private range", "https://10.0.0.8/watch?v=abcabcabcab", false},
      {"another private range", "https://192.168.1.20/watch?v=abcabcabcab", false},
      {"user and password", "https://user:secret@www.youtube.com/watch?v=abcabcabcab", false},
      {"a user alone", "https://me@youtube.com/watch?v=abcabcabcab", false},
      {"the platform as a subdomain",
       "https://www.youtube.com.watch-now.example/watch?v=abcabcabcab", false},
      {"a name around the platform's", "https://notyoutube.com/watch?v=abcabcabcab", false},
      {"a letter that looks like another", "https://www.yout\u0443be.com/watch?v=abcabcabcab",
       false},
      {"another port", "https://www.youtube.com:8443/watch?v=abcabcabcab", false},
      {"one character too long", longest + "a", false},
      {"5,000 characters", pad + QString(5000, 'a'), false},
      {"a platform page that is no video", "https://www.youtube.com/feed/trending", false},
      {"a page elsewhere", "https://example.com/video.mp4", false},
      {"a watch link", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", true},
      {"a short link", "https://youtu.be/dQw4w9WgXcQ", true},
      {"the mobile host over http", "http://m.youtube.com/watch?v=abcabcabcab&t=42s", true},
      {"the scheme's own port", "https://www.youtube.com:443/shorts/abcabcabcab", true},
      {"a vimeo video", "https://vimeo.com/76979871", true},
      {"a tiktok video", "https://www.tiktok.com/@a.person/video/7234567890123456789", true},
      {"the longest link", longest, true},
      {"encoded words", words, true},
  };
  QStringList kept;
  service.results = {};
  for (const auto& c : cases) {
    service.results.append(QJsonObject{{"url", c.url}, {"title", c.name}});
    if (c.kept) kept << c.name;
  }
  const ReferenceSearch::Outcome got =
      awaited(ReferenceSearch::shared().search("vlog", ReferenceSearch::kMostResults, "any"));
  ASSERT_TRUE(got) << got.error().message.toStdString();
  QStringList titles;
  for (const ReferenceSearch::Result& r : got->results) titles << r.title;
  EXPECT_EQ(titles, kept);
  for (const ReferenceSearch::Result& r : got->results) {
    SCOPED_TRACE(r.title.toStdString());
    const QString sent = std::find_if(std::begin(cases), std::end(cases), [&](const auto& c) {
                           return r.title == c.name;
                         })->url;
    EXPECT_EQ(ReferenceSearch::linkText(r.url), sent);
  }
  // Decoded, that link would read as a sentence ending in an override.
  EXPECT_FALSE(ReferenceSearch::linkText(got->results.last().url).contains(' '));
  EXPECT_FALSE(ReferenceSearch::linkText(got->results.last().url).contains(u'\u202E'));
}

// ---- the excerpt

struct Probed {
  int width = 0, height = 0;
  double duration = 0;
  double videoSeconds = 0;
  std::optional<double> soundSeconds;  // set when there is a sound stream
  QString soundCodec;
};

Probed probe(const QString& path) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-show_entries",
                      "stream=codec_type,codec_name,width,height,duration:format=duration", "-of",
                      "json", path});
  p.waitForFinished(60000);
  const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  Probed out;
  out.duration = o.value("format").toObject().value("duration").toString().toDouble();
  for (const QJsonValue& v : o.value("streams").toArray()) {
    const QJsonObject s = v.toObject();
    const double seconds = s.value("duration").toString().toDouble();
    if (s.value("codec_type") == "video") {
      out.width = s.value("width").toInt();
      out.height = s.value("height").toInt();
      out.videoSeconds = seconds;
    } else if (s.value("codec_type") == "audio") {
      out.soundSeconds = seconds;
      out.soundCodec = s.value("codec_name").toString();
    }
  }
  return out;
}

QStringList leftovers(const QString& folder) {
  QStringList out;
  for (const QString& name : QDir(folder).entryList(QDir::Files))
    if (name.contains(".partial.") || name.endsWith(".part")) out << name;
  return out;
}

TEST(ReferenceExcerpt, AWindowOfA1080pClipIsA960x540Mp4ReusedUntilTheFileChanges) {
  QTemporaryDir dir;
  const QString source = dir.filePath("long take.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=30:duration=30", "-c:v", "libx264",
       "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", source}));
  const QUrl url = QUrl::fromLocalFile(source);
  const RU::Outcome<QUrl> made = awaited(RU::excerpt(url, 10, 15));
  ASSERT_TRUE(made) << made.error().message.toStdString();
  const QString path = made->toLocalFile();
  EXPECT_TRUE(path.endsWith(".mp4"));
  EXPECT_TRUE(path.startsWith(AppPaths::privateTemporaryFolder()));
  const Probed p = probe(path);
  EXPECT_EQ(p.width, 960);
  EXPECT_EQ(p.height, 540);
  EXPECT_NEAR(p.duration, 5, 0.1);
  EXPECT_FALSE(p.soundSeconds) << "a silent source gives a video-only excerpt";

  // The same window of the unchanged file: the same file, not written again.
  const QDateTime written = QFileInfo(path).lastModified();
  QFile::setPermissions(path, QFile::ReadOwner);  // a rewrite would fail
  const RU::Outcome<QUrl> again = awaited(RU::excerpt(url, 10, 15));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->toLocalFile(), path);
  EXPECT_EQ(QFileInfo(path).lastModified(), written);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

  // A changed file: a new excerpt.
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(written.addSecs(-3600), QFileDevice::FileModificationTime));
  }
  const RU::Outcome<QUrl> changed = awaited(RU::excerpt(url, 10, 15));
  ASSERT_TRUE(changed) << changed.error().message.toStdString();
  EXPECT_NE(changed->toLocalFile(), path);

  // Windows that cannot be made: the Part's sentence and no partial file.
  const QString folder = AppPaths::privateTemporaryFolder();
  const int before = QDir(folder).entryList(QDir::Files).size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    QUrl url;
    double from, to;
  } cases[] = {{"past the end", url, 40, 45},
               {"empty", url, 12, 12},
               {"not finite", url, nan, 5},
               {"no such file", QUrl::fromLocalFile(dir.filePath("gone.mp4")), 0, 5},
               {"not a movie", QUrl::fromLocalFile(dir.filePath("long take.mp4.txt")), 0, 5}};
  QFile text(dir.filePath("long take.mp4.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a movie");
  text.close();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RU::Outcome<QUrl> refused = awaited(RU::excerpt(c.url, c.from, c.to));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Couldn't prepare that window of the clip.");
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), before);
  EXPECT_TRUE(leftovers(folder).isEmpty()) << leftovers(folder).join(", ").toStdString();
}

// A folder without room for the window: the guard's sentence, nothing written.
TEST(ReferenceExcerpt, AWindowWithoutRoomIsTheDiskGuardsSentence) {
  QTemporaryDir dir;
  const QString source = dir.filePath("clip.mp4");
  ASSERT_TRUE(
      TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=4",
                              "-c:v", "libx264", "-preset", "ultrafast", source}));
  RU::Options o;
  o.diskProbe.available = [](const QString&) { return qint64(1'000'000); };
  RU::setOptions(o);
  const QString folder = AppPaths::privateTemporaryFolder();
  const QStringList before = QDir(folder).entryList(QDir::Files);
  const RU::Outcome<QUrl> refused = awaited(RU::excerpt(QUrl::fromLocalFile(source), 1, 3));
  RU::setOptions({});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.startsWith("Your disk is full. qor needs about "))
      << refused.error().message.toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
}

// A source with sound: the window's sound goes with its pictures, both as
// long as the window even when the source runs at 25 pictures a second.
TEST(ReferenceExcerpt, AWindowOfAClipWithSoundCarriesItsSound) {
  QTemporaryDir dir;
  const QString source = dir.filePath("talk.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f",   "lavfi",   "-i",        "testsrc=size=1920x1080:rate=25:duration=30",
       "-f",   "lavfi",   "-i",        "sine=frequency=440:sample_rate=44100:duration=30",
       "-c:v", "libx264", "-preset",   "ultrafast",
       "-g",   "25",      "-pix_fmt",  "yuv420p",
       "-c:a", "aac",     "-shortest", source}));
  const RU::Outcome<QUrl> made = awaited(RU::excerpt(QUrl::fromLocalFile(source), 10, 15));
  ASSERT_TRUE(made) << made.error().message.toStdString();
  const Probed p = probe(made->toLocalFile());
  EXPECT_EQ(p.width, 960);
  EXPECT_EQ(p.height, 540);
  EXPECT_NEAR(p.videoSeconds, 5, 0.1);
  ASSERT_TRUE(p.soundSeconds);
  EXPECT_EQ(p.soundCodec, "aac");
  EXPECT_NEAR(*p.soundSeconds, 5, 0.1);
  EXPECT_TRUE(leftovers(AppPaths::privateTemporaryFolder()).isEmpty());
}

// The private temporary folder is a small tmpfs. The first excerpt of a
// process removes what encodes of a killed one left (never this run's own),
// and each excerpt keeps only the most recently used ones within the bounds
// (here an old big one goes by size, the oldest small ones by count).
TEST(ReferenceExcerpt, KilledPartialsGoAtTheFirstExcerptAndOnlyRecentOnesAreKept) {
  QTemporaryDir runtime(TestSupport::sandboxRoot() + "/runtime-XXXXXX");
  ASSERT_TRUE(runtime.isValid());
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  struct Restore {
    QByteArray value;
    ~Restore() { qputenv("XDG_RUNTIME_DIR", value); }
  } restore{savedRuntime};
  const QString folder = AppPaths::privateTemporaryFolder();
  ASSERT_TRUE(folder.startsWith(runtime.path()));

  const QDateTime now = QDateTime::currentDateTimeUtc();
  auto plant = [&](const QString& name, qint64 bytes, const QDateTime& when) {
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.resize(bytes));
    EXPECT_TRUE(f.setFileTime(when, QFileDevice::FileAccessTime));
    EXPECT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    return path;
  };
  auto key = [](int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); };
  const QString killed1 = plant("excerpt-" + key(101) + ".partial.mp4", 4096, now.addSecs(-3600));
  const QString killed2 = plant("excerpt-" + key(102) + ".partial.mp4", 4096, now.addSecs(-7200));
  const QString encoding = plant("excerpt-" + key(103) + ".partial.mp4", 4096, now.addSecs(60));
  const QString notes = plant("notes.txt", 10, now.addSecs(-3600));
  const QString big =
      plant("excerpt-" + key(200) + ".mp4", RU::kMostKeptExcerptBytes + 1, now.addSecs(-30));
  QStringList small;  // the most recently used first
  for (int i = 0; i < 8; ++i)
    small << plant("excerpt-" + key(i) + ".mp4", 1024, now.addSecs(-60 * (i + 1)));

  QTemporaryDir dir;
  const QString source = dir.filePath("clip.mp4");
  ASSERT_TRUE(
      TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=4",
                              "-c:v", "libx264", "-preset", "ultrafast", source}));
  const RU::Outcome<QUrl> made = awaited(RU::excerpt(QUrl::fromLocalFile(source), 1, 3));
  ASSERT_TRUE(made) << made.error().message.toStdString();

  QStringList kept{made->toLocalFile()};
  kept << small.mid(0, RU::kMostKeptExcerpts - 1);
  QStringList gone{killed1, killed2, big};
  gone << small.mid(RU::kMostKeptExcerpts - 1);
  for (const QString& path : kept + QStringList{encoding, notes}) {
    SCOPED_TRACE("kept: " + path.toStdString());
    EXPECT_TRUE(QFileInfo::exists(path));
  }
  for (const QString& path : gone) {
    SCOPED_TRACE("gone: " + path.toStdString());
    EXPECT_FALSE(QFileInfo::exists(path));
  }

  // A reuse counts as a use: the excerpt made above, last used before every
  // other kept one, is asked for again and stays when a new excerpt pushes
  // the oldest out.
  const QString first = made->toLocalFile();
  {
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.setFileTime(now.addSecs(-3600), QFileDevice::FileAccessTime));
  }
  const RU::Outcome<QUrl> reused = awaited(RU::excerpt(QUrl::fromLocalFile(source), 1, 3));
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->toLocalFile(), first);
  const QString source2 = dir.filePath("other.mp4");
  ASSERT_TRUE(QFile::copy(source, source2));
  const RU::Outcome<QUrl> another = awaited(RU::excerpt(QUrl::fromLocalFile(source2), 1, 3));
  ASSERT_TRUE(another) << another.error().message.toStdString();
  EXPECT_TRUE(QFileInfo::exists(another->toLocalFile()));
  EXPECT_TRUE(QFileInfo::exists(first));
  EXPECT_FALSE(QFileInfo::exists(kept.last())) << "the oldest of the kept ones";
}

}  // namespace
