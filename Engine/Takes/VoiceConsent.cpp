#include "Engine/Takes/VoiceConsent.h"

#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <limits>

VoiceConsent::Clock VoiceConsent::realClock() {
  return [](double seconds, QObject* context, std::function<void()> fire) {
    // QTimer counts whole milliseconds in an int: a longer limit waits as
    // long as a timer can, far past any caller's patience.
    const double ms = std::ceil(std::max(0.0, seconds) * 1000);
    const int wait =
        ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
    QTimer::singleShot(wait, Qt::PreciseTimer, context, std::move(fire));
  };
}

VoiceConsent& VoiceConsent::shared() {
  static VoiceConsent* gate = new VoiceConsent(NotificationHub::shared(), UserDefaults::standard());
  return *gate;
}

VoiceConsent::VoiceConsent(NotificationHub& hub, UserDefaults& defaults, Clock clock,
                           QObject* parent)
    : QObject(parent),
      hub_(hub),
      defaults_(defaults),
      clock_(clock ? std::move(clock) : realClock()) {}

bool VoiceConsent::isStored() const { return defaults_.boolValue(kConsentKey, false); }

QCoro::Task<bool> VoiceConsent::request(QString clipName) {
  return ask(std::nullopt, std::move(clipName));
}

QCoro::Task<bool> VoiceConsent::request(double timeoutSeconds, QString clipName) {
  return ask(timeoutSeconds, std::move(clipName));
}

QCoro::Task<bool> VoiceConsent::ask(std::optional<double> timeoutSeconds, QString clipName) {
  if (waiting_) co_return false;  // busy: the waiting request is not touched
  const quint64 ticket = ++lastTicket_;
  waiting_ = Waiting{ticket, clipName, new QObject(this)};
  if (timeoutSeconds) {
    const QPointer<VoiceConsent> self(this);
    clock_(*timeoutSeconds, waiting_->timers, [self, ticket] {
      if (self) self->resolveTicket(ticket, false);
    });
  }
  emit isPresentingChanged();
  // An answer given while the card came up is already in answers_.
  while (!answers_.contains(ticket)) co_await qCoro(this, &VoiceConsent::settled);
  co_return answers_.take(ticket);
}

void VoiceConsent::resolve(bool allowed) {
  if (waiting_) resolveTicket(waiting_->ticket, allowed);
}

void VoiceConsent::resolveTicket(quint64 ticket, bool allowed) {
  if (!waiting_ || waiting_->ticket != ticket) return;  // answered already, or another request
  waiting_->timers->deleteLater();                      // its timer never fires now
  waiting_.reset();
  emit isPresentingChanged();
  if (allowed) defaults_.setBool(kConsentKey, true);
  answers_.insert(ticket, allowed);
  hub_.post(QStringLiteral("qor.agentWhisper"), allowed ? kAllowedWhisper : kDeclinedWhisper);
  emit settled(ticket);
}
