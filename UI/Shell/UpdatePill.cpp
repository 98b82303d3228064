#include "UI/Shell/UpdatePill.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/HomeGlyphs.h"
#include "UI/Shell/UpdateManager.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

QString versionText(const UpdateManager& m) {
  return QStringLiteral("qor ") + m.readyVersion().value_or(QString()) + QStringLiteral(" ready");
}

}  // namespace

UpdatePill::UpdatePill(UpdateManager& updates, QWidget* parent)
    : QWidget(parent), updates_(updates) {
  setObjectName(QStringLiteral("updatePill"));
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  connect(&updates_, &UpdateManager::changed, this, &UpdatePill::follow);
  follow();
}

void UpdatePill::follow() {
  setVisible(updates_.isPillShown());
  setFixedSize(sizeHint());
  update();
}

QString UpdatePill::labelText() const {
  return versionText(updates_) + QStringLiteral(" \u00B7 Restart to update");
}

QSize UpdatePill::sizeHint() const {
  const QFontMetrics m(QorFont::qorCaption());
  const int label = m.horizontalAdvance(versionText(updates_)) + 5 +
                    m.horizontalAdvance(QStringLiteral("\u00B7")) + 5 +
                    m.horizontalAdvance(QStringLiteral("Restart to update"));
  return {11 + 11 + 8 + label + 8 + 16 + 7, std::max(m.height(), 16) + 14};
}

QRect UpdatePill::labelRect() const {
  return QRect(11 + 11 + 8, 0, width() - (11 + 11 + 8) - 8 - 16 - 7, height());
}

QRect UpdatePill::closeRect() const { return QRect(width() - 7 - 16, (height() - 16) / 2, 16, 16); }

void UpdatePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double r = capsule.height() / 2;
  p.setPen(QPen(QorColors::white(0.09), 1));
  p.setBrush(QColor::fromRgbF(0.08f, 0.08f, 0.08f, hovered_ ? 0.9f : 0.85f));
  p.drawRoundedRect(capsule, r, r);
  HomeGlyphs::paint(p, QStringLiteral("arrow.down.circle.fill"),
                    QRectF(11, height() / 2.0 - 5.5, 11, 11), QorColors::accent, 1.3);
  p.setFont(QorFont::qorCaption());
  const QFontMetrics m(p.font());
  int x = labelRect().left();
  auto word = [&](const QString& text, const QColor& colour, int gap) {
    p.setPen(colour);
    p.drawText(QRect(x, 0, m.horizontalAdvance(text) + 1, height()), Qt::AlignVCenter, text);
    x += m.horizontalAdvance(text) + gap;
  };
  word(versionText(updates_), QorColors::fg80, 5);
  word(QStringLiteral("\u00B7"), QorColors::fg30, 5);
  word(QStringLiteral("Restart to update"), QorColors::accent, 0);
  HomeGlyphs::paint(p, QStringLiteral("xmark"), QRectF(closeRect()).adjusted(4, 4, -4, -4),
                    QorColors::fg30, 1.4);
}

void UpdatePill::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  if (closeRect().contains(at))
    updates_.hideForNow();
  else if (labelRect().contains(at))
    updates_.installNow();
}

bool UpdatePill::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (closeRect().contains(help->pos()))
      QToolTip::showText(help->globalPos(),
                         QStringLiteral("Hide for now. The update still installs when you quit"),
                         this);
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

void UpdatePill::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  update();
}

void UpdatePill::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  update();
}
