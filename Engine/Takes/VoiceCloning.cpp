#include "Engine/Takes/VoiceCloning.h"

#include "Engine/Generation/AudioExcerpt.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/FailureText.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Project/DiskGuard.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Speech/SpeechGuard.h"
#include "Engine/Takes/VoiceConsent.h"
#include "Platform/Log.h"
#include "Platform/NotificationHub.h"
#include "Platform/QorError.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <cmath>

namespace VoiceCloning {

namespace {

struct Run {
  double start = 0;
  double end = 0;
  double speech = 0;
};

// One source file of the project and its transcribed speech.
struct Candidate {
  QUrl url;
  QString name;
  double spoken = 0;
};

double spokenIn(const SpeechMap::Entry& entry) {
  double sum = 0;
  for (const SpeechMap::Sentence& s : entry.sentences) sum += s.end - s.start;
  return sum;
}

// The file with the most speech: each file once, under its first clip's
// name; the first of equals wins.
std::optional<Candidate> bestCandidate(const ProjectState& state, const Services& services) {
  QList<std::pair<QUrl, QString>> order;
  for (const VideoClip& c : state.clips) order.append({c.sourceURL, c.name});
  for (const AudioClip& a : state.audio)
    if (a.linkID) order.append({a.sourceURL, a.name});
  QSet<QUrl> seen;
  std::optional<Candidate> best;
  for (const auto& [url, name] : order) {
    if (seen.contains(url)) continue;
    seen.insert(url);
    const std::optional<SpeechMap::Entry> entry = services.speech(url);
    if (!entry) continue;
    const Candidate c{url, name, spokenIn(*entry)};
    if (!best || c.spoken > best->spoken) best = c;
  }
  return best;
}

void announce(const QString& outcome) { NotificationHub::shared().post(kLearnedNotice, outcome); }

}  // namespace

std::optional<Window> windowIn(const QList<SpeechMap::Sentence>& sentences, double minSeconds,
                               double maxSeconds) {
  if (sentences.isEmpty()) return std::nullopt;
  Run current{sentences.first().start, 0, 0};
  std::optional<Run> best;
  const auto close = [&](double end) {
    current.end = end;
    if (!best || current.speech > best->speech) best = current;
  };
  for (qsizetype i = 0; i < sentences.size(); ++i) {
    const SpeechMap::Sentence& s = sentences[i];
    if (i > 0 && s.start - sentences[i - 1].end > kLongestPause) {
      close(sentences[i - 1].end);
      current = Run{s.start, 0, 0};
    }
    current.speech += s.end - s.start;
  }
  close(sentences.last().end);
  const double span = best->end - best->start;
  if (span >= minSeconds || best->speech >= kShortRunShare * minSeconds)
    return Window{best->start, std::min(maxSeconds, span)};
  return std::nullopt;
}

std::optional<Window> bestSampleWindow(const Services& with, const QUrl& url, double minSeconds,
                                       double maxSeconds) {
  const std::optional<SpeechMap::Entry> entry = with.speech(url);
  if (!entry) return std::nullopt;
  return windowIn(entry->sentences, minSeconds, maxSeconds);
}

Services defaultServices() {
  Services s;
  s.speech = &SpeechGuard::entry;
  s.excerpt = &AudioExcerpt::exportAudioRange;
  s.isolate = &AudioGen::isolate;
  s.clone = &AudioGen::cloneVoice;
  s.consent = &VoiceConsent::shared;
  s.registry = &VoiceRegistry::shared;
  return s;
}

QString sampleName(const QString& samplePath) {
  const QString suffix = QFileInfo(samplePath).suffix();
  return QStringLiteral("sample-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
         QLatin1Char('.') + (suffix.isEmpty() ? QStringLiteral("m4a") : suffix.toLower());
}

QString keepSample(const QString& samplePath, VoiceRegistry& registry) {
  const QString kept = QDir(registry.samplesDirectory()).filePath(sampleName(samplePath));
  if (!QFile::copy(samplePath, kept))
    Log::line(QStringLiteral("VoiceCloning"),
              QStringLiteral("could not keep a copy of the voice sample in ") + kept);
  return kept;
}

bool adopt(ProjectState& state, const QString& voiceId, const QString& name) {
  for (const VoiceProfile& p : state.voiceProfiles)
    if (p.voiceId == voiceId) return false;
  VoiceProfile profile;
  profile.name = name;
  profile.voiceId = voiceId;
  state.voiceProfiles.append(profile);
  return true;
}

void adoptIntoProject(ProjectStore& store, const QString& voiceId, const QString& name) {
  ProjectState probe = store.state();
  if (!adopt(probe, voiceId, name)) return;
  store.mutate([&](ProjectState& s) { adopt(s, voiceId, name); });
}

QCoro::Task<std::optional<QString>> teach(QPointer<ProjectStore> store, Services s) {
  if (!store) co_return std::nullopt;
  const std::optional<Candidate> best = bestCandidate(store->state(), s);
  if (!best || best->spoken < kLeastSpeech) co_return std::nullopt;

  VoiceRegistry& registry = s.registry();
  // A fully learned voice gains nothing from another sample: nothing is
  // asked, cut or sent.
  if (const std::optional<GlobalVoice> known = registry.yourVoice();
      known && known->sampleSeconds >= kFullyLearned)
    co_return kFullyLearnedText;

  VoiceConsent& consent = s.consent();
  if (!consent.isStored()) {
    QCoro::Task<bool> asking = consent.request(best->name);
    if (!co_await std::move(asking)) co_return std::nullopt;
  }

  const Window window = bestSampleWindow(s, best->url, kMinSeconds, kMaxSeconds)
                            .value_or(Window{0, kFallbackSeconds});
  const CancelFlag never;
  QString excerpt;
  try {
    QCoro::Task<QString> cutting = s.excerpt(best->url, window.start, window.duration, never);
    excerpt = co_await std::move(cutting);
  } catch (...) {
    announce(QStringLiteral("failed: ") +
             FailureText::error(std::current_exception(), QStringLiteral("unknown error")).reason);
    co_return std::nullopt;
  }
  QCoro::Task<Result<QString>> cleaning = s.isolate(excerpt, never);
  const Result<QString> cleaned = co_await std::move(cleaning);
  // Without a clean voice the raw excerpt is sent instead.
  const QString sample = cleaned ? *cleaned : excerpt;

  const std::optional<GlobalVoice> learned = registry.yourVoice();
  if (learned && learned->sampleSeconds >= kFullyLearned) co_return kFullyLearnedText;
  QCoro::Task<Result<QString>> cloning =
      learned ? s.clone(learned->name, sample, learned->voiceId, never)
              : s.clone(kVoiceName, sample, std::nullopt, never);
  const Result<QString> cloned = co_await std::move(cloning);
  if (!cloned) {
    announce(QStringLiteral("failed: ") + cloned.error().reason);
    co_return std::nullopt;
  }
  const QString voiceId = *cloned;

  const QString kept = keepSample(sample, registry);
  if (!learned) {
    GlobalVoice voice;
    voice.name = kVoiceName;
    voice.voiceId = voiceId;
    voice.sourceNames = {best->name};
    voice.sampleSeconds = window.duration;
    voice.sampleFiles = {QFileInfo(kept).fileName()};
    registry.registerVoice(voice);
    if (store) adoptIntoProject(*store, voiceId, kVoiceName);
    announce(QStringLiteral("learned"));
    QorAnalytics::capture(QStringLiteral("voice_taught"),
                          {{QStringLiteral("seconds"), qint64(std::trunc(window.duration))}});
    co_return QStringLiteral("Learned your voice from ") + best->name + QLatin1Char('.');
  }
  registry.recordSample(learned->voiceId, window.duration, kept, best->name);
  if (store) adoptIntoProject(*store, learned->voiceId, learned->name);
  announce(QStringLiteral("improved"));
  co_return QStringLiteral("Added ") + QString::number(qint64(std::trunc(window.duration))) +
      QStringLiteral("s of clean speech to your voice.");
}

}  // namespace VoiceCloning
