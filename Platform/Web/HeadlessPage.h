#pragma once
// One page (a DevTools target) of a headless browser, locked down for
// documents written by the agent:
// - the document is served from the intercepted origin
//   https://qor-asset.invalid/document/ (relative URLs resolve there), with
//   a Content-Security-Policy that allows only that origin, data: and blob:;
// - library assets are answered from https://qor-asset.invalid/<id>: the
//   markup's "qor-asset://<id>" is rewritten to that address before the
//   document is served, and the prelude script maps the same prefix in
//   script-built URLs (fetch, XMLHttpRequest, src/href properties,
//   setAttribute, style properties). Files are read off the main thread;
//   a Range request gets its slice;
// - every other request fails, the document cannot navigate (a second
//   document request fails), and pop-ups are never made (the browser makes
//   no new web contents and closes every target it did not ask for; see
//   DevToolsBrowser, which also keeps the browser off the network);
// - the page has the given size at device scale 1 and a transparent
//   background, so what the document leaves unpainted stays transparent.
//
// Thread contract: main thread only, like the browser it belongs to. The
// page must not outlive its browser.

#include "Platform/Web/DevToolsBrowser.h"

#include <QImage>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace Web {

// A library asset's file by its id, or none when the library has no such
// asset. Called on the main thread.
using AssetFiles = std::function<std::optional<QString>(const QString& id)>;

struct PageSetup {
  QSize size;
  // The page draws a frame only when asked (HeadlessExperimental.beginFrame,
  // which also captures it); the browser must have been started with
  // BrowserOptions::beginFrameControl.
  bool beginFrameControl = false;
  QString html;         // the whole document
  QString startScript;  // runs at document start, before the document's scripts
  AssetFiles assets;
  int callTimeoutMs = 10000;  // each protocol call
  int loadTimeoutMs = 30000;  // navigation until the load event
};

// How a picture of the page is taken and encoded. PNG is lossless at any
// level; `optimizeForSpeed` makes the browser compress it much less (for a
// 1080p page about 3.5 times the bytes in half the time). WebP at quality
// 100 is lossless too. JPEG, and WebP below 100, are lossy and have no
// place in a bake.
struct CaptureOptions {
  QString format = QStringLiteral("png");  // "png", "webp" or "jpeg"
  int quality = 100;                       // webp and jpeg only
  bool optimizeForSpeed = true;
  // Page pixels; none: the whole page. A begin-frame page always gives the
  // whole page.
  std::optional<QRect> clip;
};

template <typename T>
struct WebResult {
  std::optional<T> value;
  QString error;  // why there is no value
  bool ok() const { return value.has_value(); }
};

class HeadlessPage : public QObject {
  Q_OBJECT

 public:
  static const QString& assetOrigin();  // "https://qor-asset.invalid"
  static QString documentUrl();         // assetOrigin() + "/document/"
  // `html` with every "qor-asset://" turned into assetOrigin() + "/".
  static QString mapAssetUrls(const QString& html);
  // The Content-Security-Policy the document is served with.
  static QString contentSecurityPolicy();

  struct Opened {
    std::unique_ptr<HeadlessPage> page;
    QString error;  // "the platform's reason" when there is no page
  };
  // Opens a target, loads `setup.html` and waits for its load event.
  static QCoro::Task<Opened> open(DevToolsBrowser& browser, PageSetup setup);
  ~HeadlessPage() override;

  // Evaluates `expression` in the page, awaiting a returned promise when
  // `awaitPromise`. A thrown exception or a rejected promise is an error
  // with the exception's description.
  QCoro::Task<WebResult<QJsonValue>> evaluate(QString expression, bool awaitPromise);
  // The limit of each later protocol call (a bake shortens it to the time
  // left before its deadline).
  void setCallTimeout(int ms) { setup_.callTimeoutMs = ms; }
  // The page's picture (PNG through the compositor), premultiplied ARGB32.
  QCoro::Task<WebResult<QImage>> screenshot();
  // The page's picture as the browser encoded it (Page.captureScreenshot
  // from the compositor's surface, or a begin-frame capture on a page with
  // beginFrameControl). Errors: the protocol's, or "no image".
  QCoro::Task<WebResult<QByteArray>> capture(CaptureOptions options);
  // An encoded capture to premultiplied ARGB32, or to `format`. Any
  // thread. Error: "snapshot had no bitmap".
  static WebResult<QImage> decode(const QByteArray& encoded,
                                  QImage::Format format = QImage::Format_ARGB32_Premultiplied);

  // Requests answered from the library, and requests refused or failed
  // (outside addresses, navigations, missing assets).
  int servedAssets() const { return servedAssets_; }
  int blockedRequests() const { return blockedRequests_; }

 signals:
  void loadFinished();

 private:
  HeadlessPage(DevToolsBrowser& browser, PageSetup setup);
  void onEvent(const QString& method, const QJsonObject& params, const QString& session);
  void requestPaused(const QJsonObject& params);
  void serveAsset(const QString& requestId, const QString& id, const QJsonObject& headers);
  void fail(const QString& requestId, const QString& reason);

  QPointer<DevToolsBrowser> browser_;
  PageSetup setup_;
  QString targetId_;
  QString session_;
  bool documentServed_ = false;
  bool loaded_ = false;
  int servedAssets_ = 0;
  int blockedRequests_ = 0;
  QSet<QString> missingLogged_;
};

}  // namespace Web
