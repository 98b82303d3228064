#pragma once
// The source of at most four suggestion pills, chosen from what the open
// project shows: an edit plan waiting for approval, filler words and long
// pauses in the speech, a cut without music, a voice not yet learned,
// captions, and up to two pills per media file written by a small model.
//
// Main thread only. Refreshes 0.35 s after the last store revision of a
// burst and at every "qor.transcriptReady"; `suggestions` is assigned only
// when it changed. Taken ids stay used for the life of the engine (the
// speech pills come back after "qor.transcriptReady").
//
// Neighbours not built yet: the transcript cache is reached through the
// lookup given at creation (none: no file has a transcript), repeated-take
// detection finds no groups, and the noise measurement never answers, so
// no "takes" or "enhance:" pill is offered.

#include "UI/Chat/AgentSuggestion.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>

class NotificationHub;
class ProjectStore;
class QTimer;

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
  QSet<QString> used_;
  QTimer* debounce_ = nullptr;
  SmartFetch smartFetch_ = &SuggestionEngine::fetchSmart;
};
