#include "UI/Shell/SaveFailureBanner.h"

#include "Design/QorFont.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "UI/Shell/GlyphButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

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
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(10);
  row->addWidget(new WarningMark(this), 0, Qt::AlignTop);

  message_ = new QLabel(this);
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  message_->setFont(QorFont::qorCaption());
  QPalette text = message_->palette();
  text.setColor(QPalette::WindowText, black(0.85));
  message_->setPalette(text);
  row->addWidget(message_, 1, Qt::AlignTop);

  retry_ = new QPushButton(QStringLiteral("Retry"), this);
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

  hide_ = new GlyphButton(ShellGlyphs::Symbol::xmark, 9, black(0.6), QSize(14, 14), this);
  hide_->setWeight(1.9);
  hide_->setToolTip(QStringLiteral("Hide until the next save fails"));
  row->addWidget(hide_, 0, Qt::AlignTop);
  connect(hide_, &QAbstractButton::clicked, this, [this] {
    if (persistence_) persistence_->setSaveFailureDismissed(true);
  });

  connect(&persistence, &ProjectPersistence::saveFailureChanged, this, &SaveFailureBanner::follow);
  connect(&persistence, &ProjectPersistence::saveFailureDismissedChanged, this,
          &SaveFailureBanner::follow);
  follow();
}

QColor SaveFailureBanner::background() { return QColor::fromRgbF(0.98f, 0.78f, 0.28f); }

QString SaveFailureBanner::message() const { return message_->text(); }

void SaveFailureBanner::follow() {
  const bool shown =
      persistence_ && persistence_->saveFailure() && !persistence_->saveFailureDismissed();
  if (persistence_ && persistence_->saveFailure()) message_->setText(*persistence_->saveFailure());
  setVisible(shown);
}

void SaveFailureBanner::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), background()); }
