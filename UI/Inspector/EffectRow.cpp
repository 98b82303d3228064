#include "UI/Inspector/EffectRow.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "UI/Common/InspectorGlyphs.h"
#include "UI/Inspector/QorSliderRow.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

StageButton::StageButton(Glyph glyph, int size, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), colour_(QorColors::fg45), size_(size) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void StageButton::setGlyph(Glyph glyph, const QColor& colour) {
  glyph_ = glyph;
  colour_ = colour;
  update();
}

void StageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(0, 0, size_, size_)
                         .translated(QRectF(rect()).center() - QPointF(size_ / 2.0, size_ / 2.0));
  using S = InspectorGlyphs::Symbol;
  switch (glyph_) {
    case Glyph::circle:
      p.setPen(QPen(colour_, 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(box.adjusted(0.6, 0.6, -0.6, -0.6));
      return;
    case Glyph::circleFill:
      p.setPen(Qt::NoPen);
      p.setBrush(colour_);
      p.drawEllipse(box);
      return;
    case Glyph::oval:
      p.setPen(QPen(colour_, 1.1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(box.adjusted(0.5, box.height() * 0.18, -0.5, -box.height() * 0.18));
      return;
    case Glyph::person:
      InspectorGlyphs::paint(p, S::personCropRectangle, box, colour_, 1.0);
      return;
    case Glyph::eyedropper:
      InspectorGlyphs::paint(p, S::eyedropper, box, colour_, 1.0);
      return;
    case Glyph::chevronUp:
      InspectorGlyphs::paint(p, S::chevronUp, box, colour_, 1.3);
      return;
    case Glyph::chevronDown:
      InspectorGlyphs::paint(p, S::chevronDown, box, colour_, 1.3);
      return;
    case Glyph::xmark:
      InspectorGlyphs::paint(p, S::xmark, box.adjusted(1, 1, -1, -1), colour_, 1.3);
      return;
  }
}

QString EffectRow::whole(double value) {
  if (std::isnan(value)) return QStringLiteral("\u2013");
  // The 64-bit range, kept inside it (its top is not a double).
  constexpr double top = 9223372036854774784.0;
  const double t = std::trunc(std::clamp(value, -top, top));
  return QString::number(static_cast<qint64>(t));
}

QString EffectRow::title(const ClipEffect& e) {
  using K = ClipEffect::Kind;
  switch (e.kind) {
    case K::grade:
      return QStringLiteral("grade");
    case K::curves:
      return QStringLiteral("curves");
    case K::hueShift:
      return QStringLiteral("hue");
    case K::grain:
      return QStringLiteral("grain");
    case K::glow:
      return QStringLiteral("glow");
    case K::halation:
      return QStringLiteral("halation");
    case K::chromaAb:
      return QStringLiteral("aberration");
    case K::vignette:
      return QStringLiteral("vignette");
    case K::blur:
      return QStringLiteral("blur");
    case K::unknown:
      return QStringLiteral("unknown");
  }
  return QStringLiteral("unknown");
}

std::optional<QString> EffectRow::detail(const ClipEffect& e) {
  using K = ClipEffect::Kind;
  const QString px = QStringLiteral("px");
  switch (e.kind) {
    case K::grade:
    case K::unknown:
      return std::nullopt;
    case K::curves: {
      qsizetype n = 0;
      if (e.curves)
        n = e.curves->master.size() + e.curves->red.size() + e.curves->green.size() +
            e.curves->blue.size();
      return QString::number(n) + QStringLiteral(" points");
    }
    case K::hueShift: {
      if (!e.hueShifts || e.hueShifts->isEmpty()) return std::nullopt;
      const HueShift& h = e.hueShifts->first();
      const QString deg = QStringLiteral("\u00B0");
      if (h.satScale < 1)
        return QStringLiteral("\u2212") + whole((1 - h.satScale) * 100) + QStringLiteral("% at ") +
               whole(h.centerHue) + deg;
      if (h.hueDelta == 0) return whole(h.centerHue) + deg;
      return whole(h.centerHue) + QStringLiteral("\u00B0 \u2192 ") + whole(h.hueDelta) + deg;
    }
    case K::grain:
      return whole(e.grain ? e.grain->amount : 0);
    case K::glow:
    case K::halation:
      return whole(e.glow ? e.glow->strength : 0);
    case K::chromaAb:
      return whole(e.chromaAb ? e.chromaAb->strength : 0) + px;
    case K::vignette:
      return whole(e.vignette ? e.vignette->amount : 0);
    case K::blur:
      return whole(e.blurRadius.value_or(0)) + px;
  }
  return std::nullopt;
}

EffectRow::EffectRow(const ClipEffect& effect, bool canMoveUp, QorSliderBinding amount,
                     Actions actions, QWidget* parent)
    : QWidget(parent), effect_(effect), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("stage:") + effect.id.toString(QUuid::WithoutBraces));
  setAttribute(Qt::WA_Hover);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 2, 0, 2);
  column->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  toggle_ = new StageButton(StageButton::Glyph::circleFill, 7, this);
  toggle_->setObjectName(QStringLiteral("toggle"));
  connect(toggle_, &QAbstractButton::clicked, this, [this] {
    if (actions_.onToggle) actions_.onToggle();
  });
  header->addWidget(toggle_);
  title_ = QorLabel::make(QString(), QorFont::qorMicro(), QorColors::fg80, this);
  header->addWidget(title_);
  detail_ = QorLabel::make(QString(), QorFont::qorMicro(), QorColors::fg30, this);
  header->addWidget(detail_);
  mask_ = new StageButton(StageButton::Glyph::oval, 8, this);
  mask_->setCursor(Qt::ArrowCursor);  // a symbol, not a control
  header->addWidget(mask_);
  header->addStretch(1);
  up_ = new StageButton(StageButton::Glyph::chevronUp, 9, this);
  up_->setObjectName(QStringLiteral("up"));
  up_->setToolTip(QStringLiteral("Earlier in the chain"));
  connect(up_, &QAbstractButton::clicked, this, [this] {
    if (actions_.onMoveUp) actions_.onMoveUp();
  });
  down_ = new StageButton(StageButton::Glyph::chevronDown, 9, this);
  down_->setObjectName(QStringLiteral("down"));
  down_->setToolTip(QStringLiteral("Later in the chain"));
  connect(down_, &QAbstractButton::clicked, this, [this] {
    if (actions_.onMoveDown) actions_.onMoveDown();
  });
  remove_ = new StageButton(StageButton::Glyph::xmark, 9, this);
  remove_->setObjectName(QStringLiteral("remove"));
  remove_->setToolTip(QStringLiteral("Remove this stage"));
  connect(remove_, &QAbstractButton::clicked, this, [this] {
    if (actions_.onRemove) actions_.onRemove();
  });
  for (StageButton* b : {up_, down_, remove_}) {
    header->addWidget(b);
    b->hide();
  }
  column->addLayout(header);
  QorSliderRow::Options o;
  o.label = QStringLiteral("amount");
  o.lower = 0;
  o.upper = 100;
  o.format = QStringLiteral("%.0f");
  o.neutral = 100;
  amount_ = new QorSliderRow(o, std::move(amount), this);
  amount_->setObjectName(QStringLiteral("stageAmount"));
  column->addWidget(amount_);
  showStage(effect, canMoveUp);
}

void EffectRow::setEffect(const ClipEffect& effect, bool canMoveUp, QorSliderBinding amount) {
  effect_ = effect;
  amount_->setBinding(std::move(amount));
  amount_->update();
  showStage(effect, canMoveUp);
}

void EffectRow::showStage(const ClipEffect& e, bool canMoveUp) {
  const bool on = e.enabled;
  toggle_->setGlyph(on ? StageButton::Glyph::circleFill : StageButton::Glyph::circle,
                    on ? QorColors::accent : QorColors::fg30);
  toggle_->setToolTip(on ? QStringLiteral("Disable this stage")
                         : QStringLiteral("Enable this stage"));
  title_->setText(title(e));
  QorLabel::setTextColour(*title_, on ? QorColors::fg80 : QorColors::fg30);
  const std::optional<QString> d = detail(e);
  detail_->setText(d.value_or(QString()));
  detail_->setVisible(d.has_value());
  if (e.mask) {
    using MK = EffectMask::Kind;
    const MK kind = e.mask->kind;
    mask_->setGlyph(kind == MK::shape     ? StageButton::Glyph::oval
                    : kind == MK::subject ? StageButton::Glyph::person
                                          : StageButton::Glyph::eyedropper,
                    QorColors::teal);
    mask_->setToolTip(kind == MK::shape     ? QStringLiteral("Shape mask")
                      : kind == MK::subject ? QStringLiteral("Subject mask")
                                            : QStringLiteral("Colour key"));
  } else {
    mask_->setToolTip(QString());
  }
  mask_->setVisible(e.mask.has_value());
  up_->setEnabled(canMoveUp);
  up_->setGlyph(StageButton::Glyph::chevronUp, canMoveUp ? QorColors::fg45 : QorColors::fg20);
  amount_->setVisible(on);
}

QString EffectRow::maskTip() const { return effect_.mask ? mask_->toolTip() : QString(); }

void EffectRow::setHovering(bool on) {
  if (on == hovering_) return;
  hovering_ = on;
  for (StageButton* b : {up_, down_, remove_}) b->setVisible(on);
}

void EffectRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovering(true);
}

void EffectRow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovering(false);
}
