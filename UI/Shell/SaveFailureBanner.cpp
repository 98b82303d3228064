#include "UI/Shell/SaveFailureBanner.h"

#include "Design/Motion.h"
#include "Design/QorFont.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "UI/Common/GlyphButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

QColor black(double opacity) {
  QColor c(Qt::black);
  c.setAlphaF(float(opacity));
  return c;
}

class WarningMark : public QWidget {
 public:
  explicit WarningMark(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ShellGlyphs::paint(p, ShellGlyphs::Symbol::exclamationmarkTriangleFill, QRectF(0, 0, 14, 14),
                       black(0.75));
    // The mark, in the strip's colour, as if cut out of the fill.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(SaveFailureBanner::background(), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 5.2), QPointF(7, 8.8));
    p.drawPoint(QPointF(7, 11));
  }
};

}  // namespace

SaveFailureBanner::SaveFailureBanner(ProjectPersistence& persistence, QWidget* parent)
    : QWidget(parent), persistence_(&persistence) {
  setObjectName(QStringLiteral("saveFailureBanner"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The strip's content lies in its own box, which slides down from above
  // the banner's top edge as the banner comes in and back up as it goes.
  strip_ = new QWidget(this);
  strip_->setObjectName(QStringLiteral("saveFailureStrip"));
  auto* row = new QHBoxLayout(strip_);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(10);
  row->addWidget(new WarningMark(strip_), 0, Qt::AlignTop);

  message_ = new QLabel(strip_);
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  message_->setFont(QorFont::qorCaption());
  QPalette text = message_->palette();
  text.setColor(QPalette::WindowText, black(0.85));
  message_->setPalette(text);
  row->addWidget(message_, 1, Qt::AlignTop);

  retry_ = new QPushButton(QStringLiteral("Retry"), strip_);
  retry_->setFlat(true);
  QFont semibold = QorFont::qorCaption();
  semibold.setWeight(QFont::DemiBold);
  retry_->setFont(semibold);
  retry_->setCursor(Qt::PointingHandCursor);
  retry_->setStyleSheet(
      QStringLiteral("QPushButton { border: none; background: transparent; "
                     "color: rgba(0,0,0,217); padding: 0; }"));
  row->addWidget(retry_, 0, Qt::AlignTop);
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (persistence_) persistence_->retrySave();
  });

  hide_ = new GlyphButton(ShellGlyphs::Symbol::xmark, 9, black(0.6), QSize(14, 14), strip_);
  hide_->setWeight(1.9);
  hide_->setToolTip(QStringLiteral("Hide until the next save fails"));
  row->addWidget(hide_, 0, Qt::AlignTop);
  connect(hide_, &QAbstractButton::clicked, this, [this] {
    if (persistence_) persistence_->setSaveFailureDismissed(true);
  });

  connect(&persistence, &ProjectPersistence::saveFailureChanged, this, &SaveFailureBanner::follow);
  connect(&persistence, &ProjectPersistence::saveFailureDismissedChanged, this,
          &SaveFailureBanner::follow);
  presence_ = new AnimatedValue(0, this);
  connect(presence_, &AnimatedValue::changed, this, &SaveFailureBanner::place);
  connect(presence_, &AnimatedValue::finished, this, &SaveFailureBanner::place);
  follow();
}

QColor SaveFailureBanner::background() { return QColor::fromRgbF(0.98f, 0.78f, 0.28f); }

QString SaveFailureBanner::message() const { return message_->text(); }

void SaveFailureBanner::follow() {
  const bool shown =
      persistence_ && persistence_->saveFailure() && !persistence_->saveFailureDismissed();
  if (persistence_ && persistence_->saveFailure()) message_->setText(*persistence_->saveFailure());
  if (shown == shown_) {
    place();  // the message may have another length
    return;
  }
  shown_ = shown;
  // A fade with a slide from the top edge; at once while the window is off
  // screen.
  const bool onScreen = window() && window()->isVisible();
  presence_->to(shown ? 1 : 0, MotionTiming::easeInOut(onScreen ? 0.2 : 0));
  place();
}

double SaveFailureBanner::presence() const { return presence_->value(); }

int SaveFailureBanner::stripHeight(int width) const {
  const QLayout* row = strip_->layout();
  return row->hasHeightForWidth() ? row->totalHeightForWidth(width) : row->sizeHint().height();
}

QSize SaveFailureBanner::sizeHint() const {
  const int w = strip_->layout()->sizeHint().width();
  return {w, heightForWidth(width() > 0 ? width() : w)};
}

QSize SaveFailureBanner::minimumSizeHint() const { return {0, sizeHint().height()}; }

int SaveFailureBanner::heightForWidth(int width) const {
  return int(std::lround(stripHeight(width) * std::clamp(presence_->value(), 0.0, 1.0)));
}

void SaveFailureBanner::place() {
  const bool moving = presence_->isRunning();
  const bool visible = shown_ || moving;
  if (isHidden() == visible) setVisible(visible);
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
  if (moving) {
    if (!fade) {
      fade = new QGraphicsOpacityEffect(this);
      setGraphicsEffect(fade);
    }
    fade->setOpacity(std::clamp(presence_->value(), 0.0, 1.0));
  } else if (fade) {
    setGraphicsEffect(nullptr);
  }
  placeStrip();
}

// The banner's height follows its width (the message wraps) and how far it
// is in; the strip keeps its full height, its bottom on the banner's.
void SaveFailureBanner::placeStrip() {
  const int h = heightForWidth(width());
  if (minimumHeight() != h || maximumHeight() != h) setFixedHeight(h);
  const int full = stripHeight(width());
  strip_->setGeometry(0, height() - full, width(), full);
}

void SaveFailureBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeStrip();
}

void SaveFailureBanner::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), background()); }
