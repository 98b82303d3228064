#include "UI/Timeline/ShortcutsPopover.h"

#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Design/QorTheme.h"
#include "UI/Sounds/SoundsChord.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& colour) {
  return QorLabel::make(text, font, colour);
}

}  // namespace

const QList<ShortcutHelpRow>& ShortcutsPopover::pointerRows() {
  static const QList<ShortcutHelpRow> rows = {
      {QStringLiteral("drag empty"), QStringLiteral("lasso select")},
      {QStringLiteral("⇧-click"), QStringLiteral("add to selection")},
      {QStringLiteral("Alt-click"), QStringLiteral("select one half of linked a/v")},
      {QStringLiteral("drag edge"), QStringLiteral("trim clip")},
      {QStringLiteral("Ctrl-drag edge"), QStringLiteral("ripple trim, no gap")},
      {QStringLiteral("Alt-drag edge"), QStringLiteral("roll the cut between clips")},
      {QStringLiteral("corner dots"), QStringLiteral("audio fades")},
      {QStringLiteral("scrollbar ends"), QStringLiteral("resize layers / zoom time")},
      {QStringLiteral("pinch"), QStringLiteral("zoom time at pointer")},
      {QStringLiteral("Alt scroll"), QStringLiteral("layer height")},
  };
  return rows;
}

QList<ShortcutHelpRow> ShortcutsPopover::rows(ShortcutPreset preset) {
  // The sound browser's chord is the same in every preset.
  return ShortcutPresets::helpRows(preset) +
         QList<ShortcutHelpRow>{{SoundsChord::label(), SoundsChord::helpLabel()}} + pointerRows();
}

ShortcutsPopover::ShortcutsPopover(QWidget* parent) : QFrame(parent, Qt::Popup) {
  setObjectName(QStringLiteral("shortcutsPopover"));
  setAttribute(Qt::WA_NoMouseReplay);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QorColors::raised);
  setPalette(palette);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(14, 14, 14, 14);
  column_->setSpacing(7);
  auto* title = new QLabel(QStringLiteral("timeline"));
  title->setObjectName(QStringLiteral("popoverTitle"));
  QorEyebrowModifier::apply(*title);
  column_->addWidget(title);
  column_->addSpacing(2);
}

void ShortcutsPopover::open(ShortcutPreset preset, QWidget& anchor) {
  delete body_;
  body_ = new QWidget;
  auto* grid = new QGridLayout(body_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(7);
  grid->setColumnMinimumWidth(0, 88);
  shown_ = rows(preset);
  for (int i = 0; i < shown_.size(); ++i) {
    QLabel* keys = label(shown_[i].keys, QorFont::qorMono(), QorColors::fg80);
    keys->setObjectName(QStringLiteral("keys"));
    grid->addWidget(keys, i, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(label(shown_[i].label, QorFont::qorCaption(), QorColors::fg45), i, 1,
                    Qt::AlignLeft | Qt::AlignVCenter);
  }
  column_->addWidget(body_);
  adjustSize();
  // Above the button, centred on it, its bottom edge towards the button.
  QorTheme::placePopover(*this, anchor, QorTheme::PopoverSide::above);
  show();
  // Showing polishes the rows and may widen the frame: placed again at its
  // final size.
  QorTheme::placePopover(*this, anchor, QorTheme::PopoverSide::above);
}

void ShortcutsPopover::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  emit closed();
}
