#include "UI/Inspector/WheelRow.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "UI/Common/InspectorGlyphs.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The swatch: a filled circle in the wheel's colour.
class SwatchButton : public QToolButton {
 public:
  using QToolButton::QToolButton;
  QColor colour = QColor::fromRgbF(0.5f, 0.5f, 0.5f);

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    const double side = std::min(r.width(), r.height());
    const QRectF dot(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    p.setPen(QPen(QorColors::border, 1));
    p.setBrush(colour);
    p.drawEllipse(dot);
  }
};

// The reset button: "arrow.counterclockwise".
class ResetButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(isEnabled() ? 1.0 : 0.3);
    const QRectF box(QPointF(0, 0), QSizeF(9, 9));
    InspectorGlyphs::paint(p, InspectorGlyphs::Symbol::arrowCounterclockwise,
                           box.translated(QRectF(rect()).center() - box.center()), QorColors::fg45,
                           1.2);
  }
};

}  // namespace

WheelRow::WheelRow(const QString& label, WheelBinding wheel, QWidget* parent)
    : QWidget(parent), wheel_(std::move(wheel)) {
  setObjectName(QStringLiteral("wheel:") + label);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  swatch_ = new SwatchButton(this);
  swatch_->setObjectName(QStringLiteral("swatch"));
  swatch_->setFixedSize(22, 22);
  swatch_->setCursor(Qt::PointingHandCursor);
  connect(swatch_, &QToolButton::clicked, this, &WheelRow::openPicker);
  row->addWidget(swatch_);
  // 10.5 pt in the design; Qt sizes fonts in whole pixels.
  label_ = QorLabel::make(label, QorFont::make(QorFont::Design::standard, 11, QFont::Normal),
                          QorColors::fg60, this);
  label_->setFixedWidth(62);
  row->addWidget(label_);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("amount"));
  slider_->setRange(0, 100);
  slider_->setAttribute(Qt::WA_MacSmallSize);
  row->addWidget(slider_, 1);
  value_ = QorLabel::make(QString(), QorFont::make(QorFont::Design::monospaced, 10, QFont::Normal),
                          QorColors::fg45, this);
  value_->setFixedWidth(26);
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(value_);
  reset_ = new ResetButton(this);
  reset_->setObjectName(QStringLiteral("reset"));
  reset_->setFixedSize(14, 14);
  reset_->setCursor(Qt::PointingHandCursor);
  row->addWidget(reset_);

  connect(slider_, &QSlider::sliderPressed, this, &WheelRow::begin);
  connect(slider_, &QSlider::sliderReleased, this, &WheelRow::end);
  connect(slider_, &QSlider::valueChanged, this, [this](int n) {
    if (syncing_) return;
    const bool gesture = base_.has_value();
    if (!gesture) begin();  // a key or wheel step is a gesture of its own
    write(scaled(value(), n));
    if (!gesture) end();
  });
  connect(reset_, &QToolButton::clicked, this, [this] {
    begin();
    write({0, 0, 0});
    end();
  });
  sync();
}

void WheelRow::setBinding(WheelBinding wheel) {
  wheel_ = std::move(wheel);
  sync();
}

ColorWheels::Wheel WheelRow::value() const {
  return wheel_.get ? wheel_.get() : ColorWheels::Wheel{0, 0, 0};
}

double WheelRow::amount(const ColorWheels::Wheel& w) {
  double a = 0;
  for (double c : w) {
    if (!std::isfinite(c)) return 0;
    a = std::max(a, std::abs(c));
  }
  return a;
}

QColor WheelRow::swatch(const ColorWheels::Wheel& w) {
  const double d = std::max(1.0, amount(w));
  const auto channel = [d](double c) {
    return std::clamp(std::isfinite(c) ? c / d * 0.35 + 0.5 : 0.5, 0.0, 1.0);
  };
  return QColor::fromRgbF(float(channel(w[0])), float(channel(w[1])), float(channel(w[2])), 1.0f);
}

QString WheelRow::amountText(double a) {
  if (!(a >= 0.5)) return QStringLiteral("off");
  return QString::number(static_cast<long long>(std::trunc(std::min(a, 1e15))));
}

ColorWheels::Wheel WheelRow::scaled(const ColorWheels::Wheel& w, double n) {
  const double a = amount(w);
  if (!(a > 0.5)) return w;
  return {w[0] / a * n, w[1] / a * n, w[2] / a * n};
}

ColorWheels::Wheel WheelRow::picked(const ColorWheels::Wheel& w, const QColor& colour) {
  const QColor rgb = colour.isValid() ? colour.toRgb() : QColor(Qt::gray);
  return ColorWheels::offset(rgb.redF(), rgb.greenF(), rgb.blueF(), std::max(20.0, amount(w)));
}

void WheelRow::sync() {
  const ColorWheels::Wheel w = value();
  const double a = amount(w);
  static_cast<SwatchButton*>(swatch_)->colour =
      a < 0.5 ? QColor::fromRgbF(0.5f, 0.5f, 0.5f) : swatch(w);
  swatch_->update();
  value_->setText(amountText(a));
  reset_->setEnabled(a >= 0.5);
  if (!slider_->isSliderDown()) {
    syncing_ = true;
    slider_->setValue(int(std::lround(std::clamp(a, 0.0, 100.0))));
    syncing_ = false;
  }
}

void WheelRow::begin() {
  if (base_ || !wheel_.beginBase) return;
  base_ = wheel_.beginBase();
  startValue_ = value();
}

void WheelRow::end() {
  if (!base_) return;
  const ProjectState base = *std::exchange(base_, std::nullopt);
  const ColorWheels::Wheel start = *std::exchange(startValue_, std::nullopt);
  if (value() != start && wheel_.commit) wheel_.commit(base);
  sync();
}

void WheelRow::write(const ColorWheels::Wheel& w) {
  if (wheel_.set) {
    // The binding may be replaced while it runs (the page shows the live
    // document); keep this one alive until it returns.
    const WheelBinding keep = wheel_;
    keep.set(w);
  }
  sync();
}

void WheelRow::openPicker() {
  if (picker_) return;
  begin();
  picker_ = new QColorDialog(this);
  picker_->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
  picker_->setAttribute(Qt::WA_DeleteOnClose);
  picker_->setCurrentColor(swatch(value()));
  connect(picker_, &QColorDialog::currentColorChanged, this, &WheelRow::pickColour);
  connect(picker_, &QDialog::finished, this, &WheelRow::closePicker);
  picker_->show();
}

void WheelRow::closePicker() {
  if (picker_) {
    QColorDialog* p = std::exchange(picker_, nullptr);
    p->disconnect(this);
    p->close();
  }
  end();
}

void WheelRow::pickColour(const QColor& colour) {
  const bool gesture = base_.has_value();
  if (!gesture) begin();
  write(picked(value(), colour));
  if (!gesture) end();
}
