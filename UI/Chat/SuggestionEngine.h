#pragma once
// The source of at most four suggestion pills, chosen from what the open
// project shows: an edit plan waiting for approval (or a draft plan that
// failed its check, to fix), filler words and long
// pauses in the speech, a cut without music, a voice not yet learned,
// captions, and up to two pills per media file written by a small model.
//
// Main thread only. Refreshes 0.35 s after the last store revision of a
// burst and at every "qor.transcriptReady"; `suggestions` is assigned only
// when it changed. Taken ids stay used for the life of the engine (the
// speech pills come back after "qor.transcriptReady").
//
// The neighbours the rules ask are given by the application: the
// transcript cache through the lookup given at creation (none: no file has
// a transcript), and repeated-take detection, the noise measurement and the
// voice enhancement through setNeighbours(). A neighbour left empty answers
// nothing (no groups, no measurement), so its pill is not offered. Taking
// the "voice-teach" pill marks it used and starts VoiceCloning::teach over
// the engine's store (setTeach() replaces it), whose result is not used.
// Whether a voice is learned is asked of the voice registry (the shared one
// unless setVoiceRegistry() names another), whose entries live in memory; a
// change of the registry refreshes at once.

#include "Engine/Speech/TakeDetection.h"
#include "UI/Common/AgentSuggestion.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class NotificationHub;
struct AudioClip;
struct ProjectState;
class ProjectStore;
class QTimer;
class VoiceRegistry;

struct SpokenWord {
  QString text;
  double start = 0;  // seconds in the media file
  double end = 0;
};

struct SpokenTranscript {
  QString text;
  QList<SpokenWord> words;
};

class SuggestionEngine : public QObject {
  Q_OBJECT

 public:
  using TranscriptLookup = std::function<std::optional<SpokenTranscript>(const QUrl&)>;
  static const QSet<QString> kFillers;
  static constexpr int kRefreshDelayMs = 350;
  static const QString kApprovePrompt;  // posted as "qor.submitPrompt" by the plan pill
  // The pill of a draft plan that failed the plan check, in the approval
  // pill's place: its label says the plan is a draft and how many problems
  // hold it back; its prompt (the tooltip too) lists them and asks the
  // agent to fix exactly these.
  static AgentSuggestion fixPlanSuggestion(const QList<QString>& violations);

  struct SmartPill {
    QString label;
    QString prompt;
  };

  SuggestionEngine(ProjectStore& store, NotificationHub& hub, TranscriptLookup lookup = nullptr,
                   QObject* parent = nullptr);

  // How smart pills are asked for (default: fetchSmart, the model client).
  using SmartFetch = std::function<QCoro::Task<QList<AgentSuggestion>>(
      QString name, QString transcript, QString urlKey)>;
  void setSmartFetch(SmartFetch fetch) { smartFetch_ = std::move(fetch); }

  // What the "takes" and "enhance:" rules ask of other subsystems.
  struct Neighbours {
    // The repeated-take groups of a file (similarity 0.6, neighbourhood 90).
    std::function<QList<TakeDetection::Group>(const QUrl&)> takeGroups;
    // The signal-to-noise ratio in dB of a stretch of a file's sound
    // (source seconds); nothing when it cannot be measured. Main thread.
    std::function<QCoro::Task<std::optional<double>>(QUrl url, double sourceStart, double duration)>
        measureSNR;
    // Whether the audio clip already has a voice-enhancement group.
    std::function<bool(const QUuid& clipID)> isEnhanced;
    // Starts the voice enhancement of the audio clip; returns at once.
    std::function<void(const QUuid& clipID)> enhance;
  };
  static constexpr double kNoisySNR = 15;     // dB: below this the sound is offered a clean-up
  static constexpr double kUnmeasured = 999;  // dB kept for a file that gave no measurement
  void setNeighbours(Neighbours neighbours) { neighbours_ = std::move(neighbours); }
  // The registry whose voices count as learned; follows its changes.
  void setVoiceRegistry(VoiceRegistry& voices);
  // What taking the "voice-teach" pill starts; returns at once.
  void setTeach(std::function<void()> teach) { teach_ = std::move(teach); }

  const QList<AgentSuggestion>& suggestions() const { return suggestions_; }
  // Marks `s` used and removes every pill with its id; does not refresh.
  void consume(const AgentSuggestion& s);
  void refresh();

  // The model's answer as at most two pills for the file named `urlKey`;
  // empty for anything but a JSON array of {"label","prompt"} objects
  // (optionally in a ``` fence).
  static QList<AgentSuggestion> parseSmartReply(const QString& reply, const QString& urlKey);
  // Asks the model for the pills of one file; empty on any failure.
  static QCoro::Task<QList<AgentSuggestion>> fetchSmart(QString name, QString transcript,
                                                        QString urlKey);
  // The user text of that request.
  static QString smartUserText(const QString& name, const QString& transcript);
  static const QString kSmartSystem;

 signals:
  void suggestionsChanged();

 private:
  struct Entry {
    QUrl url;
    QString name;
    SpokenTranscript transcript;
  };
  std::optional<SpokenTranscript> transcript(const QUrl& url);
  // The file's measured ratio; starts the measurement when it has none.
  std::optional<double> measuredSNR(const AudioClip& clip);
  // The "enhance:" pill of the first audio clip that passes the test.
  std::optional<AgentSuggestion> enhancement(const ProjectState& state);
  QList<AgentSuggestion> smartSuggestions(const Entry& entry);
  bool hasLearnedVoice() const;

  ProjectStore& store_;
  NotificationHub& hub_;
  TranscriptLookup lookup_;
  QList<AgentSuggestion> suggestions_;
  QHash<QUrl, SpokenTranscript> transcripts_;
  QSet<QUrl> knownMisses_;
  QHash<QUrl, QList<AgentSuggestion>> smart_;
  QSet<QUrl> fetching_;
  QHash<QUrl, double> noiseSNR_;
  QSet<QUrl> measuring_;
  QSet<QString> used_;
  Neighbours neighbours_;
  QPointer<VoiceRegistry> voices_;
  std::function<void()> teach_;
  bool refreshing_ = false;
  QTimer* debounce_ = nullptr;
  SmartFetch smartFetch_ = &SuggestionEngine::fetchSmart;
};
