#pragma once
// Fakes behind the video-clip cards: a camera detector with a per-file
// cache and gates that hold a detection until the test opens them, a frame
// renderer and source-frame capture that record their calls (and may be
// held or fail), a fixed colour read, a timer whose callbacks the test
// fires, a playhead, and a take store that records re-prompts (and may
// hand them to the real store).

#include "InspectorFixture.h"

#include "Engine/Playback/PlayheadClock.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/QorError.h"
#include "UI/Inspector/VideoCardServices.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace InspectorTest {

// A gate a fake awaits until the test opens it.
struct Gate {
  QPromise<void> promise;
  Gate() { promise.start(); }
  void open() { promise.finish(); }
  QFuture<void> future() { return promise.future(); }
};

// A take group auditioned on `clipID`, under a fresh id.
inline std::pair<QString, VideoTakes::Group> takeGroup(std::optional<QUuid> clipID, bool kept,
                                                       bool generating) {
  VideoTakes::Group g;
  g.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  g.clipID = clipID;
  g.isKept = kept;
  g.isGenerating = generating;
  return {g.id, g};
}

struct FakeTakes : VideoTakes {
  struct Call {
    VideoClip clip;
    QString prompt;
    QByteArray start, end;
  };
  QList<Call> calls;
  std::optional<QString> answer;  // what reprompt returns
  bool real = false;              // the store's own reprompt answers instead
  std::optional<QString> reprompt(const VideoClip& clip, const QString& prompt,
                                  const QByteArray& start, const QByteArray& end) override {
    calls.append({clip, prompt, start, end});
    if (real) return VideoTakes::reprompt(clip, prompt, start, end);
    return answer;
  }
};

struct CardFakes {
  // Camera detector.
  QHash<QString, CameraInfo> cameras;  // answers by path; unknown paths get key = path
  QSet<QString> cache;                 // paths detected so far
  QHash<QString, std::shared_ptr<Gate>> detectGates;
  int detections = 0;

  // Frame capture and measurement.
  struct Render {
    double at = 0;
    double maxSize = 0;
  };
  QList<Render> renders;
  std::shared_ptr<Gate> renderGate;
  bool renderFails = false;
  ColorRead measured;

  struct Source {
    QString path;
    double seconds = 0;
    std::optional<ClipTransform> orientation;
  };
  QList<Source> sources;
  std::shared_ptr<Gate> sourceGate;
  std::optional<QString> sourceFailure;  // reason of a capture failure

  // Timer: pending (ms, callback) pairs, fired by the test.
  QList<std::pair<int, std::function<void()>>> timers;
  void fireTimers() {
    const auto due = std::exchange(timers, {});
    for (const auto& [ms, then] : due) then();
  }

  PlayheadClock clock;
  bool playing = false;
  FakeTakes takes;

  CameraInfo answer(const QString& path) const {
    if (cameras.contains(path)) return cameras.value(path);
    CameraInfo info;
    info.key = path;
    info.displayName = QStringLiteral("Unknown");
    return info;
  }

  static QCoro::Task<CameraInfo> detect(CardFakes* f, QString path) {
    if (const auto gate = f->detectGates.value(path)) {
      QFuture<void> opened = gate->future();
      co_await opened;
    }
    ++f->detections;
    f->cache.insert(path);
    co_return f->answer(path);
  }

  static QCoro::Task<FrameCapture::Rendered> render(CardFakes* f, double at, double maxSize) {
    f->renders.append({at, maxSize});
    if (const auto gate = f->renderGate) {
      QFuture<void> opened = gate->future();
      co_await opened;
    }
    if (f->renderFails) throw QorError::captureFailed(FrameCapture::Reason::timelineEmpty);
    QImage image(8, 4, QImage::Format_RGBA8888);
    image.fill(Qt::gray);
    co_return FrameCapture::Rendered{image, at};
  }

  static QCoro::Task<QByteArray> source(CardFakes* f, QString path, double seconds,
                                        std::optional<ClipTransform> orientation) {
    f->sources.append({path, seconds, orientation});
    if (const auto gate = f->sourceGate) {
      QFuture<void> opened = gate->future();
      co_await opened;
    }
    if (f->sourceFailure) throw QorError::captureFailed(*f->sourceFailure);
    co_return QByteArray("jpeg:") + path.toUtf8() + ':' + QByteArray::number(seconds, 'f', 4);
  }

  std::shared_ptr<VideoCardServices> services() {
    auto s = std::make_shared<VideoCardServices>();
    s->cameraInfo = [this](QString path) { return detect(this, std::move(path)); };
    s->cachedCameraInfo = [this](const QString& path) -> std::optional<CameraInfo> {
      if (!cache.contains(path)) return std::nullopt;
      return answer(path);
    };
    s->renderedFrame = [this](ProjectState, double at, double maxSize) {
      return render(this, at, maxSize);
    };
    s->sourceFrame = [this](ProjectState, QString path, double seconds,
                            std::optional<ClipTransform> orientation) {
      return source(this, std::move(path), seconds, std::move(orientation));
    };
    s->measure = [this](const QImage&) { return measured; };
    s->takes = &takes;
    s->clock = &clock;
    s->isPlaying = [this] { return playing; };
    s->after = [this](int ms, QObject* guard, std::function<void()> then) {
      QPointer<QObject> alive(guard);
      timers.append({ms, [alive, then] {
                       if (alive) then();
                     }});
    };
    return s;
  }
};

inline CameraInfo camera(const QString& key, const QString& name,
                         std::optional<CameraLog> log = std::nullopt,
                         const QString& evidence = QString()) {
  CameraInfo info;
  info.key = key;
  info.displayName = name;
  info.suggestedLog = log;
  info.evidence = evidence;
  return info;
}

inline VideoClip clipOf(const QString& file, double start, double length, qint64 track = 0) {
  VideoClip c = video(start, length, track);
  c.sourceURL = QUrl::fromLocalFile(file);
  c.name = QUrl::fromLocalFile(file).fileName();
  return c;
}

}  // namespace InspectorTest
