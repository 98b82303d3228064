#include "UI/Chat/LeavingPicture.h"

#include "Design/Motion.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>

#include <cmath>

namespace {

constexpr auto kStartY = "qorLeavingStartY";

}  // namespace

namespace LeavingPicture {

QWidget* leave(QWidget& piece, QWidget& host, const MotionTiming& timing, int drop) {
  if (Motion::instant() || !piece.isVisible()) return nullptr;
  auto* picture = new QLabel(&host);
  picture->setObjectName(QString::fromLatin1(kName));
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Only what the piece and its children draw, on a clear ground (a grab
  // would fill the piece's window colour in behind it).
  const qreal ratio = piece.devicePixelRatioF();
  QPixmap look(piece.size() * ratio);
  look.setDevicePixelRatio(ratio);
  look.fill(Qt::transparent);
  piece.render(&look, QPoint(), QRegion(), QWidget::DrawChildren);
  picture->setPixmap(look);
  const QRect place(piece.mapTo(&host, QPoint(0, 0)), piece.size());
  picture->setGeometry(place);
  picture->setProperty(kStartY, place.y());
  auto* fade = new AnimatedValue(1, picture);
  Motion::fadeWith(*picture, *fade);
  QObject::connect(fade, &AnimatedValue::changed, picture, [picture, place, drop](double v) {
    picture->move(place.x(), place.y() + int(std::lround((1 - v) * drop)));
  });
  QObject::connect(fade, &AnimatedValue::finished, picture, &QObject::deleteLater);
  picture->show();
  picture->raise();
  fade->to(0, timing);
  return picture;
}

QList<QWidget*> on(const QWidget& host) {
  return host.findChildren<QWidget*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
}

double opacity(const QWidget& picture) {
  const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(picture.graphicsEffect());
  return effect && effect->isEnabled() ? effect->opacity() : 1;
}

int dropped(const QWidget& picture) { return picture.y() - picture.property(kStartY).toInt(); }

}  // namespace LeavingPicture
