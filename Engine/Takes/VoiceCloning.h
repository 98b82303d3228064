#pragma once
// Learning the owner's voice from their own footage: the speech windows of
// a file's cached transcript, the kept samples, the project's adoption of a
// learned voice, and teach(), which the chat's "Teach qor your voice" pill
// runs. The agent's "clone_voice_from_clip" shares every piece but teach.
//
// teach() in order: the project's file with the most transcribed speech
// (video clips in document order, then the sound halves of linked clips;
// each file once, under its first clip's name; at least 15 s); a learned
// voice of 150 s or more ends it here with kFullyLearnedText, before the
// consent card, the excerpt or any upload; the owner's consent
// (VoiceConsent, asked only without a stored yes); the best speech window of
// the whole file (else its first 90 s); the excerpt; the isolation (a
// failure sends the raw excerpt instead); the clone request (a new "Your
// voice", or the sample added to the learned voice); the kept sample, the
// registry and the project's voice profile. The outcome is posted as
// "qor.voiceLearned": "learned", "improved" or "failed: <text>" (a failed
// excerpt or clone request; nothing is written then).
//
// Kept samples are named "sample-<UUID>" with the sample's own suffix, in
// the registry's samples folder; never after the footage's name.
//
// Main thread only: everything runs and resumes there; the excerpt, the
// isolation and the clone request do their work elsewhere.

#include "Engine/Speech/SpeechMap.h"
#include "Platform/Cancel.h"
#include "Platform/Result.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class ProjectStore;
class VoiceConsent;
class VoiceRegistry;
struct ProjectState;

namespace VoiceCloning {

inline constexpr double kLeastSpeech = 15;      // seconds the best file must hold for teach
inline constexpr double kMinSeconds = 20;       // the window sought by teach and the tool
inline constexpr double kMaxSeconds = 120;      // the longest window sent
inline constexpr double kFallbackSeconds = 90;  // teach's window when none is found
inline constexpr double kLongestPause = 1.25;   // a longer pause ends a speech run
inline constexpr double kShortRunShare = 0.8;   // of kMinSeconds: a short run's least speech
inline constexpr double kFullyLearned = 150;    // sample seconds of a fully learned voice
inline const QString kVoiceName = QStringLiteral("Your voice");
inline const QString kLearnedNotice = QStringLiteral("qor.voiceLearned");
inline const QString kFullyLearnedText = QStringLiteral("Your voice is already fully learned.");

struct Window {
  double start = 0;     // seconds of the source file
  double duration = 0;  // seconds
  bool operator==(const Window&) const = default;
};

// The window of the run of sentences with the most speech (a pause longer
// than kLongestPause ends a run; the earliest of equals wins): its start and
// the smaller of its span and `maxSeconds`, when the span reaches
// `minSeconds` or its speech kShortRunShare of it. None otherwise, and for no
// sentences.
std::optional<Window> windowIn(const QList<SpeechMap::Sentence>& sentences, double minSeconds,
                               double maxSeconds);

// The neighbours teach() and the clone tool reach; each caller hands its
// own (a test its stand-ins).
struct Services {
  // The speech map of a file's cached transcript (SpeechGuard::entry).
  std::function<std::optional<SpeechMap::Entry>(const QUrl&)> speech;
  // The excerpt of a range of a file's sound: its path. May throw.
  std::function<QCoro::Task<QString>(QUrl source, double start, double duration, CancelFlag cancel)>
      excerpt;
  // The voice of a recording without its background (AudioGen::isolate).
  std::function<QCoro::Task<Result<QString>>(QString path, CancelFlag cancel)> isolate;
  // A voice cloned from a sample, or the sample added to an existing one:
  // the voice id (AudioGen::cloneVoice).
  std::function<QCoro::Task<Result<QString>>(
      QString name, QString samplePath, std::optional<QString> existingVoiceId, CancelFlag cancel)>
      clone;
  std::function<VoiceConsent&()> consent;    // VoiceConsent::shared
  std::function<VoiceRegistry&()> registry;  // VoiceRegistry::shared
};
Services defaultServices();

// windowIn over the cached transcript of `url`'s file (`with.speech`); none
// without one.
std::optional<Window> bestSampleWindow(const Services& with, const QUrl& url, double minSeconds,
                                       double maxSeconds);

// The file's name for kept samples: "sample-" + a fresh UUID + the suffix of
// `samplePath` (".m4a" when it has none).
QString sampleName(const QString& samplePath);
// Copies the sample into `registry`'s samples folder under sampleName and
// returns the copy's path; a failed copy is logged and the path returned
// all the same.
QString keepSample(const QString& samplePath, VoiceRegistry& registry);

// Appends a voice profile for `voiceId` named `name` to `state` unless one
// has that voice id already; whether it appended.
bool adopt(ProjectState& state, const QString& voiceId, const QString& name);
// adopt() as one undo step of `store`; nothing when the project has the voice.
void adoptIntoProject(ProjectStore& store, const QString& voiceId, const QString& name);

// Learns the owner's voice from the open project (see the top); the outcome
// sentence, or none when it stopped early or failed. Never throws.
QCoro::Task<std::optional<QString>> teach(QPointer<ProjectStore> store,
                                          Services with = defaultServices());

}  // namespace VoiceCloning
