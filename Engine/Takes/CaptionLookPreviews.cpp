#include "Engine/Takes/CaptionLookPreviews.h"

#include "Engine/Library/FilmstripCache.h"
#include "Engine/Model/MotionSpec.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// The previews' own worker: one thread, so one render at a time across
// every card. Stopped with the application object, so no render runs
// while the process tears down its statics.
WorkerPool& pool() {
  static WorkerPool& made =
      Workers::named(QStringLiteral("qor.captionLooks"), 1, QThread::InheritPriority);
  return made;
}

const MotionLayer* firstTextLayer(const MotionClip& clip) {
  for (const MotionLayer& l : clip.spec.layers)
    if (l.kind == MotionLayer::Kind::text) return &l;
  return nullptr;
}

// The canvas-sized ground the looks are drawn over: the plate scaled to
// fill and centred, or the dark ground without one.
QImage ground(const QImage& plate, QSize canvas) {
  QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  if (plate.isNull() || plate.width() <= 0 || plate.height() <= 0) {
    p.fillRect(out.rect(), QColor::fromRgbF(0.09f, 0.09f, 0.1f));
    return out;
  }
  const double s =
      std::max(double(canvas.width()) / plate.width(), double(canvas.height()) / plate.height());
  const QSizeF size(plate.width() * s, plate.height() * s);
  const QRectF target(
      QPointF((canvas.width() - size.width()) / 2, (canvas.height() - size.height()) / 2), size);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, plate);
  return out;
}

QImage drawLook(const TextStyles::Style& look, const QString& text,
                const std::optional<QList<MotionLayer::KaraokeWord>>& words, const QImage& under,
                QSize canvas) {
  const MotionLayer layer = CaptionLookPreviews::styledLayer(look, text, words, canvas.height());
  MotionSpec spec;
  spec.durationSeconds = 3;
  spec.background = QStringLiteral("transparent");
  spec.layers = {layer};
  spec.persistent = false;
  const std::optional<QImage> caption =
      MotionRenderer::image(spec, CaptionLookPreviews::renderTime(layer), canvas, true,
                            [](const QString&) -> std::optional<QUrl> { return std::nullopt; });
  if (!caption || caption->isNull()) return {};
  const QRect b = CaptionLookPreviews::band(canvas, layer.y);
  QImage out = under.copy(b);
  if (out.isNull()) return {};
  QPainter p(&out);
  p.drawImage(QPoint(0, 0), *caption, b);
  p.end();
  out.setDevicePixelRatio(2);
  return out;
}

}  // namespace

CaptionLookPreviews::CaptionLookPreviews(FilmstripCache* frames, QObject* parent)
    : QObject(parent), frames_(frames ? frames : &FilmstripCache::shared()) {}

CaptionLookPreviews::~CaptionLookPreviews() { released_.cancel(); }

void CaptionLookPreviews::stopWork() { pool().stop(); }

QSize CaptionLookPreviews::previewCanvas(CanvasRatio ratio) {
  const QSizeF frame = canvasRatioRenderSize(ratio);
  const int width = ratio == CanvasRatio::vertical ? 640 : 1120;
  return {width, int(std::lround(width * frame.height() / frame.width()))};
}

QRect CaptionLookPreviews::band(QSize canvas, double y) {
  const int bw = int(std::lround(kBand * canvas.width()));
  const int bh = int(std::lround(kBand * canvas.height()));
  const double top = std::isfinite(y) ? y * canvas.height() - bh / 2.0 : 0;
  const int clamped = int(std::lround(std::clamp(top, 0.0, double(canvas.height() - bh))));
  return {(canvas.width() - bw) / 2, clamped, bw, bh};
}

int CaptionLookPreviews::wordCount(const MotionClip& clip) {
  const MotionLayer* layer = firstTextLayer(clip);
  if (!layer || !layer->text) return 0;
  return int(layer->text->split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

CaptionLookPreviews::Sample CaptionLookPreviews::sample(const QList<QUuid>& motionIDs,
                                                        const ProjectState& state) {
  const QSet<QUuid> ids(motionIDs.cbegin(), motionIDs.cend());
  QList<const MotionClip*> clips;
  for (const MotionClip& m : state.motions)
    if (ids.contains(m.id)) clips.append(&m);
  std::stable_sort(clips.begin(), clips.end(), [](const MotionClip* a, const MotionClip* b) {
    return a->timelineStart < b->timelineStart;
  });
  const MotionClip* best = nullptr;
  int most = -1;
  for (qsizetype i = 0; i < std::min<qsizetype>(kSampleClips, clips.size()); ++i) {
    const int n = wordCount(*clips.at(i));
    if (n > most) {
      most = n;
      best = clips.at(i);
    }
  }
  Sample s;
  if (best) {
    if (const MotionLayer* layer = firstTextLayer(*best)) {
      if (layer->text) s.text = *layer->text;
      s.words = layer->words;
    }
    s.time = best->timelineStart + std::min(0.3, std::max(0.2, best->spec.durationSeconds) / 2);
  }
  s.plate = plateClip(state, s.time);
  return s;
}

std::optional<VideoClip> CaptionLookPreviews::plateClip(const ProjectState& state, double t) {
  const VideoClip* best = nullptr;
  for (const VideoClip& c : state.clips) {
    if (t < c.timelineStart || t >= c.timelineStart + c.effectiveDuration()) continue;
    if (!best || c.track < best->track) best = &c;
  }
  return best ? std::optional<VideoClip>(*best) : std::nullopt;
}

double CaptionLookPreviews::plateTime(const VideoClip& clip, double t) {
  return clip.sourceTime(t);
}

QList<MotionLayer::KaraokeWord> CaptionLookPreviews::sampleWords(
    const QString& text, const std::optional<QList<MotionLayer::KaraokeWord>>& words) {
  if (words && !words->isEmpty()) return *words;
  const QStringList pieces = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const double step = 2.0 / std::max<qsizetype>(pieces.size(), 1);
  QList<MotionLayer::KaraokeWord> made;
  for (qsizetype i = 0; i < pieces.size(); ++i)
    made.append({pieces.at(i), double(i) * step, double(i + 1) * step});
  return made;
}

MotionLayer CaptionLookPreviews::styledLayer(
    const TextStyles::Style& look, const QString& text,
    const std::optional<QList<MotionLayer::KaraokeWord>>& words, double canvasHeight) {
  MotionLayer layer;
  layer.text = text;
  layer.words = sampleWords(text, words);
  TextStyles::apply(look, layer, canvasHeight);
  return layer;
}

double CaptionLookPreviews::renderTime(const MotionLayer& styled) {
  if (styled.words && styled.words->size() >= 2) return styled.words->at(1).start + 0.05;
  return 0.35;
}

QImage CaptionLookPreviews::render(const TextStyles::Style& look, const QString& text,
                                   const std::optional<QList<MotionLayer::KaraokeWord>>& words,
                                   const QImage& plate, QSize canvas) {
  if (canvas.isEmpty()) return {};
  return drawLook(look, text, words, ground(plate, canvas), canvas);
}

void CaptionLookPreviews::prepare(const CaptionTakes::Group& group, const ProjectState& state) {
  if (prepared_) return;
  prepared_ = true;
  run(this, frames_, state.ratio, sample(group.motionIDs, state),
      TextStyles::styles(CaptionTakes::kRole), released_);  // runs on by itself
}

QCoro::Task<> CaptionLookPreviews::run(QPointer<CaptionLookPreviews> self, FilmstripCache* frames,
                                       CanvasRatio ratio, Sample sample,
                                       QList<TextStyles::Style> looks, CancelFlag released) {
  const QSize canvas = previewCanvas(ratio);
  QImage plate;
  if (sample.plate) {
    const QList<std::optional<QImage>> got =
        co_await frames->frames(sample.plate->sourceURL, {plateTime(*sample.plate, sample.time)},
                                canvas.height(), released);
    if (!got.isEmpty() && got.first()) plate = *got.first();
  }
  if (!self || released.isCancelled()) co_return;
  if (pool().stopped()) co_return;
  QObject* app = QCoreApplication::instance();
  pool().start([self, app, canvas, plate, sample, looks, released] {
    const QImage under = ground(plate, canvas);
    for (const TextStyles::Style& look : looks) {
      if (released.isCancelled() || pool().stopped()) return;
      QImage image = drawLook(look, sample.text, sample.words, under, canvas);
      if (image.isNull()) continue;
      QMetaObject::invokeMethod(
          app,
          [self, id = look.id, image = std::move(image)] {
            if (self) self->deliver(id, image);
          },
          Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        app,
        [self] {
          if (self) self->finish();
        },
        Qt::QueuedConnection);
  });
}

void CaptionLookPreviews::deliver(const QString& styleID, const QImage& image) {
  images_.insert(styleID, image);
  emit imageReady(styleID);
}

void CaptionLookPreviews::finish() {
  done_ = true;
  emit finished();
}
