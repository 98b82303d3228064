#pragma once
// What the video-clip inspector's cards ask of the rest of the editor:
// camera detection, frame capture and the colour read, the stores of
// generated-video and enhancement takes, the .cube open dialog, the
// player's playhead and a one-shot timer.
// `standard()` gives the engine's own; tests replace single members with
// fakes (a slow detector, a failing capture, a timer they fire by hand).
// Main thread only; the tasks resume on the main thread.

#include "Engine/Color/CameraDetect.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/Model/ProjectState.h"

#include <QByteArray>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class PlaybackController;
class PlayheadClock;
class EnhanceTakes;
class QObject;
class QWidget;
class TakeStores;
class VideoTakes;

struct VideoCardServices {
  // The camera of a media file (a local path); never fails.
  std::function<QCoro::Task<CameraInfo>(QString path)> cameraInfo;
  // The detector's stored answer for an unchanged file; nothing otherwise.
  std::function<std::optional<CameraInfo>(const QString& path)> cachedCameraInfo;
  // FrameCapture::renderedFrame and ::sourceFrame; failures throw QorError.
  std::function<QCoro::Task<FrameCapture::Rendered>(ProjectState state, double atSeconds,
                                                    double maxSize)>
      renderedFrame;
  std::function<QCoro::Task<QByteArray>(ProjectState project, QString path, double sourceSeconds,
                                        std::optional<ClipTransform> orientation)>
      sourceFrame;
  // ColorRead::measure over the whole picture.
  std::function<ColorRead(const QImage& image)> measure;
  // The take stores the generated-shot card and the enhancement row use
  // (not owned); none: the card offers no re-prompt and the pages no
  // enhancement.
  QPointer<VideoTakes> takes;
  QPointer<EnhanceTakes> enhanceTakes;
  // The ".cube" files the user chooses to import (none when cancelled).
  std::function<QStringList(QWidget* parent)> chooseCubeFiles;
  // The published playhead (not owned; none reads as 0) and whether the
  // player runs.
  QPointer<PlayheadClock> clock;
  std::function<bool()> isPlaying;
  // Calls `then` after `ms` milliseconds on the main thread, unless `guard`
  // is gone by then.
  std::function<void(int ms, QObject* guard, std::function<void()> then)> after;

  // The engine's services; the playhead and transport of `playback` when
  // given (it must outlive every card), else a playhead standing at 0; the
  // video and enhancement stores of `takes` when given.
  static std::shared_ptr<VideoCardServices> standard(PlaybackController* playback = nullptr,
                                                     TakeStores* takes = nullptr);

  double playheadTime() const;
  bool playing() const { return isPlaying && isPlaying(); }
};

// The local path the camera detector and frame capture take for a clip's
// source URL (the URL's text when it is not a file URL).
QString cardMediaPath(const QUrl& url);
// The index of the video clip `id` in `state.clips`; −1 when it is gone.
int cardClipIndex(const ProjectState& state, const QUuid& id);
