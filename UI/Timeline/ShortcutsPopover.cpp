#include "UI/Timeline/ShortcutsPopover.h"

#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"
#include "Design/QorTheme.h"
#include "UI/Common/SoundsChord.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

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

void ShortcutsPopover::open(ShortcutPreset preset, QWidget& anchor, const QWidget* column) {
  shown_ = rows(preset);
  // Inside the window the button belongs to, right of the column's left
  // edge: where the rows in one column are taller than the room above or
  // below the button, they go on in a second (then a third) column beside
  // the first.
  const QWidget* window = anchor.window();
  QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
  if (column && column->window() == window)
    bounds.setLeft(
        std::clamp(column->mapToGlobal(QPoint(0, 0)).x(), bounds.left(), bounds.right()));
  const int room = std::max(QorTheme::popoverRoom(anchor, bounds, QorTheme::PopoverSide::above),
                            QorTheme::popoverRoom(anchor, bounds, QorTheme::PopoverSide::below));
  for (int columns = 1; columns <= kMaxColumns; ++columns) {
    fill(columns);
    if (height() <= room) break;
    if (columns > 1 && width() > bounds.width()) {
      fill(columns - 1);  // no wider than the window: the taller shape
      break;
    }
  }
  // Above the button, centred on it, its bottom edge towards the button.
  QorTheme::placePopoverWithin(*this, anchor, bounds, QorTheme::PopoverSide::above);
  show();
  // Showing polishes the rows and may widen the frame: placed again at its
  // final size.
  QorTheme::placePopoverWithin(*this, anchor, bounds, QorTheme::PopoverSide::above);
}

void ShortcutsPopover::fill(int columns) {
  delete body_;
  body_ = new QWidget;
  auto* grid = new QGridLayout(body_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(7);
  columns_ = std::max(1, columns);
  const int perColumn = int((shown_.size() + columns_ - 1) / columns_);
  for (int c = 0; c < columns_; ++c) {
    grid->setColumnMinimumWidth(3 * c, 88);
    if (c > 0) grid->setColumnMinimumWidth(3 * c - 1, kColumnGap - 2 * 10);
  }
  for (int i = 0; i < shown_.size(); ++i) {
    const int row = perColumn > 0 ? i % perColumn : i;
    const int column = perColumn > 0 ? 3 * (i / perColumn) : 0;
    QLabel* keys = label(shown_[i].keys, QorFont::qorMono(), QorColors::fg80);
    keys->setObjectName(QStringLiteral("keys"));
    grid->addWidget(keys, row, column, Qt::AlignLeft | Qt::AlignVCenter);
    QLabel* says = label(shown_[i].label, QorFont::qorCaption(), QorColors::fg45);
    // A long description goes on in a second line rather than widening
    // its column past what a narrow window has beside the chat.
    if (says->sizeHint().width() > kLabelWidth) {
      says->setWordWrap(true);
      says->setFixedWidth(kLabelWidth);
    }
    grid->addWidget(says, row, column + 1, Qt::AlignLeft | Qt::AlignVCenter);
  }
  column_->addWidget(body_);
  body_->ensurePolished();
  column_->activate();
  adjustSize();
}

void ShortcutsPopover::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  emit closed();
}
