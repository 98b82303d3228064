#include "UI/Chat/SuggestionEngine.h"

#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/VoiceCloning.h"
#include "Platform/NotificationHub.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cmath>

const QSet<QString> SuggestionEngine::kFillers = {"um",   "umm", "ummm", "uh",  "uhh",
                                                  "uhhh", "uhm", "er",   "erm", "hmm"};

const QString SuggestionEngine::kApprovePrompt = QStringLiteral(
    "Implement the approved plan. get_plan has it — follow it section by section, and say where "
    "you deviate and why.");

AgentSuggestion SuggestionEngine::fixPlanSuggestion(const QList<QString>& violations) {
  const qsizetype n = violations.size();
  QString prompt = QStringLiteral("The edit plan is still a draft: it failed the plan check (") +
                   QString::number(n) +
                   (n == 1 ? QStringLiteral(" problem") : QStringLiteral(" problems")) +
                   QStringLiteral(").");
  for (const QString& v : violations) prompt += QStringLiteral("\n\u2022 ") + v;
  prompt += QStringLiteral(
      "\nFix exactly these and write_plan again, then tell me it is ready to approve.");
  // The id follows the problems, so a plan rewritten with other problems
  // is offered again.
  const QByteArray digest = QCryptographicHash::hash(violations.join(QLatin1Char('\n')).toUtf8(),
                                                     QCryptographicHash::Sha1)
                                .toHex()
                                .left(12);
  return {QStringLiteral("fix-plan:") + QString::fromLatin1(digest),
          QStringLiteral("Plan draft \u00b7 fix ") + QString::number(n) +
              (n == 1 ? QStringLiteral(" problem") : QStringLiteral(" problems")),
          QStringLiteral("arrow.clockwise"), prompt};
}

namespace {

struct Range {
  QUrl url;
  QString name;
  double start = 0;
  double end = 0;
};

QString bare(const QString& word) {
  qsizetype a = 0, b = word.size();
  while (a < b && word[a].isPunct()) ++a;
  while (b > a && word[b - 1].isPunct()) --b;
  return word.mid(a, b - a).toLower();
}

}  // namespace

SuggestionEngine::SuggestionEngine(ProjectStore& store, NotificationHub& hub,
                                   TranscriptLookup lookup, QObject* parent)
    : QObject(parent), store_(store), hub_(hub), lookup_(std::move(lookup)) {
  debounce_ = new QTimer(this);
  debounce_->setSingleShot(true);
  debounce_->setInterval(kRefreshDelayMs);
  connect(debounce_, &QTimer::timeout, this, &SuggestionEngine::refresh);
  connect(&store_, &ProjectStore::revisionChanged, debounce_, qOverload<>(&QTimer::start));
  debounce_->start();  // the current revision, delivered at subscription
  hub_.addObserver(QStringLiteral("qor.transcriptReady"), this, [this](const QVariant&) {
    knownMisses_.clear();
    for (const char* id : {"ums", "pauses", "captions", "takes", "score"})
      used_.remove(QString::fromLatin1(id));
    refresh();
  });
  setVoiceRegistry(VoiceRegistry::shared());
  teach_ = [store = QPointer<ProjectStore>(&store_)] {
    // The outcome reaches the chat as "qor.voiceLearned"; the task runs on.
    VoiceCloning::teach(store);
  };
}

void SuggestionEngine::setVoiceRegistry(VoiceRegistry& voices) {
  if (voices_) disconnect(voices_.data(), nullptr, this, nullptr);
  voices_ = &voices;
  connect(voices_, &VoiceRegistry::changed, this, &SuggestionEngine::refresh);
}

void SuggestionEngine::consume(const AgentSuggestion& s) {
  used_.insert(s.id);
  const qsizetype before = suggestions_.size();
  suggestions_.removeIf([&](const AgentSuggestion& x) { return x.id == s.id; });
  if (suggestions_.size() != before) emit suggestionsChanged();
}

std::optional<SpokenTranscript> SuggestionEngine::transcript(const QUrl& url) {
  if (auto it = transcripts_.constFind(url); it != transcripts_.cend()) return *it;
  if (knownMisses_.contains(url)) return std::nullopt;
  std::optional<SpokenTranscript> found = lookup_ ? lookup_(url) : std::nullopt;
  if (!found) {
    knownMisses_.insert(url);
    return std::nullopt;
  }
  transcripts_.insert(url, *found);
  return found;
}

bool SuggestionEngine::hasLearnedVoice() const { return voices_ && !voices_->isEmpty(); }

std::optional<double> SuggestionEngine::measuredSNR(const AudioClip& clip) {
  const QUrl url = clip.sourceURL;
  if (const auto it = noiseSNR_.constFind(url); it != noiseSNR_.cend()) return *it;
  if (!neighbours_.measureSNR || measuring_.contains(url)) return std::nullopt;
  measuring_.insert(url);
  auto measure = [](QPointer<SuggestionEngine> self, QUrl url,
                    QCoro::Task<std::optional<double>> measuring) -> QCoro::Task<> {
    const std::optional<double> snr = co_await std::move(measuring);
    if (!self) co_return;
    self->measuring_.remove(url);
    self->noiseSNR_.insert(url, snr.value_or(kUnmeasured));
    // A measurement that answered at once is read by the refresh asking.
    if (!self->refreshing_) self->refresh();
  };
  // The task is built before it is handed on (g++ 12 and awaited temporaries).
  QCoro::Task<std::optional<double>> measuring =
      neighbours_.measureSNR(url, clip.sourceStart, clip.sourceDuration);
  measure(QPointer<SuggestionEngine>(this), url, std::move(measuring));
  if (const auto it = noiseSNR_.constFind(url); it != noiseSNR_.cend()) return *it;
  return std::nullopt;
}

std::optional<AgentSuggestion> SuggestionEngine::enhancement(const ProjectState& state) {
  for (const AudioClip& a : state.audio) {
    if (a.isMuted) continue;
    if (neighbours_.isEnhanced && neighbours_.isEnhanced(a.id)) continue;
    const std::optional<SpokenTranscript> t = transcript(a.sourceURL);
    if (!t) continue;
    const double start = a.sourceStart, end = a.sourceStart + a.sourceDuration;
    const auto inside = std::count_if(t->words.begin(), t->words.end(), [&](const SpokenWord& w) {
      return w.end > start && end > w.start;
    });
    if (inside < 8) continue;
    const std::optional<double> snr = measuredSNR(a);
    if (!snr || !(*snr < kNoisySNR)) continue;
    AgentSuggestion s{QStringLiteral("enhance:") + uuidText(a.id),
                      QStringLiteral("Clean up the sound"), QStringLiteral("waveform"), QString()};
    QPointer<SuggestionEngine> self(this);
    const auto enhance = neighbours_.enhance;
    const QUuid clipID = a.id;
    s.action = [self, s, enhance, clipID] {
      // consume() drops the pill, and with it this function: what is used
      // after it is copied out first.
      const auto run = enhance;
      const QUuid id = clipID;
      if (self) self->consume(s);
      if (run) run(id);
    };
    return s;
  }
  return std::nullopt;
}

void SuggestionEngine::refresh() {
  const QScopedValueRollback<bool> inside(refreshing_, true);
  const ProjectState& state = store_.state();
  QList<Range> ranges;
  for (const VideoClip& c : state.clips)
    ranges.append({c.sourceURL, c.name, c.sourceStart, c.sourceStart + c.sourceDuration});
  for (const AudioClip& a : state.audio)
    if (!a.isMuted)
      ranges.append({a.sourceURL, a.name, a.sourceStart, a.sourceStart + a.sourceDuration});

  qsizetype words = 0, fillers = 0, pauses = 0;
  QList<Entry> entries;
  QSet<QUrl> seen;
  for (const Range& r : ranges) {
    const std::optional<SpokenTranscript> t = transcript(r.url);
    if (!t) continue;
    if (!seen.contains(r.url)) {
      seen.insert(r.url);
      entries.append({r.url, r.name, *t});
    }
    const SpokenWord* previous = nullptr;
    for (const SpokenWord& w : t->words) {
      if (!(w.end > r.start && r.end > w.start)) continue;
      ++words;
      if (kFillers.contains(bare(w.text))) ++fillers;
      if (previous && w.start - previous->end > 0.8) ++pauses;
      previous = &w;
    }
  }

  // Repeated sentences: groups with at least two takes inside the clip
  // ranges of their own file.
  qsizetype repeats = 0;
  if (neighbours_.takeGroups)
    for (const Entry& e : entries)
      for (const TakeDetection::Group& g : neighbours_.takeGroups(e.url)) {
        const auto used = std::count_if(g.takes.begin(), g.takes.end(), [&](const auto& take) {
          return std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) {
            return r.url == e.url && take.end > r.start && r.end > take.start;
          });
        });
        if (used >= 2) ++repeats;
      }

  QList<AgentSuggestion> candidates;
  if (state.plan && state.plan->status == EditPlan::Status::validated) {
    const qint64 at = state.plan->validatedAt
                          ? qint64(std::floor(state.plan->validatedAt->secondsSinceReference +
                                              ReferenceDate::kUnixOffset))
                          : 0;
    AgentSuggestion s{QStringLiteral("approve-plan:") + QString::number(at),
                      QStringLiteral("Approve plan"), QStringLiteral("checkmark.seal"), QString()};
    QPointer<SuggestionEngine> self(this);
    ProjectStore* store = &store_;
    NotificationHub* hub = &hub_;
    s.action = [self, store, hub, s] {
      // As above: nothing of this function is read after consume().
      ProjectStore* const project = store;
      NotificationHub* const notices = hub;
      if (self) self->consume(s);
      project->mutate([](ProjectState& doc) {
        if (!doc.plan) return;
        doc.plan->status = EditPlan::Status::approved;
        doc.plan->approvedAt = ReferenceDate::fromDateTime(QDateTime::currentDateTimeUtc());
      });
      notices->post(QStringLiteral("qor.submitPrompt"), kApprovePrompt);
    };
    candidates.append(s);
  } else if (state.plan && state.plan->status == EditPlan::Status::draft &&
             !state.plan->violations.isEmpty()) {
    candidates.append(fixPlanSuggestion(state.plan->violations));
  }
  if (fillers >= 1)
    candidates.append(
        {QStringLiteral("ums"),
         fillers == 1 ? QStringLiteral("Cut the um")
                      : QStringLiteral("Cut ") + QString::number(fillers) + QStringLiteral(" ums"),
         QStringLiteral("scissors"),
         QStringLiteral("Cut every filler word (um, uh, er) from the speech and close the gaps so "
                        "it sounds clean.")});
  if (pauses >= 2)
    candidates.append(
        {QStringLiteral("pauses"),
         QStringLiteral("Tighten ") + QString::number(pauses) + QStringLiteral(" pauses"),
         QStringLiteral("waveform.path"),
         QStringLiteral("Cut the dead air: remove the silent pauses in the speech (anything longer "
                        "than about 0.8 seconds) and close the gaps so it flows.")});
  if (repeats >= 1)
    candidates.append(
        {QStringLiteral("takes"),
         repeats == 1 ? QStringLiteral("Keep the best take")
                      : QStringLiteral("Keep the best takes (") + QString::number(repeats) +
                            QStringLiteral(")"),
         QStringLiteral("checkmark.rectangle.stack"),
         QStringLiteral("I repeated some sentences. Use find_repeated_takes, keep the best take of "
                        "each repeated sentence, and ripple-delete the others so the video flows. "
                        "Tell me briefly which takes won.")});
  const bool allLinked = std::all_of(state.audio.begin(), state.audio.end(),
                                     [](const AudioClip& a) { return a.linkID.has_value(); });
  if (allLinked && words >= 8)
    candidates.append(
        {QStringLiteral("score"), QStringLiteral("Add music"), QStringLiteral("music.note"),
         QStringLiteral("Score this cut: measure its total duration, then make ONE music bed sized "
                        "to it, starting where the story starts. Place it quietly under everything "
                        "and duck it under the speech so the words stay on top.")});
  if (words >= 40 && state.voiceProfiles.isEmpty() && !hasLearnedVoice()) {
    AgentSuggestion s{QStringLiteral("voice-teach"), QStringLiteral("Teach qor your voice"),
                      QStringLiteral("waveform.and.person.filled"), QString()};
    QPointer<SuggestionEngine> self(this);
    s.action = [self, s] {
      // consume() drops the pill, and with it this function: nothing of it
      // is read after that.
      const QPointer<SuggestionEngine> engine = self;
      if (!engine) return;
      const std::function<void()> teach = engine->teach_;
      engine->consume(s);
      if (teach) teach();
    };
    candidates.append(s);
  }
  if (std::optional<AgentSuggestion> enhance = enhancement(state)) candidates.append(*enhance);
  for (const Entry& e : entries) candidates.append(smartSuggestions(e));
  if (words >= 8)
    candidates.append(
        {QStringLiteral("captions"), QStringLiteral("Caption it"),
         QStringLiteral("captions.bubble"),
         QStringLiteral("Add captions: short text overlays timed to the speech, phrase by phrase, "
                        "low center. Each caption should be on screen only while its words are "
                        "spoken.")});

  QList<AgentSuggestion> next;
  for (const AgentSuggestion& c : candidates) {
    if (used_.contains(c.id)) continue;
    next.append(c);
    if (next.size() == 4) break;
  }
  if (next == suggestions_) return;
  suggestions_ = next;
  emit suggestionsChanged();
}
