#pragma once
// How a timeline clip looks in the finished edit: up to three moments inside
// the clip's stretch of the timeline where no clip of a higher, enabled
// video track covers it, each rendered small (the whole project, grades,
// effects and every track) and read as a ColorRead, merged into one read.
// Many clips are read three at a time. The colour tools (read_color,
// match_grade) build on it; it reports no errors of its own: a moment that
// does not render is skipped and a clip none of whose moments rendered has
// no read.
//
// Renders and measurements run on this module's worker pool
// ("qor.colourReads", three threads), never on Qt's global pool, whose
// threads the compositor's own picture work needs while a render waits for
// it. The render and the subject-matte lookup travel with each read as its
// Services: by default the render is the frame capture's, and the matte
// lookup answers from the shared subject matte cache (never waiting: a
// subject read with no matte held measures the whole frame or region). The
// colour tools take theirs from their call's ToolServices record.
//
// Thread contract: `read` and `readAll` run on the main thread between
// their awaits and read the store's document afresh for every moment; the
// matte is looked up there too. `render` and the workers' jobs run on the
// pool with their own copy of the renderer.

#include "Engine/Color/FrameCapture.h"
#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Model/SubjectMaskMode.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <optional>

class ProjectStore;

namespace ClipColour {

// The largest side of a colour-read render, and the moments per clip and
// clips at once.
inline constexpr double kReadSize = 384;
inline constexpr int kMostSamples = 3;
inline constexpr int kBatch = 3;

// One rendered frame, or why there is none.
struct Frame {
  std::optional<QImage> image;  // RGBA8888
  double seconds = 0;           // the time shown, 0.001
  QString error;                // the failure's description when there is no image
};

// A timeline renderer; called on worker threads, it throws QorError on
// failure.
using Renderer =
    std::function<FrameCapture::Rendered(const ProjectState&, double atSeconds, double maxSize)>;
// `renderer` with every failure caught into `error`. Blocks.
Frame render(const Renderer& renderer, const ProjectState& state, double atSeconds, double maxSize);

// The subject matte of a source file at a source time (grey, white = the
// subject), or a null image when none is held. Never waits.
using MatteLookup =
    std::function<QImage(const QUrl& source, double sourceSeconds, const SubjectMaskMode& mode)>;
// What the shared subject matte cache holds (SubjectMaskCache::matte).
MatteLookup cacheMatteLookup();
// No mattes at all.
MatteLookup leastMatteLookup();

// What a read renders and looks mattes up with. A default-made value is the
// real thing; a test replaces a part and keeps the rest.
struct Services {
  Renderer renderer = &FrameCapture::renderedFrameNow;
  MatteLookup matte = cacheMatteLookup();
};

// The pool every render and measurement of the colour tools runs on.
WorkerPool& pool();

// `work` started on the pool. Callers keep the future in a variable and
// await it there (a plain function, so that no coroutine template is
// instantiated in many places).
template <class T>
QFuture<T> onWorker(std::function<T()> work) {
  return pool().run(std::move(work));
}

// Timeline times of the fractions 0.25, 0.5, 0.75, 0.1, 0.4, 0.6, 0.9 of
// the clip's timeline length that no video clip of a higher track outside
// `disabledVideoTracks` covers (start ≤ t < end); all seven when every one
// is covered; the first three.
QList<double> sampleTimes(const ProjectState& state, const VideoClip& clip);

// The clip's read over its sample times, merged with ColorRead::combine;
// none when no moment rendered or the store is gone. `region` is in frame
// fractions, y down.
QCoro::Task<std::optional<ColorRead>> read(QPointer<ProjectStore> store, VideoClip clip,
                                           std::optional<SubjectMaskMode> subject,
                                           std::optional<QRectF> region, Services services);

// read() of each clip without a region, three at a time in the given order
// (a batch ends before the next starts); clips without a read are absent.
QCoro::Task<QHash<QUuid, ColorRead>> readAll(QPointer<ProjectStore> store, QList<VideoClip> clips,
                                             std::optional<SubjectMaskMode> subject,
                                             Services services);

}  // namespace ClipColour
