#include "Platform/Web/HeadlessPage.h"

#include "Platform/FileRead.h"
#include "Platform/Log.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <limits>
#include <vector>

namespace Web {

namespace {

const QString kLog = QStringLiteral("web");
const QString kScheme = QStringLiteral("qor-asset://");
// A whole asset answered in one piece; larger files are read by Range.
constexpr qint64 kMaxWholeAsset = 256LL << 20;
constexpr qint64 kMaxSlice = 16LL << 20;

// Runs before the document's scripts: "qor-asset://" in URLs that scripts
// build is mapped to the asset origin, and pop-ups open nothing.
const char* kPrelude = R"JS((function () {
  const prefix = 'qor-asset://';
  const origin = 'https://qor-asset.invalid/';
  const map = function (value) {
    if (typeof value === 'string') return value.split(prefix).join(origin);
    if (value instanceof URL) return map(String(value));
    return value;
  };
  const fetch0 = window.fetch;
  window.fetch = function (input, init) {
    return fetch0.call(this, typeof input === 'string' || input instanceof URL ? map(input) : input, init);
  };
  const open0 = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, url) {
    const args = Array.prototype.slice.call(arguments);
    args[1] = map(url);
    return open0.apply(this, args);
  };
  const wrapProperty = function (type, name) {
    if (!type) return;
    const d = Object.getOwnPropertyDescriptor(type.prototype, name);
    if (!d || !d.set) return;
    Object.defineProperty(type.prototype, name, {
      get: d.get, set: function (v) { d.set.call(this, map(v)); },
      configurable: true, enumerable: d.enumerable });
  };
  [[window.HTMLImageElement, 'src'], [window.HTMLImageElement, 'srcset'],
   [window.HTMLMediaElement, 'src'], [window.HTMLSourceElement, 'src'],
   [window.HTMLSourceElement, 'srcset'], [window.HTMLScriptElement, 'src'],
   [window.HTMLLinkElement, 'href'], [window.HTMLElement, 'innerHTML'],
   [window.Element, 'innerHTML'], [window.CSSStyleDeclaration, 'cssText'],
   [window.SVGImageElement, 'href']].forEach(function (p) { wrapProperty(p[0], p[1]); });
  const setAttribute0 = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (name, value) {
    return setAttribute0.call(this, name, map(value));
  };
  const setProperty0 = CSSStyleDeclaration.prototype.setProperty;
  CSSStyleDeclaration.prototype.setProperty = function (name, value, priority) {
    return setProperty0.call(this, name, map(value), priority);
  };
  ['backgroundImage', 'background', 'maskImage', 'borderImage', 'content'].forEach(function (name) {
    const d = Object.getOwnPropertyDescriptor(CSSStyleDeclaration.prototype, name);
    if (!d || !d.set) return;
    Object.defineProperty(CSSStyleDeclaration.prototype, name, {
      get: d.get, set: function (v) { d.set.call(this, map(v)); }, configurable: true });
  });
  const FontFace0 = window.FontFace;
  if (FontFace0) {
    window.FontFace = function (family, source, descriptors) {
      return new FontFace0(family, map(source), descriptors);
    };
    window.FontFace.prototype = FontFace0.prototype;
  }
  window.open = function () { return null; };
})();
)JS";

QJsonArray headerList(std::initializer_list<std::pair<QString, QString>> headers) {
  QJsonArray out;
  for (const auto& [name, value] : headers)
    out.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
  return out;
}

QString exceptionText(const QJsonObject& details) {
  const QJsonObject exception = details.value(QStringLiteral("exception")).toObject();
  QString text = exception.value(QStringLiteral("description")).toString();
  if (text.isEmpty()) {
    const QJsonValue value = exception.value(QStringLiteral("value"));
    if (!value.isUndefined() && !value.isNull()) text = value.toVariant().toString();
  }
  if (text.isEmpty()) text = details.value(QStringLiteral("text")).toString();
  return text.isEmpty() ? QStringLiteral("script error") : text;
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a file of `size` bytes:
// the first and last byte, or none when it does not parse or fit.
std::optional<std::pair<qint64, qint64>> byteRange(const QString& header, qint64 size) {
  static const QRegularExpression pattern(QStringLiteral(R"(^\s*bytes=(\d*)-(\d*)\s*$)"));
  const QRegularExpressionMatch m = pattern.match(header);
  if (!m.hasMatch() || size <= 0) return std::nullopt;
  const QString a = m.captured(1), b = m.captured(2);
  qint64 first = 0, last = size - 1;
  if (a.isEmpty()) {
    if (b.isEmpty()) return std::nullopt;
    first = std::max<qint64>(0, size - b.toLongLong());
  } else {
    first = a.toLongLong();
    if (!b.isEmpty()) last = std::min(b.toLongLong(), size - 1);
  }
  if (first > last || first >= size) return std::nullopt;
  last = std::min(last, first + kMaxSlice - 1);
  return std::make_pair(first, last);
}

struct AssetRead {
  QByteArray bytes;
  qint64 fileSize = 0;
  qint64 first = -1, last = -1;  // a slice, when the request asked for one
  QString error;
};

// Off the main thread: the whole file, or the slice `range` asks for.
AssetRead readAsset(const QString& path, const QString& range) {
  AssetRead out;
  if (range.isEmpty()) {
    FileRead::Result r = FileRead::readAll(path, kMaxWholeAsset);
    if (!r.ok()) {
      out.error = r.errorText;
      return out;
    }
    out.fileSize = r.bytes.size();
    out.bytes = std::move(r.bytes);
    return out;
  }
  // The pieces before the slice are read and dropped: FileRead has no
  // seek, and documents ask for slices only of media they play.
  std::optional<std::pair<qint64, qint64>> want;
  qint64 at = 0;
  const FileRead::Result r = FileRead::readPieces(
      path, std::numeric_limits<qint64>::max(), [&](QByteArrayView piece, qint64 fileSize) {
        if (!want) {
          out.fileSize = fileSize;
          want = byteRange(range, fileSize);
          if (!want) return false;
        }
        const qint64 from = std::max(want->first, at);
        const qint64 to = std::min(want->second + 1, at + piece.size());
        if (to > from) out.bytes.append(piece.sliced(from - at, to - from).toByteArray());
        at += piece.size();
        return at <= want->second;
      });
  if (!r.ok()) {
    out.error = r.errorText;
    return out;
  }
  if (!want) {
    out.error = QStringLiteral("unsatisfiable range");
    return out;
  }
  out.first = want->first;
  out.last = want->first + out.bytes.size() - 1;
  return out;
}

}  // namespace

const QString& HeadlessPage::assetOrigin() {
  static const QString origin = QStringLiteral("https://qor-asset.invalid");
  return origin;
}

QString HeadlessPage::documentUrl() { return assetOrigin() + QStringLiteral("/document/"); }

QString HeadlessPage::mapAssetUrls(const QString& html) {
  QString out = html;
  out.replace(kScheme, assetOrigin() + u'/');
  return out;
}

QString HeadlessPage::contentSecurityPolicy() {
  return QStringLiteral(
      "default-src 'self' data: blob:; script-src 'self' 'unsafe-inline' 'unsafe-eval' data: "
      "blob:; style-src 'self' 'unsafe-inline' data: blob:; object-src 'none'; frame-src 'none'; "
      "child-src 'none'; worker-src 'none'; form-action 'none'; base-uri 'none'");
}

HeadlessPage::HeadlessPage(DevToolsBrowser& browser, PageSetup setup)
    : browser_(&browser), setup_(std::move(setup)) {
  connect(&browser, &DevToolsBrowser::protocolEvent, this, &HeadlessPage::onEvent);
}

HeadlessPage::~HeadlessPage() {
  if (browser_ && browser_->isRunning() && !targetId_.isEmpty())
    browser_->send(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), targetId_}});
}

namespace {

struct Step {
  QString method;
  QJsonObject params;
  bool onPage = true;
};

QJsonObject target(const QString& id) { return {{QStringLiteral("targetId"), id}}; }

std::vector<Step> pageSteps(QSize size, const QString& scripts) {
  const QJsonObject transparent{{QStringLiteral("r"), 0},
                                {QStringLiteral("g"), 0},
                                {QStringLiteral("b"), 0},
                                {QStringLiteral("a"), 0}};
  const QJsonArray everything{
      QJsonObject{{QStringLiteral("urlPattern"), QStringLiteral("*")},
                  {QStringLiteral("requestStage"), QStringLiteral("Request")}}};
  return {
      {QStringLiteral("Page.enable"), {}},
      {QStringLiteral("Fetch.enable"), {{QStringLiteral("patterns"), everything}}},
      {QStringLiteral("Emulation.setDeviceMetricsOverride"),
       {{QStringLiteral("width"), size.width()},
        {QStringLiteral("height"), size.height()},
        {QStringLiteral("deviceScaleFactor"), 1},
        {QStringLiteral("mobile"), false}}},
      {QStringLiteral("Emulation.setDefaultBackgroundColorOverride"),
       {{QStringLiteral("color"), transparent}}},
      {QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
       {{QStringLiteral("source"), scripts}}},
      {QStringLiteral("Page.navigate"), {{QStringLiteral("url"), HeadlessPage::documentUrl()}}},
  };
}

}  // namespace

// GCC 12 mishandles braced lists and temporaries inside coroutines (an
// uninitialised QString destroyed after an await): every argument of an
// awaited call below is a named value, and the step lists are built by
// plain functions.
QCoro::Task<HeadlessPage::Opened> HeadlessPage::open(DevToolsBrowser& browser, PageSetup setup) {
  const int limit = setup.callTimeoutMs;
  const int loadLimit = setup.loadTimeoutMs;
  const QSize size = setup.size;
  std::unique_ptr<HeadlessPage> page(new HeadlessPage(browser, std::move(setup)));
  QPointer<DevToolsBrowser> alive(&browser);
  const QString noBrowser = QStringLiteral("the browser is not running");

  const QString noSession;
  const bool beginFrameControl = page->setup_.beginFrameControl;
  DevToolsReply r = co_await alive->createTarget(limit, beginFrameControl);
  if (!r.ok()) co_return Opened{nullptr, r.error};
  page->targetId_ = r.result.value(QStringLiteral("targetId")).toString();
  QJsonObject attach = target(page->targetId_);
  attach.insert(QStringLiteral("flatten"), true);
  if (!alive) co_return Opened{nullptr, noBrowser};
  const QString attachMethod = QStringLiteral("Target.attachToTarget");
  r = co_await alive->call(attachMethod, attach, noSession, limit);
  if (!r.ok()) co_return Opened{nullptr, r.error};
  page->session_ = r.result.value(QStringLiteral("sessionId")).toString();

  std::vector<Step> steps = pageSteps(size, QString::fromUtf8(kPrelude) + page->setup_.startScript);
  for (const Step& s : steps) {
    if (!alive) co_return Opened{nullptr, noBrowser};
    r = co_await alive->call(s.method, s.params, page->session_, limit);
    if (!r.ok()) co_return Opened{nullptr, r.error};
  }
  // The last step navigated: a refused or failed document is its error.
  const QString navigationError = r.result.value(QStringLiteral("errorText")).toString();
  if (!navigationError.isEmpty()) co_return Opened{nullptr, navigationError};
  if (!page->loaded_) {
    HeadlessPage* raw = page.get();
    co_await qCoro(raw, &HeadlessPage::loadFinished, std::chrono::milliseconds(loadLimit));
  }
  if (!alive || !alive->isRunning())
    co_return Opened{nullptr, QStringLiteral("the browser stopped while loading")};
  if (!page->loaded_)
    co_return Opened{nullptr, QStringLiteral("no load event within ") + QString::number(loadLimit) +
                                  QStringLiteral(" ms")};
  co_return Opened{std::move(page), {}};
}

QCoro::Task<WebResult<QJsonValue>> HeadlessPage::evaluate(QString expression, bool awaitPromise) {
  QPointer<HeadlessPage> self(this);
  QPointer<DevToolsBrowser> browser(browser_);
  if (!browser) co_return WebResult<QJsonValue>{std::nullopt, QStringLiteral("no browser")};
  // Built before the await: GCC 12 cannot keep a braced temporary across it.
  const QJsonObject params{{QStringLiteral("expression"), expression},
                           {QStringLiteral("awaitPromise"), awaitPromise},
                           {QStringLiteral("returnByValue"), true}};
  const QString method = QStringLiteral("Runtime.evaluate");
  const DevToolsReply r = co_await browser->call(method, params, session_, setup_.callTimeoutMs);
  if (!r.ok()) co_return WebResult<QJsonValue>{std::nullopt, r.error};
  if (r.result.contains(QStringLiteral("exceptionDetails")))
    co_return WebResult<QJsonValue>{
        std::nullopt, exceptionText(r.result.value(QStringLiteral("exceptionDetails")).toObject())};
  co_return WebResult<QJsonValue>{
      r.result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")), {}};
}

QCoro::Task<WebResult<QImage>> HeadlessPage::screenshot() {
  const WebResult<QByteArray> encoded = co_await capture(CaptureOptions{});
  if (!encoded.ok()) co_return WebResult<QImage>{std::nullopt, encoded.error};
  co_return decode(*encoded.value);
}

QCoro::Task<WebResult<QByteArray>> HeadlessPage::capture(CaptureOptions options) {
  QPointer<DevToolsBrowser> browser(browser_);
  if (!browser) co_return WebResult<QByteArray>{std::nullopt, QStringLiteral("no browser")};
  QJsonObject encoding{{QStringLiteral("format"), options.format},
                       {QStringLiteral("optimizeForSpeed"), options.optimizeForSpeed}};
  if (options.format != QStringLiteral("png"))
    encoding.insert(QStringLiteral("quality"), options.quality);
  QJsonObject params;
  QString method;
  QString field;
  if (setup_.beginFrameControl) {
    // One frame drawn now, with everything the seek changed, and captured.
    params.insert(QStringLiteral("screenshot"), encoding);
    method = QStringLiteral("HeadlessExperimental.beginFrame");
    field = QStringLiteral("screenshotData");
  } else {
    params = encoding;
    params.insert(QStringLiteral("fromSurface"), true);
    params.insert(QStringLiteral("captureBeyondViewport"), false);
    if (options.clip)
      params.insert(QStringLiteral("clip"),
                    QJsonObject{{QStringLiteral("x"), options.clip->x()},
                                {QStringLiteral("y"), options.clip->y()},
                                {QStringLiteral("width"), options.clip->width()},
                                {QStringLiteral("height"), options.clip->height()},
                                {QStringLiteral("scale"), 1}});
    method = QStringLiteral("Page.captureScreenshot");
    field = QStringLiteral("data");
  }
  const DevToolsReply r = co_await browser->call(method, params, session_, setup_.callTimeoutMs);
  if (!r.ok()) co_return WebResult<QByteArray>{std::nullopt, r.error};
  QByteArray bytes = QByteArray::fromBase64(r.latin1(field));
  if (bytes.isEmpty()) co_return WebResult<QByteArray>{std::nullopt, QStringLiteral("no image")};
  co_return WebResult<QByteArray>{std::move(bytes), {}};
}

WebResult<QImage> HeadlessPage::decode(const QByteArray& encoded, QImage::Format format) {
  const QImage image = QImage::fromData(encoded);
  if (image.isNull())
    return WebResult<QImage>{std::nullopt, QStringLiteral("snapshot had no bitmap")};
  return WebResult<QImage>{image.convertToFormat(format), {}};
}

void HeadlessPage::onEvent(const QString& method, const QJsonObject& params,
                           const QString& session) {
  if (session.isEmpty() || session != session_) return;
  if (method == QStringLiteral("Fetch.requestPaused")) {
    requestPaused(params);
  } else if (method == QStringLiteral("Page.loadEventFired") ||
             (method == QStringLiteral("Page.frameStoppedLoading") && documentServed_ &&
              params.value(QStringLiteral("frameId")).toString() == targetId_)) {
    // The load event, or the main frame stopping after the document came:
    // a navigation the document starts while loading (refused here) stops
    // its loading without a load event.
    if (!loaded_) {
      loaded_ = true;
      emit loadFinished();
    }
  }
}

void HeadlessPage::requestPaused(const QJsonObject& params) {
  const QString requestId = params.value(QStringLiteral("requestId")).toString();
  const QJsonObject request = params.value(QStringLiteral("request")).toObject();
  const QUrl url(request.value(QStringLiteral("url")).toString());
  const QString type = params.value(QStringLiteral("resourceType")).toString();
  const bool ours = url.scheme() == QStringLiteral("https") &&
                    url.host() == QStringLiteral("qor-asset.invalid") && url.port() == -1;
  if (!ours && type != QStringLiteral("Document")) {
    fail(requestId, QStringLiteral("BlockedByClient"));
    return;
  }
  const QString path = url.path();
  if (type == QStringLiteral("Document")) {
    // The one document; any later navigation or frame is refused with "204
    // No Content", which leaves the page where it is (a failed navigation
    // would replace it with an error page).
    if (!ours || documentServed_ || path != QStringLiteral("/document/")) {
      ++blockedRequests_;
      if (browser_)
        browser_->send(QStringLiteral("Fetch.fulfillRequest"),
                       {{QStringLiteral("requestId"), requestId},
                        {QStringLiteral("responseCode"), 204},
                        {QStringLiteral("responseHeaders"), QJsonArray()}},
                       session_);
      return;
    }
    documentServed_ = true;
    if (!browser_) return;
    const QByteArray body = mapAssetUrls(setup_.html).toUtf8();
    browser_->send(
        QStringLiteral("Fetch.fulfillRequest"),
        {{QStringLiteral("requestId"), requestId},
         {QStringLiteral("responseCode"), 200},
         {QStringLiteral("responseHeaders"),
          headerList({{QStringLiteral("Content-Type"), QStringLiteral("text/html; charset=utf-8")},
                      {QStringLiteral("Content-Security-Policy"), contentSecurityPolicy()},
                      {QStringLiteral("Cache-Control"), QStringLiteral("no-store")}})},
         {QStringLiteral("body"), QString::fromLatin1(body.toBase64())}},
        session_);
    return;
  }
  // "/<id>": one path segment, the asset's id.
  const QString id = path.mid(1);
  if (id.isEmpty() || id.contains(u'/')) {
    fail(requestId, QStringLiteral("Failed"));
    return;
  }
  serveAsset(requestId, id, request.value(QStringLiteral("headers")).toObject());
}

void HeadlessPage::serveAsset(const QString& requestId, const QString& id,
                              const QJsonObject& headers) {
  const std::optional<QString> file = setup_.assets ? setup_.assets(id) : std::nullopt;
  if (!file || file->isEmpty()) {
    if (!missingLogged_.contains(id)) {
      missingLogged_.insert(id);
      Log::line(kLog, QStringLiteral("no library asset ") + id);
    }
    fail(requestId, QStringLiteral("Failed"));
    return;
  }
  QString range;
  for (auto it = headers.begin(); it != headers.end(); ++it)
    if (it.key().compare(QStringLiteral("range"), Qt::CaseInsensitive) == 0)
      range = it.value().toString();
  const QString path = *file;
  auto* watcher = new QFutureWatcher<AssetRead>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, requestId, id, path] {
    watcher->deleteLater();
    const AssetRead read = watcher->result();
    if (!read.error.isEmpty()) {
      if (!missingLogged_.contains(id)) {
        missingLogged_.insert(id);
        Log::line(kLog,
                  QStringLiteral("no library asset ") + id + QStringLiteral(": ") + read.error);
      }
      fail(requestId, QStringLiteral("Failed"));
      return;
    }
    const QString mime =
        QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    const bool text = mime == QStringLiteral("text/css");
    const QByteArray body =
        text && read.first < 0 ? mapAssetUrls(QString::fromUtf8(read.bytes)).toUtf8() : read.bytes;
    QJsonArray responseHeaders =
        headerList({{QStringLiteral("Content-Type"),
                     mime.isEmpty() || mime == QStringLiteral("application/x-zerosize")
                         ? QStringLiteral("application/octet-stream")
                         : mime},
                    {QStringLiteral("Accept-Ranges"), QStringLiteral("bytes")},
                    {QStringLiteral("Content-Length"), QString::number(body.size())},
                    {QStringLiteral("Cache-Control"), QStringLiteral("no-store")}});
    if (read.first >= 0)
      responseHeaders.append(QJsonObject{
          {QStringLiteral("name"), QStringLiteral("Content-Range")},
          {QStringLiteral("value"),
           QStringLiteral("bytes %1-%2/%3").arg(read.first).arg(read.last).arg(read.fileSize)}});
    ++servedAssets_;
    if (!browser_) return;
    browser_->send(QStringLiteral("Fetch.fulfillRequest"),
                   {{QStringLiteral("requestId"), requestId},
                    {QStringLiteral("responseCode"), read.first >= 0 ? 206 : 200},
                    {QStringLiteral("responseHeaders"), responseHeaders},
                    {QStringLiteral("body"), QString::fromLatin1(body.toBase64())}},
                   session_);
  });
  watcher->setFuture(QtConcurrent::run([path, range] { return readAsset(path, range); }));
}

void HeadlessPage::fail(const QString& requestId, const QString& reason) {
  ++blockedRequests_;
  if (!browser_) return;
  browser_->send(
      QStringLiteral("Fetch.failRequest"),
      {{QStringLiteral("requestId"), requestId}, {QStringLiteral("errorReason"), reason}},
      session_);
}

}  // namespace Web
