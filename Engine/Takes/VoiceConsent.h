#pragma once
// The single voice-cloning consent gate: asks the owner, through a card in
// the chat, whether a voice may be cloned. This build has no consent card
// yet, so a request that finds no stored consent answers no at once; the
// stored consent ("qor.voiceCloneConsent", given in an earlier version or
// revoked in Settings) is read by the callers. Main thread only.

#include <QCoroTask>
#include <QObject>

class VoiceConsent : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPresenting READ isPresenting NOTIFY isPresentingChanged)

 public:
  static VoiceConsent& shared();

  bool isPresenting() const { return isPresenting_; }

  // Asks the owner and answers true when they allow; no after
  // `timeoutSeconds`, or at once while another request waits. Without the
  // card, no at once.
  QCoro::Task<bool> request(double timeoutSeconds);

 signals:
  void isPresentingChanged();

 private:
  bool isPresenting_ = false;
};
