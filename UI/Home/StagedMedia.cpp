#include "UI/Home/StagedMedia.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Library/FilmstripCache.h"
#include "UI/Common/HomeGlyphs.h"
#include "UI/Home/HomeText.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kTileW = 92;
constexpr int kTileH = 52;

QSize tileWithName() { return {kTileW, kTileH + 5 + QFontMetrics(QorFont::qorMicro()).height()}; }

QPainterPath tileShape() {
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, kTileW, kTileH), 7, 7);
  return shape;
}

void paintBorderAndName(QPainter& p, const QString& name) {
  QPainterPath border;
  border.addRoundedRect(QRectF(0.5, 0.5, kTileW - 1, kTileH - 1), 6.5, 6.5);
  p.strokePath(border, QPen(QorColors::white(0.08), 1));
  p.setFont(QorFont::qorMicro());
  p.setPen(QorColors::fg45);
  const QFontMetrics m(p.font());
  p.drawText(QRect(0, kTileH + 5, kTileW, m.height()), Qt::AlignLeft | Qt::AlignVCenter,
             m.elidedText(name, Qt::ElideRight, kTileW));
}

}  // namespace

StagedThumb::StagedThumb(VideoClip clip, FilmstripCache* filmstrip, QWidget* parent)
    : QWidget(parent), clip_(std::move(clip)) {
  setObjectName(QStringLiteral("stagedThumb"));
  setFixedSize(sizeHint());
  if (!filmstrip) return;
  const double at = HomeText::posterTime(clip_);
  if (const auto image = filmstrip->cachedFrame(clip_.sourceURL, at, kFrameHeight)) {
    takeFrame(*image);
    return;
  }
  auto load = [](QPointer<StagedThumb> self, FilmstripCache* cache, QUrl url,
                 double at) -> QCoro::Task<> {
    // The task is built before the await (g++ 12 and awaited temporaries).
    QCoro::Task<QList<std::optional<QImage>>> making = cache->frames(url, {at}, kFrameHeight);
    const QList<std::optional<QImage>> frames = co_await std::move(making);
    if (self && !frames.isEmpty() && frames.first()) self->takeFrame(*frames.first());
  };
  load(QPointer<StagedThumb>(this), filmstrip, clip_.sourceURL, at);
}

QSize StagedThumb::sizeHint() const { return tileWithName(); }

QString StagedThumb::length() const {
  return HomeText::lengthText(HomeText::timelineLength(clip_));
}

void StagedThumb::takeFrame(const QImage& image) {
  if (image.isNull()) return;
  frame_ = image;
  update();
}

void StagedThumb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPainterPath shape = tileShape();
  p.fillPath(shape, QorColors::raised);
  p.save();
  p.setClipPath(shape);
  const QRectF tile(0, 0, kTileW, kTileH);
  if (!frame_.isNull()) {
    const QSizeF scaled = QSizeF(frame_.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(tile.center().x() - scaled.width() / 2,
                       tile.center().y() - scaled.height() / 2, scaled.width(), scaled.height()),
                frame_);
  } else {
    HomeGlyphs::paint(p, QStringLiteral("film"),
                      QRectF(tile.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), QorColors::fg20,
                      1.0);
  }
  p.restore();
  // The length badge, inset 4 pt in the bottom trailing corner.
  p.setFont(QorFont::qorMicro());
  const QFontMetrics m(p.font());
  const QString text = length();
  const QSizeF badge(m.horizontalAdvance(text) + 8, m.height() + 2);
  const QRectF box(kTileW - 4 - badge.width(), kTileH - 4 - badge.height(), badge.width(),
                   badge.height());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(QorColors::white(0.9));
  p.drawText(box, Qt::AlignCenter, text);
  paintBorderAndName(p, clip_.name);
}

StagedAudioChip::StagedAudioChip(QString name, QWidget* parent)
    : QWidget(parent), name_(std::move(name)) {
  setObjectName(QStringLiteral("stagedAudioChip"));
  setFixedSize(sizeHint());
}

QSize StagedAudioChip::sizeHint() const { return tileWithName(); }

void StagedAudioChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(tileShape(), QorColors::raised);
  HomeGlyphs::paint(p, QStringLiteral("waveform"),
                    QRectF(kTileW / 2.0 - 7, kTileH / 2.0 - 7, 14, 14), QorColors::fg30, 1.2);
  paintBorderAndName(p, name_);
}
