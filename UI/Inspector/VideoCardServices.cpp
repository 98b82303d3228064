#include "UI/Inspector/VideoCardServices.h"

#include "Engine/Playback/PlaybackController.h"
#include "Engine/Playback/PlayheadClock.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Common/DialogFolder.h"

#include <QFileDialog>
#include <QTimer>

std::shared_ptr<VideoCardServices> VideoCardServices::standard(PlaybackController* playback,
                                                               TakeStores* takes) {
  auto s = std::make_shared<VideoCardServices>();
  s->cameraInfo = [](QString path) { return CameraDetector::info(std::move(path)); };
  s->cachedCameraInfo = [](const QString& path) { return CameraDetector::cached(path); };
  s->renderedFrame = [](ProjectState state, double at, double maxSize) {
    return FrameCapture::renderedFrame(std::move(state), at, maxSize);
  };
  s->sourceFrame = [](ProjectState project, QString path, double seconds,
                      std::optional<ClipTransform> orientation) {
    return FrameCapture::sourceFrame(std::move(path),
                                     FrameCapture::belongsToProject(std::move(project)), seconds,
                                     std::move(orientation));
  };
  s->measure = [](const QImage& image) { return ColorRead::measure(image); };
  if (takes) {
    s->takes = &takes->video();
    s->enhanceTakes = &takes->enhance();
  }
  s->chooseCubeFiles = [](QWidget* parent) {
    const QStringList files = QFileDialog::getOpenFileNames(
        parent, QStringLiteral("Import .cube LUT"), DialogFolder::start(),
        QStringLiteral("Cube LUTs (*.cube);;All files (*)"));
    if (!files.isEmpty()) DialogFolder::remember(files.first());
    return files;
  };
  if (playback) {
    s->clock = &playback->clock();
    QPointer<PlaybackController> guard(playback);
    s->isPlaying = [guard] { return guard && guard->isPlaying(); };
  }
  s->after = [](int ms, QObject* guard, std::function<void()> then) {
    QTimer::singleShot(ms, Qt::PreciseTimer, guard, std::move(then));
  };
  return s;
}

double VideoCardServices::playheadTime() const { return clock ? clock->currentTime() : 0.0; }

QString cardMediaPath(const QUrl& url) {
  return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

int cardClipIndex(const ProjectState& state, const QUuid& id) {
  for (int i = 0; i < state.clips.size(); ++i)
    if (state.clips.at(i).id == id) return i;
  return -1;
}
