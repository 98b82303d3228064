#pragma once
// Still pictures of the edited timeline or of a source file, for the agent
// and the inspector to look at and measure: one rendered frame, a frame as
// base64 JPEG with scope statistics, contact sheets with time labels, two
// pictures side by side, and one exact source frame as JPEG bytes. Holds
// no state; nothing is cached and nothing survives a failure.
//
// Timeline frames: the project's composition built exact with video
// (CompositionBuilder::buildNow) and drawn by the compositor, one request
// per frame, at the requested time on the 1/600 s grid, at a render size
// fitted into the operation's square (never enlarged). File frames:
// ThumbnailReader for sheets (within 0.75 s of each time), StillFrame for
// the exact source frame; both turn the picture as the file asks. Pictures
// are Format_RGBA8888 (sRGB code values).
//
// Files are opened only when the caller's allowance admits them: a
// predicate over the path resolved (links and ".." resolved), and the
// resolved path is the one opened, so the file read is the file judged.
// belongsToProject() is the allowance of the project's own files; a tool
// that reads paths the model names passes its read rule.
//
// Failures are thrown as QorError::captureFailed with the reasons below
// (sideBySide alone returns its failure in a Result); errors of
// the composition build and of a single decode pass through as the
// decoder's reason.
//
// Thread contract: the *Now functions block (call them on a worker); the
// tasks run them on a pool of their own ("qor.frameCapture", never Qt's
// global pool, on which Qt scales large pictures and waits for them) and
// resume on the awaiting thread.
// Calls share no state; sheet frames are decoded one after another.

#include "Engine/Model/ClipTransform.h"
#include "Engine/Model/ProjectState.h"
#include "Platform/QorError.h"
#include "Platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class JsonReader;
class QPainter;
class QRect;

namespace FrameCapture {

// Whether a file may be opened, given its resolved path (see above). Called
// on the worker that opens the file: it must be safe to call from any
// thread.
using Allowance = std::function<bool(const QString& resolvedPath)>;

namespace Reason {
inline const QString timelineEmpty = QStringLiteral("Timeline is empty");
inline const QString emptyRange = QStringLiteral("Empty time range");
inline const QString noFrames = QStringLiteral("No frames could be decoded");
inline const QString sheetAllocation = QStringLiteral("Sheet bitmap allocation failed");
inline const QString jpegFailed = QStringLiteral("JPEG encoding failed");
inline const QString notAllowed =
    QStringLiteral("The file is outside the places this capture may read");
}  // namespace Reason

// One channel's scope: mean on 0–255 and the share of pixels (percent) in
// five zones that partition them: clipped low v ≤ 2, shadows 2 < v < 64,
// mids 64 ≤ v < 192, highlights 192 ≤ v < 253, clipped high v ≥ 253. All
// rounded to 0.1.
struct ChannelStats {
  double mean = 0;
  double shadowsPct = 0;
  double midsPct = 0;
  double highlightsPct = 0;
  double clippedLowPct = 0;
  double clippedHighPct = 0;
  bool operator==(const ChannelStats&) const = default;
  QJsonObject toJson() const;
  static ChannelStats fromJson(const JsonReader& reader);
};

// Luma is 0.2126 R + 0.7152 G + 0.0722 B on the code values (fractional).
struct ScopeStats {
  ChannelStats red, green, blue, luma;
  bool operator==(const ScopeStats&) const = default;
  QJsonObject toJson() const;
  static ScopeStats fromJson(const JsonReader& reader);
};

struct Capture {
  QString jpegBase64;  // quality 0.8, no line breaks
  int width = 0;
  int height = 0;
  double timeSeconds = 0;  // delivered, rounded to 0.001
  ScopeStats stats;
};

struct Sheet {
  QString jpegBase64;   // quality 0.72
  QList<double> times;  // per tile, delivered, rounded to 0.1
};

struct Rendered {
  QImage image;
  double seconds = 0;  // delivered, rounded to 0.001
};

// Timeline -----------------------------------------------------------------

// The frame at min(max(0, atSeconds), max(0, length − 0.05)), fitted into
// maxSize × maxSize.
Rendered renderedFrameNow(const ProjectState& state, double atSeconds, double maxSize);
// renderedFrameNow() at 768, its statistics and JPEG.
Capture captureNow(const ProjectState& state, double atSeconds);
// The first 35 times, in the order given (neither sorted nor clamped).
Sheet contactSheetNow(const ProjectState& state, const QList<double>& times);
// `count` (limited to 4…35) tiles at the middles of equal slices of
// [max(0, from), min(to, length)] (absent ends: 0 and the length).
Sheet contactSheetNow(const ProjectState& state, std::optional<double> fromSeconds,
                      std::optional<double> toSeconds, int count);

// Files ----------------------------------------------------------------------

// Files the allowance refuses throw Reason::notAllowed before anything is
// read.
Sheet fileContactSheetNow(const QString& path, const Allowance& allowed,
                          const QList<double>& times);
Sheet fileContactSheetNow(const QString& path, const Allowance& allowed,
                          std::optional<double> fromSeconds, std::optional<double> toSeconds,
                          int count);
// The exact frame at max(0, sourceSeconds) within 1920 × 1920, turned and
// mirrored by the clip's `orientation`; JPEG bytes at quality 0.9.
QByteArray sourceFrameNow(const QString& path, const Allowance& allowed, double sourceSeconds,
                          const std::optional<ClipTransform>& orientation);

// Whether `path` is a file of the project's library or lies under one of
// its attached sources (compared after resolving links and "..").
bool belongsToProject(const ProjectState& project, const QString& path);
// The same as an allowance, over a copy of `project`.
Allowance belongsToProject(ProjectState project);

// Tasks --------------------------------------------------------------------

QCoro::Task<Rendered> renderedFrame(ProjectState state, double atSeconds, double maxSize);
QCoro::Task<Capture> capture(ProjectState state, double atSeconds);
QCoro::Task<Sheet> contactSheet(ProjectState state, QList<double> times);
QCoro::Task<Sheet> contactSheet(ProjectState state, std::optional<double> fromSeconds,
                                std::optional<double> toSeconds, int count);
QCoro::Task<Sheet> contactSheet(QString path, Allowance allowed, QList<double> times);
QCoro::Task<Sheet> contactSheet(QString path, Allowance allowed, std::optional<double> fromSeconds,
                                std::optional<double> toSeconds, int count);
QCoro::Task<QByteArray> sourceFrame(QString path, Allowance allowed, double sourceSeconds,
                                    std::optional<ClipTransform> orientation);

// One of the tasks above for callers in other modules: its value, or what it
// threw as QorError::of makes it (a captureFailed error as thrown, cancelled
// for a CancelledError).
template <class T>
QCoro::Task<Result<T>> answered(QCoro::Task<T> drawing) {
  std::exception_ptr failed;
  try {
    co_return co_await std::move(drawing);
  } catch (...) {
    failed = std::current_exception();
  }
  co_return QorError::of(failed, QStringLiteral("The operation couldn't be completed."));
}

// Pictures -----------------------------------------------------------------

// Both scaled to 400 high (width max(1, w × 400 div h)) on a grey (0.1)
// canvas with a 4-pixel gap; base64 JPEG at 0.8. Never throws: a missing
// picture or a failed encoding is a captureFailed error in the result.
Result<QString> sideBySide(const QImage& left, const QImage& right);

// The scope statistics of `image` drawn unscaled over black (transparent
// reads as black).
ScopeStats computeStats(const QImage& image);
// Quarter turns (rotateDeg ÷ 90 rounded half away from zero, clockwise)
// after mirroring (flipH, flipV); the picture as it is without a transform
// or with rotation 0 and no flip. Scale and position play no part.
QImage applyOrientation(const std::optional<ClipTransform>& orientation, const QImage& image);
// "%d:%04.1f" of minutes and the remaining seconds: 5.26 → "0:05.3",
// 3725 → "62:05.0".
QString timeLabel(double seconds);
// The tile times of a range over a length of `duration` seconds; throws
// "Empty time range".
QList<double> rangeTimes(double duration, std::optional<double> fromSeconds,
                         std::optional<double> toSeconds, int count);
// Lays out decoded (delivered seconds, picture) pairs: 5 columns of 280-px
// tiles as tall as the first picture asks, a 16-px label strip under each.
Sheet drawSheet(const QList<std::pair<double, QImage>>& frames);
// How a sheet cell's label is set: white DejaVu Sans Mono DemiBold of
// `pixelSize`, the line box's lower-left corner `inset` px in from the
// cell's left edge and `lift` px above its bottom edge.
struct CellLabel {
  int pixelSize = 11;
  int inset = 4;
  int lift = 1;
};
// Draws `text` as the label of `cell` (the whole cell, label band included):
// the one label drawing of every contact sheet.
void drawCellLabel(QPainter& painter, const QRect& cell, const QString& text,
                   const CellLabel& style);
// JPEG bytes at `quality` (0…1); empty when the encoder gives nothing.
QByteArray jpegData(const QImage& image, double quality);

}  // namespace FrameCapture
