#include "UI/Library/LibraryButton.h"

#include "Design/QorButtonStyles.h"
#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"
#include "UI/Common/LibraryGlyphs.h"
#include "UI/Library/LibraryTexts.h"

#include <QPainter>
#include <QShortcut>

LibraryButton::LibraryButton(EditorUIState& ui, QWidget* parent)
    : QAbstractButton(parent),
      ui_(ui),
      toggle_(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), this)),
      search_(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this)) {
  setObjectName(QStringLiteral("libraryButton"));
  setAccessibleName(QStringLiteral("Library"));
  setCursor(Qt::PointingHandCursor);
  toggle_->setContext(Qt::WindowShortcut);
  search_->setContext(Qt::WindowShortcut);
  connect(this, &QAbstractButton::clicked, this,
          [this] { ui_.setIsLibraryOpen(!ui_.isLibraryOpen()); });
  connect(toggle_, &QShortcut::activated, this,
          [this] { ui_.setIsLibraryOpen(!ui_.isLibraryOpen()); });
  connect(search_, &QShortcut::activated, this, &LibraryButton::openForSearch);
  connect(&ui_, &EditorUIState::isLibraryOpenChanged, this, &LibraryButton::follow);
  follow();
}

void LibraryButton::openForSearch() {
  ui_.setIsLibraryOpen(true);
  ui_.setLibraryFocusToken(ui_.libraryFocusToken() + 1);
}

void LibraryButton::follow() {
  setToolTip(LibraryTexts::buttonHelp(ui_.isLibraryOpen()));
  update();
}

void LibraryButton::reportFrame() {
  if (QWidget* w = window()) ui_.libraryButtonFrame = QRectF(QRect(mapTo(w, QPoint(0, 0)), size()));
}

void LibraryButton::moveEvent(QMoveEvent* event) {
  QAbstractButton::moveEvent(event);
  reportFrame();
}

void LibraryButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  reportFrame();
}

void LibraryButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  reportFrame();
  update();
  QAbstractButton::enterEvent(event);
}

void LibraryButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void LibraryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ButtonLook look = QorIconButtonStyle::look({isEnabled(), hovered_, isDown()});
  if (look.fill.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(QRectF(rect()), look.cornerRadius, look.cornerRadius);
  }
  const bool open = ui_.isLibraryOpen();
  LibraryGlyphs::paintNamed(
      p, open ? QStringLiteral("square.grid.2x2.fill") : QStringLiteral("square.grid.2x2"),
      QRectF(8, 8, 14, 14), open ? QorColors::accent : QorColors::fg60, 1.3);
}
