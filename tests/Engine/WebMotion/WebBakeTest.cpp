// Bakes in a real headless browser: the render loop, its files, its limits,
// and the scheduling around it.
#include "Engine/WebMotion/Elements.h"
#include "Engine/WebMotion/Framing.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/NotificationHub.h"

#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace WebMotionBaker;

bool haveBrowser() { return !Web::DevToolsBrowser::findProgram().isEmpty(); }

Job job(const QString& html, double duration, double fps = 30, QSize size = {64, 36}) {
  Job j;
  j.html = html;
  j.width = size.width();
  j.height = size.height();
  j.fps = fps;
  j.duration = duration;
  return j;
}

const char* kBlock = R"x(<html><body style="margin:0">
  <div data-qor-text="Title" style="position:absolute;left:calc(var(--frame) * 1px);top:8px;width:20px;height:20px;background:#fff">A</div>
</body></html>)x";

QStringList folderFiles() { return QDir(directory()).entryList(QDir::Files); }

TEST(WebBake, NumbersOfTheLoop) {
  EXPECT_EQ(workerCount(4), 1);
  EXPECT_EQ(workerCount(8), 2);
  EXPECT_EQ(workerCount(16), 3);
  EXPECT_EQ(timeLimit(5), 120);
  EXPECT_EQ(timeLimit(20), 240);
  EXPECT_EQ(perFrameMs(130, 400), 325);
  EXPECT_EQ(perFrameMs(2.5, 0), 2500);
}

TEST(WebBake, ASecondAt30FpsWritesThirtyFramesAndItsSidecars) {
  if (!haveBrowser()) GTEST_SKIP() << "no headless browser";
  QList<double> progress;
  const Job j = job(kBlock, 1);
  auto r = QCoro::waitFor(render(j, {}, [&](double p) { progress.append(p); }, {{}, 1}));
  ASSERT_TRUE(std::holds_alternative<QString>(r))
      << std::get<BakeError>(r).errorDescription().toStdString();
  EXPECT_EQ(std::get<QString>(r), moviePath(j));
  ASSERT_EQ(progress.size(), 30);
  EXPECT_DOUBLE_EQ(progress.last(), 1.0);
  EXPECT_TRUE(QFileInfo::exists(Framing::sidecar(j)));
  const std::optional<Elements> elements = Elements::load(j);
  ASSERT_TRUE(elements);
  ASSERT_EQ(elements->boxes.size(), 30);
  EXPECT_EQ(elements->rect("Title", 15 / 30.0, 30)->x(), 15);
  // Its own partial movie is gone (a background bake of another test may
  // still be writing one of another key).
  for (const QString& f : folderFiles())
    EXPECT_FALSE(f.startsWith(j.key()) && f.endsWith(".partial.mov")) << f.toStdString();

  // An existing movie returns at once, without a page.
  auto again = QCoro::waitFor(render(j, {}, [&](double) { ADD_FAILURE(); }, {}));
  EXPECT_EQ(std::get<QString>(again), moviePath(j));
}

TEST(WebBake, TwoBakesOfOneJobGiveTheSameFrames) {
  if (!haveBrowser()) GTEST_SKIP() << "no headless browser";
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "ffmpeg is needed";
  const QString html = R"x(<html><head><style>
      body { margin: 0 }
      @keyframes slide { from { left: 0 } to { left: 40px } }
      #b { position: absolute; top: 0; width: 12px; height: 12px; background: #0af;
           animation: slide 0.5s linear both }
      #m { position: absolute; top: 20px; width: 6px; height: 6px; background: rgba(255, 0, 160, 0.5);
           left: calc(var(--frame, 0) * 5px) }
    </style></head><body><div id="b"></div><div id="m" data-qor="mark"></div>
    <script>window.onQorFrame = (t) => { document.getElementById('b').style.opacity = 1 - t; };</script>
    </body></html>)x";
  const Job j = job(html, 0.5, 24);
  QList<QByteArray> frames;
  // One page, then two pages sharing the frames.
  for (int pages : {1, 2}) {
    SCOPED_TRACE(pages);
    auto r = QCoro::waitFor(render(j, {}, {}, {{}, pages}));
    ASSERT_TRUE(std::holds_alternative<QString>(r))
        << std::get<BakeError>(r).errorDescription().toStdString();
    frames.append(MediaFiles::decode(moviePath(j), {.pixelFormat = "rgba"}));
    ASSERT_EQ(frames.last().size(), 12 * 64 * 36 * 4) << "twelve frames";
    for (const QString& path : {moviePath(j), Framing::sidecar(j), Elements::sidecar(j)})
      QFile::remove(path);
  }
  const qsizetype frameBytes = 64 * 36 * 4;
  for (int f = 0; f < 12; ++f)
    EXPECT_TRUE(frames[0].mid(f * frameBytes, frameBytes) ==
                frames[1].mid(f * frameBytes, frameBytes))
        << "frame " << f << " differs in the second bake";
  EXPECT_FALSE(frames[0].left(64 * 36 * 4) == frames[0].mid(6 * 64 * 36 * 4, 64 * 36 * 4))
      << "the document moves";
}

// Frame n of the movie shows the page at n / fps with the page's alpha, with
// one page and with three sharing the frames (their captures decoded and
// written while the next ones are taken): a block slid by a CSS animation
// (the page's clock as time), a half-transparent strip and unpainted page.
TEST(WebBake, EveryFrameShowsThePageAtItsTimeWithItsAlpha) {
  if (!haveBrowser()) GTEST_SKIP() << "no headless browser";
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "ffmpeg is needed";
  // 4 px a frame at 24 fps: from left 0 at 0 s to 48 px at 0.5 s.
  const QString html = R"x(<html><head><style>
      body { margin: 0 }
      @keyframes slide { from { left: 0 } to { left: 48px } }
      #b { position: absolute; top: 0; width: 6px; height: 10px; background: #ff3366;
           animation: slide 0.5s linear both }
      #s { position: absolute; left: 0; top: 20px; width: 64px; height: 8px;
           background: rgba(0, 0, 255, 0.5) }
    </style></head><body><div id="b"></div><div id="s"></div></body></html>)x";
  for (int pages : {1, 3}) {
    SCOPED_TRACE(pages);
    const Job j = job(html + QStringLiteral("<!-- %1 -->").arg(pages), 0.5, 24);
    auto r = QCoro::waitFor(render(j, {}, {}, {{}, pages}));
    ASSERT_TRUE(std::holds_alternative<QString>(r))
        << std::get<BakeError>(r).errorDescription().toStdString();
    const QByteArray rgba = MediaFiles::decode(moviePath(j), {.pixelFormat = "rgba"});
    const qsizetype frameBytes = 64 * 36 * 4;
    ASSERT_EQ(rgba.size(), 12 * frameBytes) << "twelve frames";
    for (int f = 0; f < 12; ++f) {
      SCOPED_TRACE(f);
      auto at = [&](int x, int y) {
        return reinterpret_cast<const uchar*>(rgba.constData()) + f * frameBytes +
               (qsizetype(y) * 64 + x) * 4;
      };
      const uchar* block = at(4 * f + 3, 5);
      EXPECT_GT(block[0], 220);
      EXPECT_LT(block[1], 90);
      EXPECT_EQ(block[3], 255) << "the block is opaque where the clock puts it";
      EXPECT_EQ(at(4 * f + 8, 5)[3], 0) << "a frame later the block is not there yet";
      if (f > 0) EXPECT_EQ(at(4 * f - 2, 5)[3], 0) << "a frame earlier it has left";
      EXPECT_NEAR(at(40, 24)[3], 128, 3) << "the strip stays half transparent";
      EXPECT_GT(at(40, 24)[2], 240) << "its colour stays unmultiplied";
      EXPECT_EQ(at(40, 32)[3], 0) << "the unpainted page stays transparent";
    }
    for (const QString& path : {moviePath(j), Framing::sidecar(j), Elements::sidecar(j)})
      QFile::remove(path);
  }
}

TEST(WebBake, AnEmptyDocumentWritesNothing) {
  const QStringList before = folderFiles();
  auto r = QCoro::waitFor(render(job(" \n\t ", 1), {}, {}, {}));
  ASSERT_TRUE(std::holds_alternative<BakeError>(r));
  EXPECT_EQ(std::get<BakeError>(r).errorDescription(), "the web layer has no html");
  EXPECT_EQ(folderFiles(), before);
}

// The running children of this process (the browsers a bake starts).
QSet<int> browserChildren() {
  QSet<int> out;
  const QString self = QString::number(QCoreApplication::applicationPid());
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(stat.readAll());
    const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 3 && fields[1] == self && fields[0] != "Z") out.insert(pid.toInt());
  }
  return out;
}

// Whether process `pid` still runs (a zombie does not).
bool alive(int pid) {
  QFile stat("/proc/" + QString::number(pid) + "/stat");
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(stat.readAll());
  return !text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

TEST(WebBake, AHungPageEndsWithinItsLimitAndLeavesNothing) {
  if (!haveBrowser()) GTEST_SKIP() << "no headless browser";
  const QString html = R"x(<html><body><script>
    window.onQorFrame = function (t, f) { if (f === 2) { for (;;) {} } };
  </script></body></html>)x";
  const Job j = job(html, 1);
  // The browsers each bake starts, seen while it runs (children an earlier
  // test of the process left running, such as a sound server, are not).
  const QSet<int> before = browserChildren();
  QSet<int> seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { seen.unite(browserChildren() - before); });
  watch.start(20);

  auto r = QCoro::waitFor(bake(j, {}, {}, {2.0, 1}));
  ASSERT_TRUE(std::holds_alternative<BakeError>(r));
  EXPECT_EQ(std::get<BakeError>(r).kind, BakeError::Kind::timeout);
  for (const QString& f : folderFiles()) {
    EXPECT_FALSE(f.startsWith(j.key())) << "nothing left of the failed bake: " << f.toStdString();
  }
  ASSERT_FALSE(seen.isEmpty()) << "the bake ran a browser";
  const QSet<int> first = seen;
  for (int pid : first) EXPECT_FALSE(alive(pid)) << "browser " << pid << " is gone";
  EXPECT_FALSE(isBaking(j.key()));
  ASSERT_TRUE(failure(j.key()));

  // Asked again, the key bakes afresh in a new browser: it draws its first
  // frames again before the page hangs again.
  QList<double> progress;
  auto again = QCoro::waitFor(bake(j, {}, [&](double p) { progress.append(p); }, {2.0, 1}));
  watch.stop();
  ASSERT_TRUE(std::holds_alternative<BakeError>(again));
  EXPECT_EQ(std::get<BakeError>(again).kind, BakeError::Kind::timeout);
  EXPECT_EQ(progress, (QList<double>{1 / 30.0, 2 / 30.0}));
  const QSet<int> second = seen - first;
  EXPECT_FALSE(second.isEmpty()) << "a second browser";
  for (int pid : seen) EXPECT_FALSE(alive(pid));
}

TEST(WebBake, AtTwelveFramesASecondAFifthOfASecondIsThreeFramesMeasuredAtFrameOne) {
  if (!haveBrowser()) GTEST_SKIP() << "no headless browser";
  // Each frame names its element after itself; the element list is the
  // midpoint frame's.
  const QString html = R"x(<html><body style="margin:0">
    <div id="b" data-qor-text="F0" style="position:absolute;left:4px;top:4px;width:20px;height:20px;background:#fff">A</div>
    <script>window.onQorFrame = function (t, f) {
      document.getElementById('b').setAttribute('data-qor-text', 'F' + f); };</script>
  </body></html>)x";
  const Job j = job(html, 0.2, 12);
  ASSERT_EQ(j.durationInFrames(), 3);
  QList<double> progress;
  auto r = QCoro::waitFor(render(j, {}, [&](double p) { progress.append(p); }, {{}, 1}));
  ASSERT_TRUE(std::holds_alternative<QString>(r))
      << std::get<BakeError>(r).errorDescription().toStdString();
  EXPECT_EQ(progress.size(), 3);
  const std::optional<Elements> elements = Elements::load(j);
  ASSERT_TRUE(elements);
  ASSERT_EQ(elements->boxes.size(), 3);
  ASSERT_EQ(elements->elements.size(), 1);
  EXPECT_EQ(elements->elements[0].label, "F1") << "the midpoint is frame 1";
  EXPECT_EQ(elements->labels[2], QStringList{"F2"});
  EXPECT_TRUE(QFileInfo::exists(Framing::sidecar(j)));

  // A document without marked elements gets a movie and its framing, but
  // no elements sidecar.
  const Job unmarked = job(R"x(<html><body style="margin:0">
    <div style="position:absolute;left:4px;top:4px;width:20px;height:20px;background:#fff">A</div>
  </body></html>)x",
                           0.2, 12);
  auto plain = QCoro::waitFor(render(unmarked, {}, {}, {{}, 1}));
  ASSERT_TRUE(std::holds_alternative<QString>(plain))
      << std::get<BakeError>(plain).errorDescription().toStdString();
  EXPECT_TRUE(QFileInfo::exists(moviePath(unmarked)));
  EXPECT_TRUE(QFileInfo::exists(Framing::sidecar(unmarked)));
  EXPECT_FALSE(QFileInfo::exists(Elements::sidecar(unmarked)));
  EXPECT_FALSE(Elements::load(unmarked));
}

TEST(WebBake, OneBakePerKeyAndOneNoticeForIt) {
  if (!haveBrowser()) GTEST_SKIP() << "no headless browser";
  int notices = 0;
  QUrl noticed;
  QObject listening;  // the observer goes with it
  NotificationHub::shared().addObserver(didBakeNotification(), &listening, [&](const QVariant& v) {
    ++notices;
    noticed = v.toUrl();
  });
  MotionLayer layer;
  layer.kind = MotionLayer::Kind::web;
  layer.html = QString(kBlock) + "<!-- scheduling -->";
  layer.webDurationSec = 0.2;
  layer.webFps = 12;
  for (int i = 0; i < 3; ++i) requestBake(layer, {64, 36}, 4, {});
  const Job j(layer, {64, 36}, 4);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return notices > 0; }, 30000));
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(noticed, QUrl::fromLocalFile(moviePath(j)));
  EXPECT_FALSE(isBaking(j.key()));
}

TEST(WebBake, BakeAllSaysWhichLayersFailedAndHowTheOthersAreFramed) {
  if (!haveBrowser()) GTEST_SKIP() << "no headless browser";
  MotionSpec spec;
  spec.durationSeconds = 0.2;
  MotionLayer empty;
  empty.kind = MotionLayer::Kind::web;
  empty.html = "  ";
  MotionLayer block = empty;
  block.html = QString(kBlock) + "<!-- bakeAll -->";
  MotionLayer group;
  group.kind = MotionLayer::Kind::group;
  group.children = QList<MotionLayer>{block};
  spec.layers = {empty, group};
  const QStringList lines = QCoro::waitFor(bakeAll(spec, {64, 36}, {}, {}));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "web layer could not be baked: the web layer has no html");
  EXPECT_TRUE(lines[1].startsWith("FRAMING: at its midpoint document 2 of 2 fills"))
      << lines[1].toStdString();
}

TEST(WebBake, AFailedKeyIsRetriedByTheRendererAfterAMinuteAtMostThreeTimes) {
  double clock = 1000;
  setClockForTests([&] { return clock; });
  MotionLayer layer;
  layer.kind = MotionLayer::Kind::web;
  layer.html = QString(" ");
  const Job j(layer, {64, 36}, 4);
  auto request = [&] {
    requestBake(layer, {64, 36}, 4, {});
    QCoreApplication::processEvents();
  };
  request();
  ASSERT_TRUE(failure(j.key()));
  EXPECT_EQ(retries(j.key()), 0);
  request();
  EXPECT_EQ(retries(j.key()), 0) << "not again within a minute";
  for (int i = 1; i <= 4; ++i) {
    clock += 61;
    request();
    EXPECT_EQ(retries(j.key()), std::min(i, 3));
  }
  setClockForTests({});
}

TEST(WebBake, PartialsOlderThanADayAreRemoved) {
  const QString old = directory() + "/aaaa-0000AAAA.partial.mov";
  const QString fresh = directory() + "/bbbb-0000BBBB.partial.mov";
  const QString movie = directory() + "/cccc.mov";
  for (const QString& path : {old, fresh, movie}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
  f.close();
  removeStalePartials();
  EXPECT_FALSE(QFile::exists(old));
  EXPECT_TRUE(QFile::exists(fresh));
  EXPECT_TRUE(QFile::exists(movie));
}

TEST(WebBake, JobsOfADocumentOnePerKey) {
  MotionLayer web;
  web.kind = MotionLayer::Kind::web;
  web.html = "<p>x</p>";
  MotionLayer other = web;
  other.webFps = 24;
  MotionLayer inner;
  inner.kind = MotionLayer::Kind::group;
  inner.children = QList<MotionLayer>{web};
  MotionLayer outer;
  outer.kind = MotionLayer::Kind::group;
  outer.childDurationSec = 2.5;
  outer.children = QList<MotionLayer>{inner};
  const QList<Job> jobs = webJobs({web, web, other, outer}, {1919.5, 1080}, 4);
  ASSERT_EQ(jobs.size(), 3);
  EXPECT_EQ(jobs[0].width, 1920);
  EXPECT_EQ(jobs[0].duration, 4);
  EXPECT_EQ(jobs[1].fps, 24);
  EXPECT_EQ(jobs[2].duration, 2.5) << "the nearest group's child window";
  EXPECT_TRUE(webJobs({}, {100, 100}, 4).isEmpty());
}

}  // namespace
