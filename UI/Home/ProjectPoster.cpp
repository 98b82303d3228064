#include "UI/Home/ProjectPoster.h"

#include "Design/QorColors.h"
#include "Engine/Project/RecentProjects.h"
#include "UI/Common/HomeGlyphs.h"

#include <QPainter>
#include <QPainterPath>

ProjectPoster::ProjectPoster(const QString& projectPath, QSize size, Loader loader, QWidget* parent)
    : QWidget(parent), size_(size) {
  setFixedSize(size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&watcher_, &QFutureWatcher<QImage>::finished, this, [this] {
    image_ = watcher_.future().resultCount() > 0 ? watcher_.result() : QImage();
    update();
    emit imageArrived();
  });
  watcher_.setFuture(loader ? loader(projectPath) : RecentProjects::poster(projectPath));
}

void ProjectPoster::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  QPainterPath shape;
  shape.addRoundedRect(box, 6, 6);
  p.fillPath(shape, QorColors::raised);
  p.save();
  p.setClipPath(shape);
  if (!image_.isNull()) {
    const QSizeF scaled = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - scaled.width() / 2,
                        box.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    p.drawImage(target, image_);
  } else {
    HomeGlyphs::paint(p, QStringLiteral("film"),
                      QRectF(box.center() - QPointF(6, 6), QSizeF(12, 12)), QorColors::fg20, 1.0);
  }
  p.restore();
  QPainterPath border;
  border.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
  p.strokePath(border, QPen(QorColors::white(0.07), 1));
}
