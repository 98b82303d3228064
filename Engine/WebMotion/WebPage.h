#pragma once
// One off-screen page of a bake: the job's document loaded with the clock
// script into a page of the job's size, then, frame after frame, seeked,
// captured and measured. The bake starts one browser and opens one or more
// pages of the same job in it.
//
// Calling order: load once; then for each frame seek, snapshot and
// measureElements, in that order. A page belongs to one bake and is
// seeked by one frame task at a time.
//
// Failures: a document that cannot load is BakeError::loadFailed with the
// reason; a failed capture is snapshotFailed; a seek or measure whose
// script throws (an exception in the document's onQorFrame included) fails
// with loadFailed carrying the script's error. A missing library asset
// fails only that resource (an image's error event); the page still loads.
//
// Thread contract: main thread only.

#include "Engine/WebMotion/BakeError.h"
#include "Engine/WebMotion/WebMotionBaker.h"
#include "Platform/Web/HeadlessPage.h"

#include <QImage>
#include <QList>
#include <QUrl>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace WebMotionBaker {

// A library asset's file by its id (UUID text), or none.
using AssetURLProvider = std::function<std::optional<QUrl>(const QString& id)>;

// The headless browser of one bake.
using Browser = Web::DevToolsBrowser;

// Starts the browser of one bake; its pages see the downloaded fonts
// ("qor-video/fonts") besides the system's; its profile lies in the private
// temporary folder (AppPaths::privateTemporaryFolder). None, with `error` set, when
// the browser cannot start.
std::unique_ptr<Browser> startBrowser(QString* error);

template <typename T>
using BakeResult = std::variant<T, BakeError>;

class WebPage {
 public:
  // Limits of each protocol call and of the first load.
  struct Limits {
    int callMs = 10000;
    int loadMs = 30000;
  };

  // Loads `job.html` into a new page of `browser` and waits for
  // window.__qorReady() (fonts, images, the document's own qorReady).
  static QCoro::Task<BakeResult<std::shared_ptr<WebPage>>> load(Browser& browser, Job job,
                                                                AssetURLProvider assets,
                                                                Limits limits);
  static QCoro::Task<BakeResult<std::shared_ptr<WebPage>>> load(Browser& browser, Job job,
                                                                AssetURLProvider assets) {
    return load(browser, std::move(job), std::move(assets), Limits{});
  }

  // Moves the clock to `t` seconds and frame `frame` (the bake passes
  // t = frame / fps).
  QCoro::Task<std::optional<BakeError>> seek(double t, int frame);
  // The page's picture, premultiplied ARGB32 at the page's pixel size.
  QCoro::Task<BakeResult<QImage>> snapshot();
  // The same picture still encoded (lossless PNG, compressed for speed),
  // for a caller that decodes it elsewhere with decode().
  QCoro::Task<BakeResult<QByteArray>> capture();
  // An encoded capture to the picture snapshot() gives. Any thread.
  static BakeResult<QImage> decode(const QByteArray& encoded);
  // The same picture with its colour straight (ARGB32), as the capture
  // holds it and the movie stores it: the bake spares itself premultiplying
  // every frame and undoing it. Any thread.
  static BakeResult<QImage> decodeStraight(const QByteArray& encoded);
  // How the bake captures: lossless PNG, compressed for speed.
  static Web::CaptureOptions captureOptions();
  // One map per marked element ([data-qor-text],[data-qor]) in document
  // order: label, isText, x, y, w, h, a (what can be seen: 0 to 1), color,
  // background, backgroundImage, fontSize.
  QCoro::Task<BakeResult<QList<QVariantMap>>> measureElements();

  const Job& job() const { return job_; }
  Web::HeadlessPage& page() { return *page_; }

  // The measuring script (for reading only).
  static QString measureScript();
  // "window.__qorSeek(<t shortest>, <frame>)".
  static QString seekScript(double t, int frame);

 private:
  WebPage(Job job, std::unique_ptr<Web::HeadlessPage> page);
  Job job_;
  std::unique_ptr<Web::HeadlessPage> page_;
};

}  // namespace WebMotionBaker
