#include "UI/Shell/SettingsNotice.h"

#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/ImportNotice.h"
#include "UI/Common/NoticePlace.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
constexpr int kSheetFoot = 20;  // from the notice's capsule to the sheet's bottom
}

SettingsNotice::SettingsNotice(QWidget* root, UserDefaults& defaults)
    : QObject(root), root_(root), defaults_(defaults) {
  NotificationHub& hub = NotificationHub::shared();
  hub.addObserver(UserDefaults::kSaveFailed, this, [this](const QVariant& text) {
    // A file that could not be read is said once, shown or closed.
    if (defaults_.isFileUnreadable() && unreadableSaid_) return;
    say(text.toString());
  });
  hub.addObserver(UserDefaults::kSaved, this, [this](const QVariant&) { clear(); });
  if (const std::optional<QString> error = defaults_.lastWriteError()) say(*error);
}

void SettingsNotice::say(const QString& text) {
  text_ = text;
  if (defaults_.isFileUnreadable()) unreadableSaid_ = true;
  if (notice_ && notice_->text() != text) notice_->setText(text);
  follow();
}

void SettingsNotice::clear() {
  text_.clear();
  follow();
}

QWidget* SettingsNotice::openSheet() const {
  QWidget* window = root_->window();
  const auto ofWindow = [window](QWidget* w) {
    return w && w != window && w->isWindow() && w->isVisible() && qobject_cast<QDialog*>(w) &&
           w->parentWidget() && w->parentWidget()->window() == window;
  };
  if (QWidget* modal = QApplication::activeModalWidget(); ofWindow(modal)) return modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (ofWindow(w)) return w;
  return nullptr;
}

void SettingsNotice::dropNotice() {
  if (!notice_) return;
  ImportNotice* old = notice_;
  notice_ = nullptr;
  old->hide();
  old->deleteLater();
}

void SettingsNotice::follow() {
  // Sheets coming and going matter only while something is said.
  if (text_.isEmpty())
    qApp->removeEventFilter(this);
  else
    qApp->installEventFilter(this);
  QWidget* host = text_.isEmpty() ? nullptr : openSheet();
  if (!host && !text_.isEmpty()) host = root_;
  if (host != host_ || !host) dropNotice();
  host_ = host;
  if (!host || notice_) {
    if (notice_) place();
    return;
  }
  notice_ = new ImportNotice(text_, host);
  notice_->setObjectName(QStringLiteral("settingsNotice"));
  // It stays until the settings are kept again or the user closes it.
  QObject::disconnect(notice_->lifetime(), nullptr, notice_, nullptr);
  connect(notice_, &ImportNotice::dismissRequested, this, [this] {
    text_.clear();
    follow();
  });
  if (host == root_) {
    if (auto* place = dynamic_cast<NoticePlace*>(root_)) place->adoptNotice(notice_);
    notice_->show();
  } else {
    place();
    notice_->show();
  }
}

void SettingsNotice::place() {
  if (!notice_ || !host_ || host_ == root_) return;
  const QSize size = notice_->sizeHint();
  const int x = std::max(0, (host_->width() - size.width()) / 2);
  notice_->setGeometry(x, host_->height() - size.height() + ImportNotice::kShadowRoom - kSheetFoot,
                       size.width(), size.height());
  notice_->raise();
}

bool SettingsNotice::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (text_.isEmpty() || (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Resize))
    return QObject::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !widget->isWindow()) return QObject::eventFilter(watched, event);
  if (widget == host_ && type == QEvent::Resize) {
    place();
  } else if (widget == host_ && type == QEvent::Hide && host_ != root_) {
    // Out of the sheet before it goes (a sheet deletes itself on close).
    dropNotice();
    host_ = nullptr;
    QTimer::singleShot(0, this, &SettingsNotice::follow);
  } else if (qobject_cast<QDialog*>(widget) && type == QEvent::Show) {
    QTimer::singleShot(0, this, &SettingsNotice::follow);
  }
  return QObject::eventFilter(watched, event);
}
