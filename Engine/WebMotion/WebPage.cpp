#include "Engine/WebMotion/WebPage.h"

#include "Platform/AppPaths.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

namespace WebMotionBaker {

std::unique_ptr<Browser> startBrowser(QString* error) {
  Web::BrowserOptions options;
  options.fontFolders = {AppPaths::dataFolder(QStringLiteral("fonts"))};
  options.profileFolder = AppPaths::privateTemporaryFolder();
  return Browser::start(options, error);
}

WebPage::WebPage(Job job, std::unique_ptr<Web::HeadlessPage> page)
    : job_(std::move(job)), page_(std::move(page)) {}

QString WebPage::seekScript(double t, int frame) {
  return QStringLiteral("window.__qorSeek(") +
         QString::number(t, 'g', QLocale::FloatingPointShortest) + QStringLiteral(", ") +
         QString::number(frame) + u')';
}

QString WebPage::measureScript() {
  return QStringLiteral(R"JS((function () {
  const out = [];
  for (const el of document.querySelectorAll('[data-qor-text],[data-qor]')) {
    const r = el.getBoundingClientRect();
    let a = 1;
    for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
      const s = getComputedStyle(node);
      if (s.display === 'none' || s.visibility === 'hidden') { a = 0; break; }
      a *= parseFloat(s.opacity);
      if (!(a > 0)) break;
    }
    const s = getComputedStyle(el);
    const isText = el.hasAttribute('data-qor-text');
    out.push({
      label: isText ? el.getAttribute('data-qor-text') : el.getAttribute('data-qor'),
      isText: isText,
      x: r.left, y: r.top, w: r.width, h: r.height,
      a: a,
      color: s.color,
      background: s.backgroundColor,
      backgroundImage: s.backgroundImage,
      fontSize: parseFloat(s.fontSize) || 0
    });
  }
  return out;
})())JS");
}

QCoro::Task<BakeResult<std::shared_ptr<WebPage>>> WebPage::load(Browser& browser, Job job,
                                                                AssetURLProvider assets,
                                                                Limits limits) {
  Web::PageSetup setup;
  setup.size = QSize(job.width, job.height);
  setup.html = job.html;
  setup.startScript = runtimeScript(job);
  setup.callTimeoutMs = limits.callMs;
  setup.loadTimeoutMs = limits.loadMs;
  setup.assets = [assets](const QString& id) -> std::optional<QString> {
    if (!assets) return std::nullopt;
    const std::optional<QUrl> url = assets(id);
    if (!url || !url->isLocalFile()) return std::nullopt;
    return url->toLocalFile();
  };
  Web::HeadlessPage::Opened opened = co_await Web::HeadlessPage::open(browser, std::move(setup));
  if (!opened.page) co_return BakeError::loadFailed(opened.error);
  std::shared_ptr<WebPage> page(new WebPage(std::move(job), std::move(opened.page)));
  // Named, not a temporary in the awaited call: GCC 12 mishandles those.
  const QString readyScript = QStringLiteral("window.__qorReady()");
  const Web::WebResult<QJsonValue> ready = co_await page->page_->evaluate(readyScript, true);
  if (!ready.ok()) co_return BakeError::loadFailed(ready.error);
  co_return page;
}

QCoro::Task<std::optional<BakeError>> WebPage::seek(double t, int frame) {
  const QString script = seekScript(t, frame);
  const Web::WebResult<QJsonValue> r = co_await page_->evaluate(script, true);
  if (!r.ok()) co_return BakeError::loadFailed(r.error);
  co_return std::nullopt;
}

Web::CaptureOptions WebPage::captureOptions() {
  Web::CaptureOptions options;
  options.format = QStringLiteral("png");
  options.optimizeForSpeed = true;
  return options;
}

QCoro::Task<BakeResult<QImage>> WebPage::snapshot() {
  const BakeResult<QByteArray> encoded = co_await capture();
  if (const auto* e = std::get_if<BakeError>(&encoded)) co_return *e;
  co_return decode(std::get<QByteArray>(encoded));
}

QCoro::Task<BakeResult<QByteArray>> WebPage::capture() {
  const Web::CaptureOptions options = captureOptions();
  Web::WebResult<QByteArray> r = co_await page_->capture(options);
  if (!r.ok()) co_return BakeError::snapshotFailed(r.error);
  co_return std::move(*r.value);
}

BakeResult<QImage> WebPage::decode(const QByteArray& encoded) {
  Web::WebResult<QImage> r = Web::HeadlessPage::decode(encoded);
  if (!r.ok()) return BakeError::snapshotFailed(r.error);
  return std::move(*r.value);
}

BakeResult<QImage> WebPage::decodeStraight(const QByteArray& encoded) {
  Web::WebResult<QImage> r = Web::HeadlessPage::decode(encoded, QImage::Format_ARGB32);
  if (!r.ok()) return BakeError::snapshotFailed(r.error);
  return std::move(*r.value);
}

QCoro::Task<BakeResult<QList<QVariantMap>>> WebPage::measureElements() {
  const QString script = measureScript();
  const Web::WebResult<QJsonValue> r = co_await page_->evaluate(script, false);
  if (!r.ok()) co_return BakeError::loadFailed(r.error);
  QList<QVariantMap> out;
  if (!r.value->isArray()) co_return out;
  for (const QJsonValue& v : r.value->toArray()) {
    if (!v.isObject()) co_return QList<QVariantMap>{};
    out.append(v.toObject().toVariantMap());
  }
  co_return out;
}

}  // namespace WebMotionBaker
