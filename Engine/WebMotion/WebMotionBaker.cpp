#include "Engine/WebMotion/WebMotionBaker.h"

#include "Engine/Model/CanvasRatio.h"
#include "Platform/AppPaths.h"

#include <QCryptographicHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace WebMotionBaker {

namespace {

// The movie's 4:4:4 pictures must have even sides: an odd side (a preview
// drawn 852 × 479) is rounded up, so the movie covers the canvas.
int bakeSide(int side) {
  const int s = std::max(16, side);
  return s % 2 == 0 ? s : s + 1;
}

}  // namespace

Job::Job(const MotionLayer& layer, QSize canvas, double clipDuration)
    : html(layer.html.value_or(QString())),
      width(bakeSide(canvas.width())),
      height(bakeSide(canvas.height())),
      fps(std::clamp(layer.webFps.value_or(30.0), 12.0, 60.0)),
      duration(std::max(layer.webDurationSec.value_or(clipDuration), 0.2)) {
  if (std::isnan(fps)) fps = 30;
  if (!std::isfinite(duration)) duration = 0.2;
}

QSize bakeCanvas(QSize drawn) {
  if (drawn.width() <= 0 || drawn.height() <= 0) return drawn;
  const double shape = double(drawn.width()) / drawn.height();
  for (CanvasRatio ratio : allCanvasRatios()) {
    const QSize full = canvasRatioRenderSize(ratio).toSize();
    const double fullShape = double(full.width()) / full.height();
    // A preview's sides are whole pixels, so its shape is only near the
    // ratio's.
    if (std::fabs(shape - fullShape) <= 0.01 * fullShape && drawn.width() < full.width())
      return full;
  }
  return drawn;
}

QString shortestNumber(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e16)
    return QString::number(qint64(value)) + QStringLiteral(".0");
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString Job::key() const {
  const QString text = html + u'|' + QString::number(width) + u'x' + QString::number(height) +
                       u'@' + shortestNumber(fps) + u'|' + shortestNumber(duration);
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.left(12).toHex());
}

int Job::durationInFrames() const {
  // The product of two decimals lands a hair above a whole number (30 × 0.2
  // is 6.000000000000001), which must not add a frame.
  const double frames = std::ceil(fps * duration - 1e-9);
  return frames >= 1 && frames < 1e9 ? int(frames) : 1;
}

QString directory() { return AppPaths::dataFolder(QStringLiteral("web-motion")); }

QString moviePath(const Job& job) {
  return directory() + u'/' + job.key() + QStringLiteral(".mov");
}

QString runtimeScript(const Job& job) {
  // Placeholders are filled below; the script is one immediately run
  // function so nothing but the named globals leaks into the page.
  QString script = QStringLiteral(R"JS((function () {
  const qor = { t: 0, frame: 0, fps: @FPS@, duration: @DURATION@, width: @WIDTH@,
                height: @HEIGHT@, durationInFrames: @FRAMES@ };
  window.qor = qor;
  const epoch = 1700000000000;
  performance.now = function () { return qor.t * 1000; };
  Date.now = function () { return epoch + qor.t * 1000; };
  let queue = [];
  window.requestAnimationFrame = function (callback) { queue.push(callback); return queue.length; };
  window.setTimeout = function (callback) { queue.push(callback); return 0; };
  window.cancelAnimationFrame = function () {};
  window.setInterval = function () { return 0; };
  window.__qorSeek = function (t, frame) {
    qor.t = t;
    qor.frame = frame;
    const root = document.documentElement;
    if (root) {
      root.style.setProperty('--t', String(t));
      root.style.setProperty('--frame', String(frame));
    }
    const taken = queue;
    queue = [];
    for (const callback of taken) {
      try { if (typeof callback === 'function') callback(t * 1000); }
      catch (e) { console.error(e); }
    }
    if (typeof window.onQorFrame === 'function') window.onQorFrame(t, frame);
    try {
      for (const animation of document.getAnimations({ subtree: true })) {
        try { animation.pause(); animation.currentTime = t * 1000; } catch (e) {}
      }
    } catch (e) {}
    return true;
  };
  window.__qorReady = async function () {
    // The document's load event comes after every image's own load event
    // has been handled: an image can read as complete while its handler
    // still waits its turn.
    if (document.readyState !== 'complete') {
      await new Promise(function (done) { window.addEventListener('load', done, { once: true }); });
    }
    try { await document.fonts.ready; } catch (e) {}
    const pending = Array.from(document.images).filter(function (image) { return !image.complete; });
    await Promise.all(pending.map(function (image) {
      return new Promise(function (done) {
        image.addEventListener('load', done, { once: true });
        image.addEventListener('error', done, { once: true });
      });
    }));
    const extra = window.qorReady;
    if (extra && typeof extra.then === 'function') {
      try { await extra; } catch (e) {}
    }
    return true;
  };
})();
)JS");
  script.replace(QStringLiteral("@FPS@"), shortestNumber(job.fps));
  script.replace(QStringLiteral("@DURATION@"), shortestNumber(job.duration));
  script.replace(QStringLiteral("@WIDTH@"), QString::number(job.width));
  script.replace(QStringLiteral("@HEIGHT@"), QString::number(job.height));
  script.replace(QStringLiteral("@FRAMES@"), QString::number(job.durationInFrames()));
  return script;
}

}  // namespace WebMotionBaker
