#pragma once
// The steer pills under a voice take card: another take of the same read,
// the same script in the next candidate voice, a warmer read, a slower one.
// Each pill calls the voice take store with the group id; while the group
// generates the store drops the request.
//
// The candidate voices, in order: the project's voice profiles (as "your
// voice (<name>)"), the learned voices not already listed (their names in
// lower case), then every stock voice. The switch pill offers the voice
// after the group's own, wrapping round, and the first when the group's
// voice is none of them; with fewer than two candidates there is no switch
// pill. The learned voices are re-read whenever the registry changes.
//
// Holds only its group id: the pills are built again on the group's changes
// and the document's. Nothing shows while the group is kept or gone.
//
// Main thread only; the stores outlive the row.

#include "Engine/Generation/QorVoices.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Model/VoiceProfile.h"
#include "Engine/Takes/TakeStores.h"
#include "UI/Common/AgentSuggestion.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ActionPillRow;
class ProjectStore;

class VoiceSteerRow : public QWidget {
  Q_OBJECT

 public:
  // A voice a pill may offer: its id and the name shown.
  struct Candidate {
    QString voiceId;
    QString name;
    bool operator==(const Candidate&) const = default;
  };
  // The learned and stock voices the row reads (tests give their own).
  struct Voices {
    QList<GlobalVoice> learned;
    QList<QorVoices::Stock> stock;
  };

  VoiceSteerRow(QString groupID, VoiceTakes& takes, ProjectStore& store, QWidget* parent = nullptr);

  QString groupID() const { return groupID_; }
  // The learned-voice registry and the stock voices unless replaced.
  std::function<Voices()> voices;

  static QList<Candidate> candidates(const QList<VoiceProfile>& profiles,
                                     const QList<GlobalVoice>& learned,
                                     const QList<QorVoices::Stock>& stock);
  // The voice the switch pill offers a group speaking in `voiceId`; none
  // with fewer than two candidates.
  static std::optional<Candidate> offered(const QList<Candidate>& candidates,
                                          const QString& voiceId);
  // The pills for `group`, their actions calling `takes`.
  static QList<AgentSuggestion> pills(const VoiceTakes::Group& group,
                                      const QList<Candidate>& candidates, VoiceTakes& takes);

  // The row shown; null while nothing shows.
  ActionPillRow* row() const { return row_; }
  // The pills shown, in order (empty while nothing shows).
  const QList<AgentSuggestion>& shownPills() const { return shown_; }
  // Rebuilds the pills from the group, the document and the voices.
  void refresh();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  void heightChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString groupID_;
  VoiceTakes& takes_;
  ProjectStore& store_;
  ActionPillRow* row_ = nullptr;
  QList<AgentSuggestion> shown_;
};
