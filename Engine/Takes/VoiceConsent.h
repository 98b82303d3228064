#pragma once
// The single voice-cloning consent gate: a flow that needs the owner's yes
// awaits request(); while it waits, isPresenting is true and the chat shows
// the consent card, whose two buttons call resolve(). A yes is stored under
// "qor.voiceCloneConsent" (true); a no, a time-out or a busy gate is only
// an answer to the caller and leaves the stored decision as it was. The gate
// never writes false: only the settings sheet's Revoke does.
//
// One request waits at a time: a request made while another waits answers
// false at once and leaves the waiting one, its card and its caller alone.
// request(timeoutSeconds, ...) starts a timer on the gate's clock that
// declines that request, and only that one, when it is still waiting when
// the timer fires: a timer that outlives its request never touches a later
// one.
//
// Every answer is told in the chat through "qor.agentWhisper":
// kAllowedWhisper after a yes, kDeclinedWhisper after a no (from "Not now"
// or the time limit). A request that is answered at once because the gate is
// busy posts nothing.
//
// The waiting caller is resumed from resolve() after the card has gone, the
// decision is stored and the whisper is posted.
//
// Main thread only: the gate, its card and every caller; no lock.

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class NotificationHub;
class UserDefaults;

class VoiceConsent : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPresenting READ isPresenting NOTIFY isPresentingChanged)

 public:
  static inline const QString kConsentKey = QStringLiteral("qor.voiceCloneConsent");
  static inline const QString kAllowedWhisper =
      QStringLiteral("voice cloning allowed on this computer \u2014 revoke any time in Settings");
  static inline const QString kDeclinedWhisper = QStringLiteral("kept voice cloning off");

  // Starts a one-shot timer: `fire` runs once, `seconds` from now, unless
  // `context` is destroyed first. The real clock is a QTimer of the main
  // thread; tests install one they advance by hand.
  using Clock = std::function<void(double seconds, QObject* context, std::function<void()> fire)>;
  static Clock realClock();

  // The application's gate over the shared hub and defaults, made on first
  // use.
  static VoiceConsent& shared();

  // A gate of its own (tests). `clock` empty: the real one.
  VoiceConsent(NotificationHub& hub, UserDefaults& defaults, Clock clock = {},
               QObject* parent = nullptr);

  bool isPresenting() const { return waiting_.has_value(); }
  // The name of the clip the waiting request is about; empty when none was
  // given or nothing waits.
  QString clipName() const { return waiting_ ? waiting_->clipName : QString(); }
  // Whether "qor.voiceCloneConsent" holds a yes.
  bool isStored() const;

  // Asks the owner about cloning the voice in `clipName` (shown on the
  // card; may be empty) and answers true when they allow, without a time
  // limit. False at once while another request waits.
  QCoro::Task<bool> request(QString clipName = {});
  // The same, declined when the owner has not answered in `timeoutSeconds`
  // (finite, zero or more).
  QCoro::Task<bool> request(double timeoutSeconds, QString clipName = {});

  // The owner's answer to the waiting request; nothing when none waits.
  void resolve(bool allowed);

  // Whether the owner declined cloning through the agent's clone tool on
  // this gate: that tool asks no more while it holds (until the application
  // quits, for the shared gate). Never stored; the tool sets it.
  bool cloneDeclined() const { return cloneDeclined_; }
  void rememberCloneDeclined() { cloneDeclined_ = true; }

 signals:
  void isPresentingChanged();
  // The request numbered `ticket` has its answer in answers_.
  void settled(quint64 ticket);

 private:
  struct Waiting {
    quint64 ticket = 0;
    QString clipName;
    QObject* timers = nullptr;  // parent of the request's timer; deleted with it
  };
  QCoro::Task<bool> ask(std::optional<double> timeoutSeconds, QString clipName);
  void resolveTicket(quint64 ticket, bool allowed);

  NotificationHub& hub_;
  UserDefaults& defaults_;
  Clock clock_;
  std::optional<Waiting> waiting_;
  quint64 lastTicket_ = 0;
  QHash<quint64, bool> answers_;  // answered, not yet read by their callers
  bool cloneDeclined_ = false;
};
