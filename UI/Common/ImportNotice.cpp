#include "UI/Common/ImportNotice.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/GlyphButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

// The tray symbol, 11 points, medium weight.
class TrayMark : public QWidget {
 public:
  explicit TrayMark(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ShellGlyphs::paint(p, ShellGlyphs::Symbol::trayAndArrowDown, QRectF(0.5, 0.5, 11, 11),
                       QorColors::fg45, 1.3);
  }
};

constexpr int kLeading = 12, kTrailing = 7, kVertical = 8, kSpacing = 9;

}  // namespace

ImportNotice::ImportNotice(const QString& text, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("importNotice"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kShadowRoom + kLeading, kShadowRoom + kVertical, kShadowRoom + kTrailing,
                          kShadowRoom + kVertical);
  row->setSpacing(kSpacing);
  row->addWidget(new TrayMark(this), 0, Qt::AlignVCenter);
  label_ = new QLabel(text, this);
  label_->setFont(QorFont::qorCaption());
  label_->setWordWrap(true);
  label_->setTextFormat(Qt::PlainText);
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, QorColors::fg80);
  label_->setPalette(palette);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  close_ = new GlyphButton(ShellGlyphs::Symbol::xmark, 8, QorColors::fg30, QSize(16, 16), this);
  close_->setWeight(1.6);
  close_->setAccessibleName(QStringLiteral("Close"));
  row->addWidget(close_, 0, Qt::AlignVCenter);
  connect(close_, &QAbstractButton::clicked, this, &ImportNotice::dismissRequested);

  lifetime_ = new QTimer(this);
  lifetime_->setSingleShot(true);
  lifetime_->setInterval(kLifetimeMs);
  connect(lifetime_, &QTimer::timeout, this, &ImportNotice::dismissRequested);

  shown_ = new AnimatedValue(0, this);
  Motion::fadeWith(*this, *shown_);
}

double ImportNotice::shown() const { return shown_->value(); }

QString ImportNotice::text() const { return label_->text(); }

void ImportNotice::setText(const QString& text) {
  label_->setText(text);
  updateGeometry();
}

QSize ImportNotice::sizeHint() const {
  // The text on one line when it fits, else wrapped within the cap.
  const int chrome = kLeading + kTrailing + 12 + 16 + 2 * kSpacing;
  const int oneLine = label_->fontMetrics().horizontalAdvance(label_->text()) + 1;
  const int textWidth = std::min(oneLine, kMaxWidth - chrome);
  const int textHeight = label_->heightForWidth(textWidth);
  const int height = std::max({textHeight, 16, 12}) + 2 * kVertical;
  return {textWidth + chrome + 2 * kShadowRoom, height + 2 * kShadowRoom};
}

QRect ImportNotice::capsuleRect() const {
  return rect().adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
}

void ImportNotice::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  shown_->to(1, MotionTiming::easeOut(kFadeInMs / 1000.0));
  lifetime_->start();
}

void ImportNotice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(capsuleRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = capsule.height() / 2;
  // Shadow: black at 0.3 in total, spread over 14 points, 4 points down.
  for (int i = 14; i >= 1; i -= 2) {
    QColor shade(0, 0, 0, int(255 * 0.3 * 2 / 14.0 * (1.0 - i / 15.0)));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    const QRectF spread = capsule.translated(0, 4).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0);
    p.drawRoundedRect(spread, spread.height() / 2, spread.height() / 2);
  }
  // The ultra-thin material over a dark window: a translucent dark grey.
  p.setBrush(QColor(40, 40, 40, 235));
  p.drawRoundedRect(capsule, radius, radius);
  p.setPen(QPen(QorColors::white(0.09), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(capsule, radius, radius);
}
