#include "UI/Canvas/MissingMediaCard.h"

#include "Design/FrostedBackdrop.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Canvas/MissingMediaFinder.h"
#include "UI/Canvas/MissingMediaText.h"
#include "UI/Common/ShellGlyphs.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Card geometry (points = pixels).
constexpr int kPadX = 13, kPadY = 11;
constexpr int kSymbolFrame = 18, kRowSpacing = 9, kTextIndent = kSymbolFrame + kRowSpacing;
constexpr int kColumnSpacing = 8, kTextSpacing = 3, kButtonSpacing = 8;
constexpr int kChipPadX = 12, kChipPadY = 8, kChipSpacing = 7, kChipSymbol = 12;
constexpr int kMargin = MissingMediaCard::kShadowBlur;  // room for the shadow

QFont cardFont(double px, QFont::Weight weight,
               QorFont::Design design = QorFont::Design::standard) {
  return QorFont::make(design, int(std::lround(px)), weight);
}

QFont chipFont() { return cardFont(11.5, QFont::Medium); }

void setColour(QLabel* label, const QColor& colour) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
}

QLabel* makeLabel(const QFont& f, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFont(f);
  setColour(l, colour);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

// A soft shadow: rings of the shape, each fainter, dropped below it.
void paintShadow(QPainter& p, const QRectF& r, double radius) {
  constexpr int kRings = 7;
  p.setPen(Qt::NoPen);
  for (int i = kRings; i >= 1; --i) {
    const double grow = MissingMediaCard::kShadowBlur * i / double(kRings);
    p.setBrush(QColor(0, 0, 0, int(255 * 0.4 / kRings * 0.9)));
    p.drawRoundedRect(r.adjusted(-grow / 2, -grow / 2 + MissingMediaCard::kShadowDrop, grow / 2,
                                 grow / 2 + MissingMediaCard::kShadowDrop),
                      radius + grow / 2, radius + grow / 2);
  }
}

// The ultra-thin material (drawn as the desktop's translucent dark fill)
// and black at 0.35 over it.
void paintMaterial(QPainter& p, const QRectF& r, double radius) {
  p.setPen(Qt::NoPen);
  QColor material = VisualEffectBlur::fill(VisualEffectBlur::Material::hudWindow);
  material.setAlphaF(material.alphaF() * 0.6f);  // thinner than the panel's
  p.setBrush(material);
  p.drawRoundedRect(r, radius, radius);
  p.setBrush(QColor(0, 0, 0, int(std::lround(255 * 0.35))));
  p.drawRoundedRect(r, radius, radius);
}

}  // namespace

// ---- The find button

MissingMediaFindButton::MissingMediaFindButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("missingMediaFind"));
  setCursor(Qt::PointingHandCursor);
  setFont(cardFont(11.5, QFont::DemiBold));
}

QSize MissingMediaFindButton::sizeHint() const {
  const QFontMetricsF fm(font());
  return QSize(int(std::ceil(11 + 10 + 5 + fm.horizontalAdvance(text()) + 11)),
               int(std::ceil(6 + fm.height() + 6)));
}

void MissingMediaFindButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(isDown() ? QorColors::cream.darker(108) : QorColors::cream);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const QFontMetricsF fm(font());
  const double glyph = 9.5;
  ShellGlyphs::paint(p, ShellGlyphs::Symbol::magnifyingglass,
                     QRectF(11, (r.height() - glyph) / 2, glyph, glyph), QorColors::ink, 1.6);
  p.setFont(font());
  p.setPen(QorColors::ink);
  p.drawText(QRectF(11 + glyph + 5, 0, r.width() - 11 - glyph - 5, r.height()),
             Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- The card

MissingMediaCard::MissingMediaCard(ProjectStore& store, MediaAvailability& availability,
                                   QWidget* parent)
    : QWidget(parent), store_(store), availability_(availability) {
  setObjectName(QStringLiteral("missingMediaCard"));
  setAttribute(Qt::WA_Hover);
  setAttribute(Qt::WA_NoSystemBackground);
  headline_ = makeLabel(cardFont(12.5, QFont::Medium), QorColors::fg, this);
  headline_->setWordWrap(true);
  detail_ = makeLabel(cardFont(11, QFont::Normal), QorColors::fg60, this);
  detail_->setWordWrap(true);
  folder_ =
      makeLabel(cardFont(10, QFont::Normal, QorFont::Design::monospaced), QorColors::fg45, this);
  find_ = new MissingMediaFindButton(this);
  connect(find_, &QAbstractButton::clicked, this, &MissingMediaCard::openFinder);

  opacity_ = new QGraphicsOpacityEffect(this);
  opacity_->setOpacity(0);
  setGraphicsEffect(opacity_);
  presenceAnimation_ = new QVariantAnimation(this);
  presenceAnimation_->setDuration(kDurationMs);
  QEasingCurve easeInOut(QEasingCurve::BezierSpline);
  easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  presenceAnimation_->setEasingCurve(easeInOut);
  connect(presenceAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    presence_ = v.toDouble();
    applyPresence();
  });
  connect(presenceAnimation_, &QVariantAnimation::finished, this, [this] {
    if (shown_ == Shown::nothing) {
      drawn_ = Shown::nothing;
      hide();
    }
  });

  connect(&store_, &ProjectStore::stateChanged, this, &MissingMediaCard::follow);
  connect(&availability_, &MediaAvailability::offlineURLsChanged, this, &MissingMediaCard::follow);
  connect(&availability_, &MediaAvailability::lastNoteChanged, this, &MissingMediaCard::follow);
  connect(&availability_, &MediaAvailability::reconnectEpochChanged, this,
          &MissingMediaCard::follow);
  hide();
  follow();
}

QString MissingMediaCard::headline() const { return headline_->text(); }
QString MissingMediaCard::detail() const { return detail_->text(); }
QString MissingMediaCard::folderHint() const { return folderText_; }

QRect MissingMediaCard::panelRect() const { return QRect(QPoint(kMargin, kMargin), panel_); }

void MissingMediaCard::follow() {
  const qsizetype count = availability_.offlineTimelineCount(store_.state());
  const auto& note = availability_.lastNote();
  const Shown next = count >= 1 ? Shown::card : note ? Shown::chip : Shown::nothing;

  if (count >= 1) {
    const QList<MediaAvailability::Place> places = availability_.places();
    const auto mounted = [this](const QUrl& url) { return availability_.isMounted(url); };
    headline_->setText(MissingMediaText::headline(count, places, mounted));
    detail_->setText(note ? *note : MissingMediaText::hint(places, mounted));
    find_->setText(MissingMediaText::findTitle(count));
    folderText_ = MissingMediaText::folderHint(places);
  }
  chipText_ = note.value_or(QString());

  if (next != shown_) {
    const Shown was = shown_;
    shown_ = next;
    presenceAnimation_->stop();
    if (next != Shown::nothing) {
      // Card and chip each come in from the edge.
      if (was != Shown::nothing) presence_ = 0;
      drawn_ = next;
      show();
      raise();
      presenceAnimation_->setStartValue(presence_);
      presenceAnimation_->setEndValue(1.0);
    } else {
      presenceAnimation_->setStartValue(presence_);
      presenceAnimation_->setEndValue(0.0);
    }
    presenceAnimation_->start();
  }
  relayout();
}

QSize MissingMediaCard::panelSizeFor(int maxWidth) {
  if (drawn_ == Shown::chip) {
    const QFontMetricsF fm(chipFont());
    const double w =
        kChipPadX + kChipSymbol + kChipSpacing + fm.horizontalAdvance(chipText_) + kChipPadX;
    const double h = kChipPadY + std::max<double>(fm.height(), kChipSymbol) + kChipPadY;
    return QSize(int(std::ceil(std::min<double>(w, maxWidth))), int(std::ceil(h)));
  }
  const int contentMax = std::max(60, maxWidth - 2 * kPadX);
  const int textMax = contentMax - kTextIndent;
  const QFontMetrics hm(headline_->font()), dm(detail_->font()), fm(folder_->font());
  const int natural =
      std::max(hm.horizontalAdvance(headline_->text()), dm.horizontalAdvance(detail_->text())) + 2;
  const QSize button = find_->sizeHint();
  const int row2 = kTextIndent + button.width() +
                   (folderText_.isEmpty() ? 0 : kButtonSpacing + fm.horizontalAdvance(folderText_));
  const int content =
      std::min(contentMax, std::max(kTextIndent + std::min(natural, textMax), row2));
  const int textWidth = content - kTextIndent;
  const int texts =
      headline_->heightForWidth(textWidth) + kTextSpacing + detail_->heightForWidth(textWidth);
  const int row1 = std::max(16, texts);
  return QSize(content + 2 * kPadX, kPadY + row1 + kColumnSpacing + button.height() + kPadY);
}

void MissingMediaCard::place(const QRectF& canvas) {
  canvas_ = canvas;
  relayout();
}

void MissingMediaCard::relayout() {
  const bool card = drawn_ == Shown::card;
  headline_->setVisible(card);
  detail_->setVisible(card);
  folder_->setVisible(card && !folderText_.isEmpty());
  find_->setVisible(card);
  if (drawn_ == Shown::nothing || canvas_.isEmpty()) return;

  const int maxWidth = std::min<int>(kMaxWidth, int(canvas_.width()) - 2 * kInset);
  panel_ = panelSizeFor(std::max(maxWidth, 120));
  resize(panel_.width() + 2 * kMargin, panel_.height() + 2 * kMargin + kShadowDrop);

  if (card) {
    const int x = kMargin + kPadX + kTextIndent;
    const int textWidth = panel_.width() - 2 * kPadX - kTextIndent;
    const int hh = headline_->heightForWidth(textWidth);
    const int dh = detail_->heightForWidth(textWidth);
    headline_->setGeometry(x, kMargin + kPadY, textWidth, hh);
    detail_->setGeometry(x, kMargin + kPadY + hh + kTextSpacing, textWidth, dh);
    const int row1 = std::max(16, hh + kTextSpacing + dh);
    const QSize button = find_->sizeHint();
    const int rowY = kMargin + kPadY + row1 + kColumnSpacing;
    find_->setGeometry(x, rowY, button.width(), button.height());
    const int folderX = x + button.width() + kButtonSpacing;
    const int folderWidth = kMargin + panel_.width() - kPadX - folderX;
    const QFontMetrics fm(folder_->font());
    folder_->setText(fm.elidedText(folderText_, Qt::ElideMiddle, std::max(0, folderWidth)));
    folder_->setGeometry(folderX, rowY, std::max(0, folderWidth), button.height());
  }
  applyPresence();
  update();
}

void MissingMediaCard::applyPresence() {
  opacity_->setOpacity(presence_);
  if (canvas_.isEmpty()) return;
  // Slides from the canvas's bottom edge up to its place.
  const double travel = (1 - presence_) * (panel_.height() + kInset);
  move(int(std::round(canvas_.left() + kInset - kMargin)),
       int(std::round(canvas_.bottom() - kInset - panel_.height() - kMargin + travel)));
}

void MissingMediaCard::paintEvent(QPaintEvent*) {
  if (drawn_ == Shown::nothing) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF panel = QRectF(panelRect());
  if (drawn_ == Shown::chip) {
    const double radius = panel.height() / 2;
    paintShadow(p, panel, radius);
    paintMaterial(p, panel, radius);
    p.setPen(QPen(QorColors::white(0.1), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    ShellGlyphs::paint(p, ShellGlyphs::Symbol::checkmarkCircleFill,
                       QRectF(panel.left() + kChipPadX, panel.center().y() - kChipSymbol / 2.0,
                              kChipSymbol, kChipSymbol),
                       QorColors::accent);
    p.setFont(chipFont());
    p.setPen(QorColors::fg);
    const double tx = panel.left() + kChipPadX + kChipSymbol + kChipSpacing;
    p.drawText(QRectF(tx, panel.top(), panel.right() - kChipPadX - tx, panel.height()),
               Qt::AlignLeft | Qt::AlignVCenter, chipText_);
    return;
  }
  constexpr double kRadius = 12;
  paintShadow(p, panel, kRadius);
  paintMaterial(p, panel, kRadius);
  p.setPen(QPen(QorColors::white(hovered_ ? 0.18 : 0.1), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
  // The symbol: 13 pt in an 18 pt frame, 1 pt down from the top.
  ShellGlyphs::paint(p, ShellGlyphs::Symbol::externaldriveBadgeQuestionmark,
                     QRectF(panel.left() + kPadX + 1, panel.top() + kPadY + 1, 16, 14),
                     QorColors::fg80, 1.5);
}

void MissingMediaCard::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  update();
}

void MissingMediaCard::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  update();
}

void MissingMediaCard::openFinder() {
  auto run = [](QPointer<MissingMediaCard> self, QList<MediaAvailability::Place> places,
                MediaAvailability* availability, QWidget* parent) -> QCoro::Task<> {
    QCoro::Task<std::optional<MediaAvailability::Located>> finding =
        MissingMediaFinder::find(std::move(places), *availability, parent);
    co_await std::move(finding);
    if (self) emit self->findFinished();
  };
  run(QPointer<MissingMediaCard>(this), availability_.places(), &availability_, window());
}
