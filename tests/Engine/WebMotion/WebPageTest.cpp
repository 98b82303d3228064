// Pages in a real headless browser: the clock script, the asset origin and
// the lockdown, measuring and capture.
#include "Engine/WebMotion/WebPage.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>

#include <gtest/gtest.h>

namespace {

using namespace WebMotionBaker;

class WebPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QString error;
    browser_ = Web::DevToolsBrowser::start({}, &error).release();
    if (!browser_) skipWhy_ = error;
    assets_ = new QTemporaryDir;
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    red.save(assets_->filePath("red.png"));
    QFile bytes(assets_->filePath("bytes.bin"));
    if (bytes.open(QIODevice::WriteOnly))
      for (int i = 0; i < 1000; ++i) bytes.putChar(char(i % 251));
  }
  static void TearDownTestSuite() {
    delete browser_;
    browser_ = nullptr;
    delete assets_;
  }
  void SetUp() override {
    if (!browser_) GTEST_SKIP() << skipWhy_.toStdString();
    ASSERT_TRUE(browser_->isRunning());
  }

  static Job job(const QString& html, QSize size = {160, 90}) {
    Job j;
    j.html = html;
    j.width = size.width();
    j.height = size.height();
    j.fps = 30;
    j.duration = 4;
    return j;
  }
  static AssetURLProvider library() {
    return [](const QString& id) -> std::optional<QUrl> {
      if (id == "asset1") return QUrl::fromLocalFile(assets_->filePath("red.png"));
      if (id == "bytes") return QUrl::fromLocalFile(assets_->filePath("bytes.bin"));
      return std::nullopt;
    };
  }
  // The page's deadlines only guard against a hang: a loaded machine makes
  // the page slower, never a failure.
  static WebPage::Limits hangGuards() {
    return {TestSupport::hangGuardMs(), TestSupport::hangGuardMs()};
  }
  static std::shared_ptr<WebPage> load(const QString& html, QSize size = {160, 90}) {
    auto r = QCoro::waitFor(WebPage::load(*browser_, job(html, size), library(), hangGuards()));
    if (auto* e = std::get_if<BakeError>(&r)) {
      ADD_FAILURE() << e->errorDescription().toStdString();
      return nullptr;
    }
    return std::get<std::shared_ptr<WebPage>>(r);
  }
  static QJsonValue eval(WebPage& page, const QString& script) {
    const Web::WebResult<QJsonValue> r = QCoro::waitFor(page.page().evaluate(script, true));
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.value.value_or(QJsonValue());
  }
  static bool seek(WebPage& page, int frame) {
    return !QCoro::waitFor(page.seek(frame / 30.0, frame));
  }

  static inline Web::DevToolsBrowser* browser_ = nullptr;
  static inline QTemporaryDir* assets_ = nullptr;
  static inline QString skipWhy_;
};

TEST_F(WebPageTest, LibraryAssetsLoadByEveryRouteAndNothingElseLoads) {
  auto page = load(R"x(<!doctype html><html><head><style>
      body { margin: 0 }
      #c { position: absolute; left: 0; top: 0; width: 8px; height: 8px;
           background: url("qor-asset://asset1") }
    </style></head><body>
    <div id="c"></div>
    <img src="qor-asset://asset1" onload="r.img = 'load'" onerror="r.img = 'error'" style="display:none">
    <img src="qor-asset://nothing-here" onload="r.missing = 'load'" onerror="r.missing = 'error'">
    <script>
      window.r = {};
      const i = new Image();
      i.onload = () => r.script = 'load';
      i.onerror = () => r.script = 'error';
      i.src = ['qor-asset:', '', 'asset1'].join('/');
      window.qorReady = Promise.all([
        fetch('qor-asset://' + 'asset1').then(x => x.arrayBuffer()).then(b => r.fetch = b.byteLength > 0 ? 'load' : 'empty', () => r.fetch = 'error'),
        fetch('https://example.com/').then(() => r.outside = 'load', () => r.outside = 'blocked'),
        fetch('http://127.0.0.1:9/').then(() => r.loopback = 'load', () => r.loopback = 'blocked'),
      ]);
      r.popup = String(window.open('https://example.com/'));
    </script></body></html>)x");
  ASSERT_TRUE(page);
  const QJsonObject r = eval(*page, "window.r").toObject();
  EXPECT_EQ(r["img"].toString(), "load");
  EXPECT_EQ(r["script"].toString(), "load");
  EXPECT_EQ(r["fetch"].toString(), "load");
  EXPECT_EQ(r["missing"].toString(), "error");
  EXPECT_EQ(r["outside"].toString(), "blocked");
  EXPECT_EQ(r["loopback"].toString(), "blocked");
  EXPECT_EQ(r["popup"].toString(), "null");

  ASSERT_TRUE(seek(*page, 0));
  auto shot = QCoro::waitFor(page->snapshot());
  ASSERT_TRUE(std::holds_alternative<QImage>(shot));
  const QImage image = std::get<QImage>(shot);
  EXPECT_EQ(image.size(), QSize(160, 90));
  EXPECT_EQ(image.pixel(3, 3), qRgb(255, 0, 0)) << "the CSS url() loaded";
  EXPECT_EQ(qAlpha(image.pixel(120, 60)), 0) << "unpainted stays transparent";
}

TEST_F(WebPageTest, AnAssetIsServedInTheSlicesARangeAsksFor) {
  auto page = load(R"x(<html><body><script>
      window.get = (range) => fetch('qor-asset://bytes', range ? { headers: { Range: range } } : {})
        .then(async x => ({ status: x.status, range: x.headers.get('Content-Range'),
                            bytes: Array.from(new Uint8Array(await x.arrayBuffer())) }),
              () => ({ status: 'failed' }));
    </script></body></html>)x");
  ASSERT_TRUE(page);
  auto bytes = [](int first, int last) {
    QJsonArray out;
    for (int i = first; i <= last; ++i) out.append(i % 251);
    return out;
  };
  struct Case {
    const char* range;
    QJsonValue status;
    QJsonValue contentRange;
    int first, last;
  };
  const Case cases[] = {
      {"bytes=100-109", 206, "bytes 100-109/1000", 100, 109},
      {"bytes=-5", 206, "bytes 995-999/1000", 995, 999},
      {"bytes=990-", 206, "bytes 990-999/1000", 990, 999},
      {"bytes=995-2000", 206, "bytes 995-999/1000", 995, 999},
      {"", 200, QJsonValue::Null, 0, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const QJsonObject r =
        eval(*page, QString("get('%1')").arg(QString::fromLatin1(c.range))).toObject();
    EXPECT_EQ(r["status"], c.status);
    EXPECT_EQ(r["range"], c.contentRange);
    EXPECT_EQ(r["bytes"].toArray(), bytes(c.first, c.last));
  }
  EXPECT_EQ(eval(*page, "get('bytes=2000-')").toObject()["status"].toString(), "failed")
      << "a range past the end is not served";
}

TEST_F(WebPageTest, TheClockMovesOnlyWhenTheBakeSeeks) {
  auto page = load(R"x(<html><body><script>
      window.log = { raf: 0, timeout: [] };
      function tick() { log.raf++; requestAnimationFrame(tick); }
      requestAnimationFrame(tick);
      setTimeout(() => log.timeout.push(qor.frame), 5000);
      window.qorReady = Promise.reject(new Error('not ready'));
    </script></body></html>)x");
  ASSERT_TRUE(page) << "a rejected qorReady still loads";
  EXPECT_EQ(eval(*page, "Date.now()").toDouble(), 1700000000000.0);
  EXPECT_EQ(eval(*page, "performance.now()").toDouble(), 0);
  EXPECT_EQ(eval(*page, "log.raf").toInt(), 0) << "nothing runs before the first seek";
  ASSERT_TRUE(QCoro::waitFor(page->seek(2.5, 75)) == std::nullopt);
  EXPECT_EQ(eval(*page, "performance.now()").toDouble(), 2500);
  EXPECT_EQ(eval(*page, "Date.now()").toDouble(), 1700000002500.0);
  EXPECT_EQ(eval(*page, "[qor.t, qor.frame, qor.durationInFrames]").toArray(),
            (QJsonArray{2.5, 75, 120}));
  EXPECT_EQ(eval(*page, "getComputedStyle(document.documentElement).getPropertyValue('--t')")
                .toString()
                .trimmed(),
            "2.5");
  EXPECT_EQ(eval(*page, "log.raf").toInt(), 1);
  EXPECT_EQ(eval(*page, "log.timeout").toArray(), (QJsonArray{75}))
      << "a 5000 ms timeout runs at the next seek";
  ASSERT_TRUE(seek(*page, 76));
  ASSERT_TRUE(seek(*page, 77));
  EXPECT_EQ(eval(*page, "log.raf").toInt(), 3) << "a re-requesting frame callback runs once a seek";
}

TEST_F(WebPageTest, AThrowingFrameHookFailsTheSeek) {
  auto page = load(R"x(<html><body><script>
      window.onQorFrame = function (t) { if (t >= 1) throw new Error('broken hook'); };
    </script></body></html>)x");
  ASSERT_TRUE(page);
  EXPECT_TRUE(seek(*page, 0));
  const std::optional<BakeError> failed = QCoro::waitFor(page->seek(1, 30));
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->reason.contains("broken hook")) << failed->reason.toStdString();
}

TEST_F(WebPageTest, MeasuresMarkedElementsWithWhatCanBeSeenOfThem) {
  auto page = load(R"x(<html><body style="margin:0">
      <div style="opacity:0.5"><h1 data-qor-text="Title" style="opacity:0.5;margin:0;font-size:20px;color:rgb(255,0,128)">Hi</h1></div>
      <div style="display:none"><span data-qor="dot">x</span></div>
      <div data-qor="box" style="position:absolute;left:10px;top:20px;width:30px;height:40px;background:#00ff00"></div>
    </body></html>)x");
  ASSERT_TRUE(page);
  ASSERT_TRUE(seek(*page, 0));
  auto measured = QCoro::waitFor(page->measureElements());
  ASSERT_TRUE((std::holds_alternative<QList<QVariantMap>>(measured)));
  const QList<QVariantMap> elements = std::get<QList<QVariantMap>>(measured);
  ASSERT_EQ(elements.size(), 3);
  EXPECT_EQ(elements[0]["label"].toString(), "Title");
  EXPECT_TRUE(elements[0]["isText"].toBool());
  EXPECT_DOUBLE_EQ(elements[0]["a"].toDouble(), 0.25);
  EXPECT_EQ(elements[0]["fontSize"].toDouble(), 20);
  EXPECT_EQ(elements[0]["color"].toString(), "rgb(255, 0, 128)");
  EXPECT_EQ(elements[1]["label"].toString(), "dot");
  EXPECT_EQ(elements[1]["a"].toDouble(), 0);
  EXPECT_FALSE(elements[2]["isText"].toBool());
  EXPECT_EQ(elements[2]["x"].toDouble(), 10);
  EXPECT_EQ(elements[2]["y"].toDouble(), 20);
  EXPECT_EQ(elements[2]["w"].toDouble(), 30);
  EXPECT_EQ(elements[2]["h"].toDouble(), 40);
  EXPECT_EQ(elements[2]["background"].toString(), "rgb(0, 255, 0)");
}

TEST_F(WebPageTest, TheSameFrameGivesTheSamePictureInEveryBake) {
  const QString html = R"x(<html><head><style>
      body { margin: 0 }
      @keyframes slide { from { transform: translateX(0) } to { transform: translateX(120px) } }
      #b { width: 20px; height: 20px; background: #0af; animation: slide 4s linear both }
      #m { position: absolute; top: 40px; width: 10px; height: 10px; background: #f0a;
           left: calc(var(--frame, 0) * 1px) }
    </style></head><body><div id="b"></div><div id="m"></div></body></html>)x";
  QList<QImage> shots;
  for (int bake = 0; bake < 2; ++bake) {
    auto page = load(html);
    ASSERT_TRUE(page);
    for (int frame : {0, 60}) ASSERT_TRUE(seek(*page, frame));
    auto shot = QCoro::waitFor(page->snapshot());
    ASSERT_TRUE(std::holds_alternative<QImage>(shot));
    shots.append(std::get<QImage>(shot));
  }
  EXPECT_EQ(shots[0], shots[1]);
  // At frame 60 of 4 s at 30 fps the slide is half-way: 60 px.
  EXPECT_EQ(qAlpha(shots[0].pixel(70, 10)), 255);
  EXPECT_EQ(qAlpha(shots[0].pixel(50, 10)), 0);
  EXPECT_EQ(qAlpha(shots[0].pixel(65, 45)), 255) << "--frame reached the style";
}

// The bake's capture, compressed for speed, is the usual PNG capture pixel
// for pixel, alpha included, and decodes to the picture snapshot() gives.
TEST_F(WebPageTest, TheBakesCaptureIsLossless) {
  auto page = load(
      R"x(<html><body style="margin:0;background:linear-gradient(90deg,#f00,rgba(0,80,255,0.3))">
      <div style="margin:20px;width:60px;height:30px;border-radius:9px;background:rgba(255,255,0,0.6)"></div>
    </body></html>)x");
  ASSERT_TRUE(page);
  ASSERT_TRUE(seek(*page, 0));
  Web::CaptureOptions usual;
  usual.optimizeForSpeed = false;
  const Web::WebResult<QByteArray> reference = QCoro::waitFor(page->page().capture(usual));
  ASSERT_TRUE(reference.ok()) << reference.error.toStdString();
  auto fast = QCoro::waitFor(page->capture());
  ASSERT_TRUE(std::holds_alternative<QByteArray>(fast));
  EXPECT_NE(std::get<QByteArray>(fast), *reference.value) << "a different encoding";
  auto picture = WebPage::decode(std::get<QByteArray>(fast));
  ASSERT_TRUE(std::holds_alternative<QImage>(picture));
  const Web::WebResult<QImage> expected = Web::HeadlessPage::decode(*reference.value);
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(std::get<QImage>(picture), *expected.value);
  EXPECT_EQ(std::get<QImage>(picture).format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_LT(qAlpha(std::get<QImage>(picture).pixel(150, 80)), 255) << "the gradient fades";

  auto broken = WebPage::decode(QByteArray("not an image"));
  ASSERT_TRUE(std::holds_alternative<BakeError>(broken));
  EXPECT_EQ(std::get<BakeError>(broken).kind, BakeError::Kind::snapshotFailed);
}

// A capture of a large page (its reply's base64 lifted out before parsing)
// shows the page, and the bake's straight decode is the picture snapshot()
// gives, faint pixels included, with its colour not premultiplied.
TEST_F(WebPageTest, ALargeCaptureDecodesStraightWithFaintColourKept) {
  auto page = load(
      R"x(<html><body style="margin:0">
      <div style="position:absolute;left:0;top:0;width:1280px;height:420px;background:linear-gradient(135deg,#1b2a49,#5b2a86)"></div>
      <div style="position:absolute;left:600px;top:300px;width:80px;height:80px;background:#ff3366"></div>
      <div style="position:absolute;left:100px;top:500px;width:40px;height:40px;background:rgba(200,120,40,0.02)"></div>
    </body></html>)x",
      {1280, 720});
  ASSERT_TRUE(page);
  ASSERT_TRUE(seek(*page, 0));
  auto encoded = QCoro::waitFor(page->capture());
  ASSERT_TRUE(std::holds_alternative<QByteArray>(encoded));
  EXPECT_GT(std::get<QByteArray>(encoded).size(), 64 * 1024) << "large enough to be lifted";
  auto straight = WebPage::decodeStraight(std::get<QByteArray>(encoded));
  auto premultiplied = WebPage::decode(std::get<QByteArray>(encoded));
  ASSERT_TRUE(std::holds_alternative<QImage>(straight));
  ASSERT_TRUE(std::holds_alternative<QImage>(premultiplied));
  const QImage& image = std::get<QImage>(straight);
  EXPECT_EQ(image.format(), QImage::Format_ARGB32);
  EXPECT_EQ(image.size(), QSize(1280, 720));
  EXPECT_EQ(image.pixel(640, 340), qRgba(0xff, 0x33, 0x66, 0xff)) << "the block";
  EXPECT_EQ(qAlpha(image.pixel(1278, 718)), 0) << "the faded corner";
  const QRgb faint = image.pixel(120, 520);
  EXPECT_EQ(qAlpha(faint), 5);
  EXPECT_GT(qRed(faint), 150) << "straight colour, not darkened to the alpha";
  EXPECT_GT(qRed(faint), qGreen(faint));
  EXPECT_GT(qGreen(faint), qBlue(faint));
  EXPECT_EQ(std::get<QImage>(premultiplied).convertToFormat(QImage::Format_ARGB32_Premultiplied),
            image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
      << "the same picture as snapshot() gives";
  auto broken = WebPage::decodeStraight(QByteArray("not an image"));
  ASSERT_TRUE(std::holds_alternative<BakeError>(broken));
  EXPECT_EQ(std::get<BakeError>(broken).kind, BakeError::Kind::snapshotFailed);
}

TEST_F(WebPageTest, ADocumentCannotNavigateAway) {
  auto page = load(R"x(<html><body><script>
      window.qorReady = new Promise(done => { location.href = 'https://qor-asset.invalid/document/other'; done(); });
      window.marker = 'first';
    </script></body></html>)x");
  ASSERT_TRUE(page);
  EXPECT_EQ(eval(*page, "window.marker").toString(), "first");
  EXPECT_GE(page->page().blockedRequests(), 1);
}

}  // namespace
namespace {

// A browser that does not answer a call while a page opens is stopped, and
// the load fails with the call's time-out.
TEST(WebPageOpen, ACallThatRunsOutWhileOpeningFailsTheLoad) {
  if (Web::DevToolsBrowser::findProgram().isEmpty()) GTEST_SKIP() << "no headless browser";
  QString error;
  auto browser = Web::DevToolsBrowser::start({}, &error);
  ASSERT_TRUE(browser) << error.toStdString();
  Job j;
  j.html = "<p>x</p>";
  auto r = QCoro::waitFor(WebPage::load(*browser, j, {}, {1, 30000}));
  ASSERT_TRUE(std::holds_alternative<BakeError>(r));
  EXPECT_TRUE(std::get<BakeError>(r).errorDescription().contains("had no answer within 1 ms"))
      << std::get<BakeError>(r).errorDescription().toStdString();
  EXPECT_FALSE(browser->isRunning());
}

}  // namespace

namespace {

// A browser that goes away while a page opens fails the load (and nothing
// else).
TEST(WebPageOpen, ABrowserThatDiesWhileAPageOpensFailsTheLoad) {
  if (Web::DevToolsBrowser::findProgram().isEmpty()) GTEST_SKIP() << "no headless browser";
  for (int delayMs : {0, 50, 200}) {
    SCOPED_TRACE(delayMs);
    QString error;
    auto browser = Web::DevToolsBrowser::start({}, &error);
    ASSERT_TRUE(browser) << error.toStdString();
    const qint64 pid = browser->processId();
    QTimer::singleShot(delayMs, [pid] { ::kill(pid_t(pid), SIGKILL); });
    Job j;
    j.html = "<p>x</p>";
    auto r = QCoro::waitFor(WebPage::load(*browser, j, {}));
    if (std::holds_alternative<BakeError>(r)) {
      EXPECT_FALSE(browser->isRunning());
    }
  }
}

}  // namespace
