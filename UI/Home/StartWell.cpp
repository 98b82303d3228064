#include "UI/Home/StartWell.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Export/EasedValue.h"
#include "UI/Home/HomeGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QColor accentAt(double opacity) {
  QColor c = QorColors::accent;
  c.setAlphaF(float(opacity));
  return c;
}

QFont headlineFont() { return QorFont::make(QorFont::Design::standard, 14, QFont::Medium); }

}  // namespace

BrowseButton::BrowseButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("browseButton"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Drag your clips here"));
}

void BrowseButton::setTargeted(bool targeted) {
  if (targeted == targeted_) return;
  targeted_ = targeted;
  update();
}

QString BrowseButton::headline() const {
  return targeted_ ? QStringLiteral("Drop to start") : QStringLiteral("Drag your clips here");
}

QSize BrowseButton::sizeHint() const {
  return {300, std::max(QFontMetrics(headlineFont()).height(), 15) + 24};
}

void BrowseButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QString head = headline();
  const QString tail = QStringLiteral("or click to browse");
  const QFontMetrics hm(headlineFont());
  const QFontMetrics tm(QorFont::qorCaption());
  const int width = 15 + 9 + hm.horizontalAdvance(head) + 9 + tm.horizontalAdvance(tail);
  int x = (this->width() - width) / 2;
  const int cy = height() / 2;
  HomeGlyphs::paint(p, QStringLiteral("square.and.arrow.down"), QRectF(x, cy - 8, 15, 15),
                    accentAt(targeted_ ? 1.0 : 0.85), 1.2);
  x += 15 + 9;
  p.setFont(headlineFont());
  p.setPen(QorColors::fg80);
  p.drawText(QRect(x, 0, hm.horizontalAdvance(head) + 2, height()), Qt::AlignVCenter, head);
  x += hm.horizontalAdvance(head) + 9;
  p.setFont(QorFont::qorCaption());
  p.setPen(QorColors::fg30);
  p.drawText(QRect(x, 0, tm.horizontalAdvance(tail) + 2, height()), Qt::AlignVCenter, tail);
}

StartWell::StartWell(ChatComposer::Services composer, std::function<void()> startFresh,
                     std::function<void()> browse, QWidget* parent)
    : QWidget(parent),
      outline_(new EasedValue(*this, 0.36, 150)),
      fill_(new EasedValue(*this, 0.02, 150)) {
  setObjectName(QStringLiteral("startWell"));
  setAttribute(Qt::WA_Hover);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(9, 9, 9, 9);
  column->setSpacing(12);
  composer_ = new ChatComposer(std::move(composer), std::move(startFresh), this);
  // Files dropped anywhere on the home go to the home, not into the field.
  composer_->setAcceptDrops(false);
  composer_->field()->setAcceptDrops(false);
  composer_->field()->viewport()->setAcceptDrops(false);
  browse_ = new BrowseButton(this);
  connect(browse_, &QAbstractButton::clicked, this, [browse = std::move(browse)] {
    if (browse) browse();
  });
  column->addWidget(composer_);
  column->addWidget(browse_);
}

void StartWell::setTargeted(bool targeted) {
  if (targeted == targeted_) return;
  targeted_ = targeted;
  browse_->setTargeted(targeted);
  follow();
}

double StartWell::outlineOpacity() const { return targeted_ ? 0.95 : hovered_ ? 0.62 : 0.36; }

void StartWell::follow() {
  outline_->setTarget(outlineOpacity());
  fill_->setTarget(targeted_ ? 0.08 : 0.02);
}

void StartWell::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  follow();
  emit hoveredChanged(true);
}

void StartWell::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  follow();
  emit hoveredChanged(false);
}

void StartWell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 20, 20);
  p.fillPath(shape, accentAt(fill_->value()));
  QPen dash(accentAt(outline_->value()), 2);
  dash.setDashPattern({4, 3});  // 8 pt drawn, 6 pt gap, in units of the 2 pt width
  dash.setDashOffset(0);
  p.setPen(dash);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 19, 19);
}
