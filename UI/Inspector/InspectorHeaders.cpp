#include "UI/Inspector/InspectorHeaders.h"

#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "UI/Common/InspectorGlyphs.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The icon button look: 30 x 30, fg over a faint rounded fill under the
// pointer, fg60 otherwise; 0.85 while pressed (0.1 s, ease-in-out).
class CloseButton : public KitButton {
 public:
  explicit CloseButton(QWidget* parent) : KitButton(100, parent) {
    setFixedSize(30, 30);
    setToolTip(QStringLiteral("Close  I"));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.85 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(mixColor(QColor(255, 255, 255, 0), QorColors::borderFaint, hoverMix()));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    InspectorGlyphs::paint(p, InspectorGlyphs::Symbol::xmark, QRectF(10.5, 10.5, 9, 9),
                           mixColor(QorColors::fg60, QorColors::fg, hoverMix()), 1.5);
  }
};

class BackButton : public KitButton {
 public:
  BackButton(const QString& title, QWidget* parent) : KitButton(0, parent) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    const QFontMetrics m(QorFont::qorBodyEmphasis());
    return {9 + 5 + m.horizontalAdvance(text()) + 2, m.height() + 2};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = hovered() ? QorColors::fg : QorColors::fg80;
    InspectorGlyphs::paint(p, InspectorGlyphs::Symbol::chevronLeft,
                           QRectF(1, height() / 2.0 - 4.5, 7, 9), c, 1.6);
    p.setFont(QorFont::qorBodyEmphasis());
    p.setPen(c);
    p.drawText(QRectF(14, 0, width() - 14, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
};

}  // namespace

InspectorHeader::InspectorHeader(EditorUIState& ui, const QString& title, const QString& kind,
                                 QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(18, 42, 8, 12);
  row->setSpacing(8);
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  title_ = new QLabel(title, this);
  title_->setFont(QorFont::qorBodyEmphasis());
  QPalette pal = title_->palette();
  pal.setColor(QPalette::WindowText, QorColors::fg);
  title_->setPalette(pal);
  title_->setTextFormat(Qt::PlainText);
  title_->setMinimumWidth(0);
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  kind_ = new QLabel(kind, this);
  kind_->setTextFormat(Qt::PlainText);
  QorEyebrowModifier::apply(*kind_);
  column->addWidget(title_);
  column->addWidget(kind_);
  row->addLayout(column, 1);
  close_ = new CloseButton(this);
  row->addWidget(close_, 0, Qt::AlignTop);
  connect(close_, &QAbstractButton::clicked, &ui, [&ui] { ui.setIsInspectorDismissed(true); });
}

void InspectorHeader::setTitle(const QString& title) { title_->setText(title); }
void InspectorHeader::setKind(const QString& kind) { kind_->setText(kind); }
QString InspectorHeader::title() const { return title_->text(); }
QString InspectorHeader::kind() const { return kind_->text(); }

PageHeader::PageHeader(const QString& title, std::function<void()> back, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 42, 0, 12);
  row->setSpacing(6);
  button_ = new BackButton(title, this);
  row->addWidget(button_);
  row->addStretch(1);
  connect(button_, &QAbstractButton::clicked, this, [back = std::move(back)] {
    if (back) back();
  });
}
