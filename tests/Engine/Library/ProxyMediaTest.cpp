// The proxy service: the decision, the key, the lookup, the queue and its
// worker (over a stand-in transcode and an injected clock), the back-off,
// the failure limit, the free-space check and the folder clean-up.

#include "Engine/Playback/ProxyMedia.h"
#include "LibraryMediaFixtures.h"
#include "Platform/Log.h"
#include "support/RecordBuilders.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

class ProxyMediaTestPeer {
 public:
  static QList<QUrl> queue(ProxyMedia& p) {
    std::lock_guard g(p.mutex_);
    return p.queue_;
  }
};

namespace {

using Decision = ProxyMedia::Decision;
using Failure = ProxyMedia::Failure;

TEST(ProxyMedia, Decision) {
  constexpr double M = 1'000'000;
  struct Case {
    const char* name;
    ProxyMedia::Facts facts;
    Decision decision;
  } cases[] = {
      {"4K", {{3840, 2160}, 20 * M, false}, {true, true}},
      {"2200 wide at 30 Mbps, internal", {{2200, 1238}, 30 * M, false}, {false, true}},
      {"2201 wide", {{2201, 1238}, 1 * M, false}, {true, true}},
      {"portrait 4K as stored", {{2160, 3840}, 1 * M, false}, {true, true}},
      {"1080p at 46 Mbps", {{1920, 1080}, 46 * M, false}, {true, true}},
      {"1080p at 45 Mbps, internal", {{1920, 1080}, 45 * M, false}, {false, true}},
      {"1080p at 45 Mbps, external", {{1920, 1080}, 45 * M, true}, {true, true}},
      {"1080p at 25 Mbps, external", {{1920, 1080}, 25 * M, true}, {true, true}},
      {"1080p at 25 Mbps, internal", {{1920, 1080}, 25 * M, false}, {false, true}},
      {"1080p at 25 Mbps, unreadable flag", {{1920, 1080}, 25 * M, std::nullopt}, {false, true}},
      {"720p at 20 Mbps, external", {{1280, 720}, 20 * M, true}, {false, false}},
      {"720p at 21 Mbps, external", {{1280, 720}, 21 * M, true}, {true, true}},
      {"1281 wide", {{1281, 720}, 1 * M, false}, {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProxyMedia::decide(c.facts), c.decision);
  }
}

TEST(ProxyMedia, KeyAndNames) {
  const QString dir = LibraryMedia::folder("proxy-key");
  const QString path = dir + "/clip.mov";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.flush();
    f.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000).addMSecs(900),
                  QFileDevice::FileModificationTime);
  }
  const QByteArray digest =
      QCryptographicHash::hash((path + "|5|1700000000").toUtf8(), QCryptographicHash::Sha256);
  const QString expected = QString::fromLatin1(digest.left(12).toHex());
  EXPECT_EQ(ProxyMedia::key(QUrl::fromLocalFile(path)), expected);
  EXPECT_EQ(ProxyMedia::key(QUrl::fromLocalFile(dir + "/missing.mov")), std::nullopt);
  EXPECT_EQ(ProxyMedia::key(QUrl("https://example.com/clip.mov")), std::nullopt);

  ProxyMedia::Options o;
  o.directory = dir + "/proxies";
  ProxyMedia proxies(o);
  EXPECT_EQ(proxies.proxyURL(QUrl::fromLocalFile(path)),
            QUrl::fromLocalFile(dir + "/proxies/" + expected + ".mov"));
  EXPECT_EQ(proxies.halfProxyURL(QUrl::fromLocalFile(path)),
            QUrl::fromLocalFile(dir + "/proxies/" + expected + ".half.mov"));
}

// Real (tiny) sources, a stand-in transcode that writes the planned files
// or fails, decisions from a table, and a clock the test moves.
class Rig {
 public:
  explicit Rig(const QString& name) : dir_(LibraryMedia::folder(name)) {}

  QUrl source(const QString& name) {
    const QString made = LibraryMedia::silentVideo(name, 0.4);
    EXPECT_FALSE(made.isEmpty());
    return QUrl::fromLocalFile(made);
  }

  ProxyMedia::Options options() {
    ProxyMedia::Options o;
    o.directory = dir_ + "/proxies";
    o.uptime = [this] { return clock.load(); };
    o.facts = [this](const QString& path) -> std::optional<ProxyMedia::Facts> {
      if (gated.load()) {
        gateEntered.release();
        gate.acquire();
      }
      ProxyMedia::Facts f;
      f.natural =
          noProxy.contains(QFileInfo(path).fileName()) ? QSize(640, 360) : QSize(3840, 2160);
      return f;
    };
    o.freeBytes = [this](const QString&) {
      return free.load() < 0 ? std::nullopt : std::optional<qint64>(free.load());
    };
    o.transcode = [this](const ProxyTranscode::Plan& plan, const ProxyTranscode::Hooks&) {
      {
        std::lock_guard g(m);
        transcoded << QFileInfo(plan.source).fileName();
        lastPlan = plan;
      }
      if (failing.load()) return std::optional<Failure>(Failure{Failure::Kind::writer, "stand-in"});
      for (const auto& out : plan.outputs) {
        QFile f(out.path);
        f.open(QIODevice::WriteOnly);
        f.write("proxy");
      }
      return std::optional<Failure>();
    };
    return o;
  }

  QStringList made() {
    std::lock_guard g(m);
    return transcoded;
  }

  const QString dir_;
  std::atomic<double> clock{1000};
  std::atomic<bool> failing{false};
  std::atomic<bool> gated{false};
  std::atomic<qint64> free{-1};
  QSemaphore gate, gateEntered;
  QStringList noProxy;
  std::mutex m;
  QStringList transcoded;
  ProxyTranscode::Plan lastPlan;
};

VideoClip clipAt(const QUrl& url, double start) {
  return RecordBuilders::videoClip(start, 0.4, 0, url, {});
}

MediaAsset item(const QUrl& url, bool video = true, bool image = false) {
  MediaAsset a;
  a.url = url;
  a.hasVideo = video;
  a.isImage = image;
  return a;
}

bool idle(ProxyMedia& p) {
  return TestSupport::waitUntil(
      [&] { return !p.isWorking() && p.remaining() == 0 && !p.current(); });
}

TEST(ProxyMedia, QueuesEachSourceOnceEarliestClipFirst) {
  Rig rig("proxy-queue");
  const QUrl a = rig.source("a.mp4"), b = rig.source("b.mp4"), c = rig.source("c.mp4");
  const QUrl still = rig.source("still.mp4"), sound = rig.source("sound.mp4");
  ProxyMedia proxies(rig.options());
  ProjectState s;
  s.clips = {clipAt(b, 5), clipAt(a, 0), clipAt(b, 1)};
  s.library = {item(c), item(a), item(still, true, true), item(sound, false),
               item(QUrl("https://example.com/remote.mp4"))};
  rig.gated = true;
  proxies.ensure(s);
  ASSERT_TRUE(rig.gateEntered.tryAcquire(1, 20000));  // the worker holds a.mp4
  EXPECT_EQ(ProxyMediaTestPeer::queue(proxies), (QList<QUrl>{b, c}));
  proxies.ensure(s);  // nothing new: one in work, the others queued
  EXPECT_EQ(ProxyMediaTestPeer::queue(proxies), (QList<QUrl>{b, c}));
  EXPECT_TRUE(TestSupport::waitUntil([&] { return proxies.remaining() == 2; }));
  rig.gated = false;
  rig.gate.release(1);
  ASSERT_TRUE(idle(proxies));
  EXPECT_EQ(rig.made(), (QStringList{"a.mp4", "b.mp4", "c.mp4"}));
  EXPECT_TRUE(proxies.proxy(a));
  proxies.ensure(s);  // all ready: nothing queued
  ASSERT_TRUE(idle(proxies));
  EXPECT_EQ(rig.made().size(), 3);
}

// Proxies are made one after another, each with a bounded number of codec
// threads (FFmpeg's own choice, a thread per core and more for the encoder,
// held hundreds of megabytes while a project opened).
TEST(ProxyMedia, TranscodesOneAtATimeWithBoundedCodecThreads) {
  Rig rig("proxy-threads");
  const QUrl a = rig.source("a.mp4"), b = rig.source("b.mp4"), c = rig.source("c.mp4");
  ProxyMedia::Options o = rig.options();
  const auto standIn = o.transcode;
  std::atomic<int> running{0}, most{0};
  std::mutex m;
  QList<int> threads;
  o.transcode = [&](const ProxyTranscode::Plan& plan, const ProxyTranscode::Hooks& hooks) {
    const int now = ++running;
    most = std::max(most.load(), now);
    {
      std::lock_guard g(m);
      threads << hooks.threads;
    }
    auto result = standIn(plan, hooks);
    --running;
    return result;
  };
  ProxyMedia proxies(o);
  ProjectState s;
  s.clips = {clipAt(a, 0), clipAt(b, 1), clipAt(c, 2)};
  proxies.ensure(s);
  ASSERT_TRUE(idle(proxies));
  EXPECT_EQ(rig.made(), (QStringList{"a.mp4", "b.mp4", "c.mp4"}));
  EXPECT_EQ(most.load(), 1);
  const int bound = ProxyMedia::codecThreads();
  EXPECT_GE(bound, 1);
  EXPECT_LE(bound, std::max(1, QThread::idealThreadCount() / 2));
  EXPECT_EQ(threads, (QList<int>{bound, bound, bound})) << "0 leaves the count to FFmpeg";
}

TEST(ProxyMedia, BackOffAfterFailureAndLimitOfThree) {
  Rig rig("proxy-backoff");
  const QUrl a = rig.source("fails.mp4");
  ProxyMedia proxies(rig.options());
  ProjectState s;
  s.clips = {clipAt(a, 0)};
  QStringList lines;
  std::mutex linesLock;
  Log::setSink([&](const QString& l) {
    std::lock_guard g(linesLock);
    lines << l;
  });
  rig.failing = true;
  proxies.ensure(s);
  ASSERT_TRUE(idle(proxies));
  ASSERT_EQ(rig.made().size(), 1);
  {
    std::lock_guard g(linesLock);
    EXPECT_TRUE(lines.contains("proxy: failed fails.mp4: writer: stand-in"));
  }
  rig.clock = 1000 + 599.5;
  proxies.ensure(s);
  ASSERT_TRUE(idle(proxies));
  EXPECT_EQ(rig.made().size(), 1) << "within 600 s of the failure";
  rig.clock = 1000;
  for (int attempt = 2; attempt <= 3; ++attempt) {
    rig.clock = rig.clock + 600;  // exactly 600 s after the last failure
    proxies.ensure(s);
    ASSERT_TRUE(idle(proxies));
    EXPECT_EQ(rig.made().size(), attempt);
  }
  // Three failures of an unchanged file: no more transcodes, however long.
  for (int round = 0; round < 2; ++round) {
    rig.clock = rig.clock + 600;
    proxies.ensure(s);
    ASSERT_TRUE(idle(proxies));
  }
  EXPECT_EQ(rig.made().size(), 3);
  // The file changes: tried again, and made.
  const auto before = ProxyMedia::key(a);
  QFile f(a.toLocalFile());
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-5000),
                            QFileDevice::FileModificationTime));
  f.close();
  ASSERT_NE(ProxyMedia::key(a), before);
  rig.failing = false;
  rig.clock = rig.clock + 600;
  proxies.ensure(s);
  ASSERT_TRUE(idle(proxies));
  EXPECT_EQ(rig.made().size(), 4);
  EXPECT_TRUE(proxies.proxy(a));
  Log::setSink(nullptr);
}

TEST(ProxyMedia, VanishedProxyIsMadeAgainAndEarlierRunsAreReused) {
  Rig rig("proxy-reuse");
  const QUrl a = rig.source("a.mp4");
  const QUrl small = rig.source("small.mp4");
  rig.noProxy << "small.mp4";
  ProjectState s;
  s.clips = {clipAt(a, 0), clipAt(small, 1)};
  {
    ProxyMedia proxies(rig.options());
    proxies.ensure(s);
    ASSERT_TRUE(idle(proxies));
    EXPECT_EQ(rig.made(), QStringList{"a.mp4"}) << "small.mp4 needs no proxy";
    const auto made = proxies.proxy(a);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, proxies.proxyURL(a));
    // 160×90: a half rendition would be no smaller, so there is none.
    EXPECT_EQ(proxies.proxies(a).half, std::nullopt);
    EXPECT_EQ(proxies.smallProxy(a), made);
    ASSERT_TRUE(QFile::remove(made->toLocalFile()));
    EXPECT_EQ(proxies.proxy(a), std::nullopt);
    proxies.ensure(s);
    ASSERT_TRUE(idle(proxies));
    EXPECT_EQ(rig.made().size(), 2);
    EXPECT_TRUE(proxies.proxy(a));
  }
  // A later run finds the files again, without a transcode.
  ProxyMedia later(rig.options());
  EXPECT_EQ(later.proxy(a), later.proxyURL(a));
  later.ensure(s);
  ASSERT_TRUE(idle(later));
  ProxyMedia third(rig.options());
  third.ensure(s);  // queued without a lookup first: the worker finds the file
  ASSERT_TRUE(idle(third));
  EXPECT_EQ(rig.made().size(), 2);
}

// Proxies left by a build before the one colour rule (a folder without the
// mark) show other colours than their sources: they are made again, once.
TEST(ProxyMedia, ProxiesFromBeforeTheColourRuleAreMadeAgain) {
  Rig rig("proxy-colour");
  const QUrl a = rig.source("a.mp4");
  ProjectState s;
  s.clips = {clipAt(a, 0)};
  const QString folder = rig.options().directory;
  {
    ProxyMedia earlier(rig.options());
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile old(earlier.proxyURL(a)->toLocalFile());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old colour");
  }
  ProxyMedia proxies(rig.options());
  EXPECT_EQ(proxies.proxy(a), std::nullopt) << "gone before the first look";
  proxies.ensure(s);
  ASSERT_TRUE(idle(proxies));
  proxies.ensure(s);
  ASSERT_TRUE(idle(proxies));
  EXPECT_EQ(rig.made(), QStringList{"a.mp4"});
  EXPECT_TRUE(QFile::exists(folder + "/" + ProxyMedia::kColourMark));
  QFile remade(proxies.proxyURL(a)->toLocalFile());
  ASSERT_TRUE(remade.open(QIODevice::ReadOnly));
  EXPECT_EQ(remade.readAll(), "proxy");

  ProxyMedia later(rig.options());  // the folder has its mark: nothing is made again
  later.ensure(s);
  ASSERT_TRUE(idle(later));
  EXPECT_EQ(rig.made().size(), 1);
}

TEST(ProxyMedia, FreeSpaceBeyondTheEstimate) {
  Rig rig("proxy-disk");
  const QUrl a = rig.source("a.mp4");
  ProjectState s;
  s.clips = {clipAt(a, 0)};
  // The plan of this source, as the service makes it.
  auto planned = ProxyTranscode::plan(a.toLocalFile(),
                                      {{rig.dir_ + "/x.mov", ProxyTranscode::kFullLongSide},
                                       {rig.dir_ + "/x.half.mov", ProxyTranscode::kHalfLongSide}});
  ASSERT_TRUE(std::holds_alternative<ProxyTranscode::Plan>(planned));
  const ProxyTranscode::Plan plan = std::get<ProxyTranscode::Plan>(planned);
  // 160×90 needs no half rendition of its own: one output is estimated.
  const qint64 estimate = ProxyTranscode::spaceEstimate(plan.duration, plan.outputs[0].bitRate);
  rig.free = estimate + ProxyMedia::kDiskMargin;
  ProxyMedia proxies(rig.options());
  QStringList lines;
  std::mutex linesLock;
  Log::setSink([&](const QString& l) {
    std::lock_guard g(linesLock);
    lines << l;
  });
  proxies.ensure(s);
  ASSERT_TRUE(idle(proxies));
  EXPECT_TRUE(rig.made().isEmpty());
  {
    std::lock_guard g(linesLock);
    EXPECT_TRUE(lines.contains("proxy: failed a.mp4: not enough free disk"));
  }
  Log::setSink(nullptr);
  rig.free = estimate + ProxyMedia::kDiskMargin + 1;
  rig.clock = rig.clock + 600;
  proxies.ensure(s);
  ASSERT_TRUE(idle(proxies));
  EXPECT_EQ(rig.made(), QStringList{"a.mp4"});
  EXPECT_EQ(rig.lastPlan.outputs.size(), 1);
}

TEST(ProxyMedia, PruneKeepsTheFolderWithinItsLimit) {
  struct File {
    const char* name;
    int size;
    int age;  // seconds before now
  };
  struct Case {
    const char* name;
    QList<File> files;
    QStringList keep;
    qint64 limit;
    QStringList left;
  } cases[] = {
      {"exactly at the limit",
       {{"a.mov", 40, 300}, {"b.mov", 30, 200}, {"c.mov", 30, 100}},
       {},
       100,
       {"a.mov", "b.mov", "c.mov"}},
      {"one byte over: the oldest goes",
       {{"a.mov", 41, 300}, {"b.mov", 30, 200}, {"c.mov", 30, 100}},
       {},
       100,
       {"b.mov", "c.mov"}},
      {"one byte over, the oldest kept",
       {{"a.mov", 41, 300}, {"b.mov", 30, 200}, {"c.mov", 30, 100}},
       {"a.mov"},
       100,
       {"a.mov", "c.mov"}},
      {"partial files always go",
       {{"a.mov", 10, 300}, {"k.partial.mov", 5, 10}, {"k.half.partial.mov", 5, 10}},
       {},
       100,
       {"a.mov"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = LibraryMedia::folder("prune");
    const QDateTime now = QDateTime::currentDateTime();
    for (const File& f : c.files) {
      QFile file(dir + '/' + f.name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(f.size, 'x'));
      file.setFileTime(now.addSecs(-f.age), QFileDevice::FileModificationTime);
    }
    QSet<QString> keep;
    for (const QString& k : c.keep) keep.insert(dir + '/' + k);
    ProxyMedia::prune(dir, keep, c.limit);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), c.left);
  }
}

}  // namespace
