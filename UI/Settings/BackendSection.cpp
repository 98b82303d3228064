#include "UI/Settings/BackendSection.h"

#include "Agent/Account/QorBackend.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QLineEdit* field(const QString& name, const QString& prompt, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setPlaceholderText(prompt);
  edit->setFont(QorFont::qorCaption());
  edit->setClearButtonEnabled(true);
  return edit;
}

bool isLoopback(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

BackendSection::BackendSection(Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
  setObjectName(QStringLiteral("backendSection"));
  if (!s_.storeKey) s_.storeKey = [](QString key) { return QorBackend::storeKey(std::move(key)); };
  if (!s_.hasStoredKey) s_.hasStoredKey = &QorBackend::hasStoredKey;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  address_ = field(QStringLiteral("backendAddress"),
                   QStringLiteral("Address, such as https://backend.example.org"), this);
  address_->setText(s_.defaults.string(QorBackend::kURLKey).trimmed());
  column->addWidget(address_);
  key_ = field(QStringLiteral("backendKey"), QString(), this);
  key_->setEchoMode(QLineEdit::Password);
  column->addWidget(key_);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("backendNote"));
  note_->setWordWrap(true);
  note_->setTextFormat(Qt::PlainText);
  note_->setFont(QorFont::qorMicro());
  note_->setStyleSheet(QStringLiteral("color: %1;").arg(QorColors::css(QorColors::fg45)));
  column->addWidget(note_);
  connect(address_, &QLineEdit::editingFinished, this, &BackendSection::commitAddress);
  connect(key_, &QLineEdit::editingFinished, this, [this] { commitKey(); });
  follow();
}

bool BackendSection::usableAddress(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  if (url.scheme() == u"https") return true;
  return url.scheme() == u"http" && isLoopback(url.host());
}

void BackendSection::commitAddress() {
  const QString text = address_->text().trimmed();
  if (text == s_.defaults.string(QorBackend::kURLKey).trimmed()) return follow();
  if (text.isEmpty()) {
    s_.defaults.remove(QorBackend::kURLKey);
    follow();
    NotificationHub::shared().post(QorBackend::kAddressChangedNotice);
    return;
  }
  if (!usableAddress(text))
    return follow(QStringLiteral("“%1” can't be the backend's address: write it as "
                                 "https://backend.example.org (plain http only to this "
                                 "computer). Nothing was changed.")
                      .arg(text));
  s_.defaults.setString(QorBackend::kURLKey, text);
  follow();
  NotificationHub::shared().post(QorBackend::kAddressChangedNotice);
}

QCoro::Task<void> BackendSection::commitKey() {
  const QString key = key_->text().trimmed();
  if (key.isEmpty()) co_return;
  QPointer<BackendSection> self(this);
  auto storing = s_.storeKey(key);
  const bool stored = co_await storing;
  if (!self) co_return;
  if (stored) {
    key_->clear();
    s_.defaults.remove(QorBackend::kAnonKeyKey);
  }
  follow(stored ? QString()
                : QStringLiteral("The key couldn't be kept with your secrets, so "
                                 "nothing was changed."));
  emit keyHandled(stored);
}

void BackendSection::follow(const QString& said) {
  const bool kept = s_.hasStoredKey();
  key_->setPlaceholderText(kept ? QStringLiteral("Key kept with your secrets; type to replace it")
                                : QStringLiteral("Key (the backend's anonymous-access key)"));
  QStringList lines;
  if (!said.isEmpty()) lines << said;
  if (!qEnvironmentVariable("QOR_BACKEND_URL").trimmed().isEmpty())
    lines << QStringLiteral("QOR_BACKEND_URL is set, so qor uses %1 while it is.")
                 .arg(qEnvironmentVariable("QOR_BACKEND_URL").trimmed());
  if (!qEnvironmentVariable("QOR_BACKEND_ANON_KEY").trimmed().isEmpty())
    lines << QStringLiteral("QOR_BACKEND_ANON_KEY is set, so qor uses its key while it is.");
  if (lines.isEmpty() && s_.defaults.string(QorBackend::kURLKey).trimmed().isEmpty())
    lines << QStringLiteral("Sign-in and the agent reach your backend at this address.");
  note_->setText(lines.join(QLatin1Char(' ')));
  note_->setVisible(!lines.isEmpty());
}
