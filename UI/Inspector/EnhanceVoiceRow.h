#pragma once
// The voice-enhancement row of the sound page and the audio inspector:
// "Enhance voice" starts the enhancement store's voice isolation for one
// audio clip, or, once the clip has an enhancement group, "Adjust
// enhancement" reopens it in the chat ("qor.enhanceAudition" with the group
// id). Under it: "Isolating the voice…" while a job for the clip runs, the
// last failure in the error colour, or the help text.
//
// The button stays disabled while any job for the clip runs, including one
// started from an earlier row for the same clip, so two jobs never start.
// Main thread only.

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class ActionRow;
class EnhanceTakes;
class QLabel;

class EnhanceVoiceRow : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kHelp =
      QStringLiteral("Studio sound: strips room and noise. Strength and A/B on the card in chat.");
  static inline const QString kWorking = QStringLiteral("Isolating the voice\u2026");

  EnhanceVoiceRow(EnhanceTakes& takes, const QUuid& clipID, QWidget* parent = nullptr);
  void setClipID(const QUuid& clipID);

  void press();
  bool isWorking() const;
  std::optional<QString> problem() const { return problem_; }
  ActionRow* button() const { return button_; }
  QLabel* text() const { return text_; }

 private:
  void showState();
  static QCoro::Task<> run(QPointer<EnhanceVoiceRow> self, QPointer<EnhanceTakes> takes,
                           QUuid clipID);

  QPointer<EnhanceTakes> takes_;
  QUuid clipID_;
  bool working_ = false;
  std::optional<QString> problem_;
  ActionRow* button_;
  ActionRow* adjust_;
  QLabel* text_;
};
