#include "UI/Home/StagedMedia.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Home/HomeGlyphs.h"
#include "UI/Home/HomeText.h"
#include "UI/Timeline/FilmstripCache.h"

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
    : QWidget(parent), clip_(std::move(clip)), filmstrip_(filmstrip) {
  setObjectName(QStringLiteral("stagedThumb"));
  setFixedSize(sizeHint());
  if (!filmstrip_) return;
  connect(filmstrip_, &FilmstripCache::framesArrived, this, &StagedThumb::takeFrame);
  takeFrame();
  if (frame_.isNull())
    filmstrip_->request(clip_.sourceURL, {HomeText::posterTime(clip_)}, kFrameHeight);
}

QSize StagedThumb::sizeHint() const { return tileWithName(); }

QString StagedThumb::length() const {
  return HomeText::lengthText(HomeText::timelineLength(clip_));
}

void StagedThumb::takeFrame() {
  if (!filmstrip_ || !frame_.isNull()) return;
  const auto image = filmstrip_->cached(clip_.sourceURL, HomeText::posterTime(clip_), kFrameHeight);
  if (!image || image->isNull()) return;
  frame_ = *image;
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
