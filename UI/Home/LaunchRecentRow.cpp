#include "UI/Home/LaunchRecentRow.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Platform/Desktop/DesktopFiles.h"
#include "UI/Common/EasedValue.h"
#include "UI/Common/HomeGlyphs.h"
#include "UI/Home/HomeText.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

const QString LaunchRecentRow::kTrashMessage =
    QStringLiteral("The project file goes to the Trash. Your footage is untouched.");

RemoveButton::RemoveButton(QWidget* parent)
    : QAbstractButton(parent), opacity_(new EasedValue(*this, 0, 120)) {
  setFixedSize(18, 18);
  setFocusPolicy(Qt::NoFocus);
  setToolTip(QStringLiteral("Remove from recents"));
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void RemoveButton::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
  opacity_->setTarget(shown ? 1 : 0);
  if (!shown) hovered_ = false;
}

void RemoveButton::paintEvent(QPaintEvent*) {
  if (opacity_->value() <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_->value());
  if (hovered_) {
    p.setPen(Qt::NoPen);
    QColor fill = QorColors::cream;
    fill.setAlphaF(0.1f);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
  }
  HomeGlyphs::paint(p, QStringLiteral("xmark"), QRectF(5, 5, 8, 8),
                    hovered_ ? QorColors::fg80 : QorColors::fg30, 1.4);
}

void RemoveButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = shown_;
  update();
}

void RemoveButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  update();
}

LaunchRecentRow::LaunchRecentRow(RecentProjects::Entry entry, Services services, QWidget* parent)
    : RowButton(parent), entry_(std::move(entry)), s_(std::move(services)) {
  setObjectName(QStringLiteral("launchRecentRow"));
  setAccessibleName(displayName());
  age_ = HomeText::whenLabel(entry_.openedAt);
  poster_ = new ProjectPoster(entry_.path, QSize(66, 37), s_.poster, this);
  remove_ = new RemoveButton(this);
  connect(remove_, &QAbstractButton::clicked, this, &LaunchRecentRow::forget);
  connect(this, &RowButton::hoveredChanged, remove_, &RemoveButton::setShown);
}

QString LaunchRecentRow::displayName() const { return HomeText::displayName(entry_.path); }

QSize LaunchRecentRow::sizeHint() const { return {400, 37 + 14}; }

void LaunchRecentRow::resizeEvent(QResizeEvent* event) {
  RowButton::resizeEvent(event);
  poster_->move(6, (height() - poster_->height()) / 2);
  remove_->move(width() - 6 - remove_->width(), (height() - remove_->height()) / 2);
}

void LaunchRecentRow::paintEvent(QPaintEvent* event) {
  RowButton::paintEvent(event);
  QPainter p(this);
  const int left = 6 + 66 + 12;
  const int right = width() - 6 - 18 - 12;
  p.setFont(QorFont::qorMicro());
  const int ageWidth = QFontMetrics(p.font()).horizontalAdvance(age_);
  p.setPen(QorColors::fg30);
  p.drawText(QRect(right - ageWidth, 0, ageWidth, height()), Qt::AlignVCenter, age_);
  p.setFont(QorFont::qorBody());
  p.setPen(QorColors::fg80);
  const QRect nameBox(left, 0, std::max(0, right - ageWidth - 8 - left), height());
  const QString name =
      QFontMetrics(p.font()).elidedText(displayName(), Qt::ElideRight, nameBox.width());
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
}

void LaunchRecentRow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("Show in File Manager"), this,
                 &LaunchRecentRow::revealInFileManager);
  menu.addAction(QStringLiteral("Remove from Recents"), this, &LaunchRecentRow::forget);
  menu.addSeparator();
  menu.addAction(QStringLiteral("Move to Trash…"), this, &LaunchRecentRow::confirmTrash);
  menu.exec(event->globalPos());
}

void LaunchRecentRow::revealInFileManager() {
  if (s_.reveal)
    s_.reveal(entry_.path);
  else
    DesktopFiles::reveal(entry_.path);
}

void LaunchRecentRow::forget() { s_.recents.forget(entry_.path); }

QString LaunchRecentRow::trashTitle() const {
  return QStringLiteral("Move \u201C") + displayName() + QStringLiteral("\u201D to Trash?");
}

void LaunchRecentRow::confirmTrash() {
  const bool yes = s_.confirm ? s_.confirm(this, trashTitle(), kTrashMessage) : [this] {
    QMessageBox box(QMessageBox::Warning, trashTitle(), kTrashMessage, QMessageBox::NoButton,
                    window());
    box.setText(trashTitle());
    box.setInformativeText(kTrashMessage);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QAbstractButton* move =
        box.addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    box.exec();
    return box.clickedButton() == move;
  }();
  if (yes) trash();
}

void LaunchRecentRow::trash() {
  const std::optional<QString> open = s_.openPath ? s_.openPath() : std::nullopt;
  if (open && RecentProjects::standardized(*open) == RecentProjects::standardized(entry_.path)) {
    emit trashFailed(QStringLiteral("\u201C") + displayName() +
                     QStringLiteral("\u201D is open. Open another project first, then move it "
                                    "to the Trash."));
    return;
  }
  const std::optional<QString> failure =
      s_.moveToTrash ? s_.moveToTrash(entry_.path) : DesktopFiles::moveToTrash(entry_.path);
  if (failure) {
    emit trashFailed(QStringLiteral("Couldn\u2019t move \u201C") + displayName() +
                     QStringLiteral("\u201D to the Trash. ") + *failure);
    return;
  }
  forget();
}
