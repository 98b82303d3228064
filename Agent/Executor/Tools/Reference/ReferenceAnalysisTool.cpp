#include "Agent/Executor/Tools/Reference/ReferenceAnalysisTool.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Reference/ReferenceResolution.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Links/ReferenceUnderstanding.h"
#include "Engine/Measure/Measure.h"
#include "Engine/MeasureRecords/RecordJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Speech/Transcription.h"
#include "Engine/StyleProfile/StyleProfileStore.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <stdexcept>

namespace ReferenceAnalysisTool {

namespace {

using ToolOutput::json;

constexpr double kScreenContentShare = 0.3;  // dense text above this is a gap
constexpr double kScreenTypeShare = 0.5;     // above this the type look is the UI's
constexpr qint64 kCoverageShots = 8;
constexpr double kVoiceShare = 0.5;
constexpr double kTalkingShare = 0.3;  // worth describing
constexpr double kTextShare = 0.2;
constexpr int kSpokenWords = 20;

const QString kGapNote = QStringLiteral(
    "TELL THE USER these gaps before promising the look, in one plain sentence each — what "
    "transfers, what needs footage from them. Unstated gaps read as a failed edit later.");
const QString kSectionNote = QStringLiteral(
    "Only this part of a long video was fetched and measured. Pass fromSeconds/toSeconds to "
    "study another part.");
const QString kScreenTypeNote = QStringLiteral(
    "typography.look was measured off the biggest text, but most text in this reference lives "
    "INSIDE screen recordings — it is the reference's own UI, not an editorial title style. Do "
    "not build overlay type from it; text systems with role screenContent are labelled for the "
    "same reason.");
const QString kSystemsTypeNote = QStringLiteral(
    "typography.systems[] is MEASURED per text family (captions, titles, lower thirds): fill "
    "colour, panel, caps, weight, width, size, position, hold time — and fontMatches: Google "
    "families RANKED BY PIXEL CORRELATION against that system's actual text (specimenPath is the "
    "crop). fontMatches[0] with score ≥0.7 is the face; 0.45-0.7 is the right genre (say 'a "
    "light grotesque like X'); below 0.45 look at the specimen yourself and use match_font with "
    "your own candidates. derived.type already carries the confident match (fontFamily, "
    "fontWeight, tracking, colorHex) — save_style_profile keeps it unless you override "
    "fontFamily.");
const QString kStillNote = QStringLiteral(
    "A still: it carries colour and type, and says nothing about pacing — don't invent a cut "
    "rate from it. Look at the contact sheet, then save_style_profile with a `feel` line in the "
    "user's own terms.");
const QString kMeasuredNote = QStringLiteral(
    "These are MEASURED, not guessed. The sheet shows one frame per detected shot, in order — the "
    "edit itself, not an even sample. Then save_style_profile — override anything the numbers got "
    "wrong, and write `feel` as one plain line a person would recognise. Do not restate the "
    "numbers as adjectives you can't support.");

// The transcript of a file, or nothing when it can't be had.
QCoro::Task<std::optional<Transcript>> transcriptOf(QUrl media) {
  Result<Transcript> made = co_await Transcription::transcribed(std::move(media));
  if (!made) co_return std::nullopt;
  co_return made.take();
}

QCoro::Task<StyleReference::Measured> measure(QString path, CancelFlag cancel,
                                              ReferenceSeams seams) {
  if (seams.analyzer) co_return co_await seams.analyzer(std::move(path), std::move(cancel));
  StyleReference::AnalysisServices services = std::move(seams.analysis);
  services.cancel = std::move(cancel);
  co_return co_await StyleReference::measured(std::move(path), transcriptOf, true,
                                              std::move(services));
}

// A whole count cut toward zero (a rate that is a hair under its written
// value still reads as written).
qint64 wholeNumber(double x) { return qint64(std::floor(x + 1e-9)); }

// A record as the agent is handed it: written as JSON and parsed back; {}
// when it cannot be written.
QJsonObject asDictionary(const StyleProfile& look) {
  const std::optional<QByteArray> text = StyleReference::writeJson(look);
  if (!text) return {};
  const QJsonDocument document = QJsonDocument::fromJson(*text);
  return document.isObject() ? document.object() : QJsonObject{};
}

QJsonObject fetchRecord(const LinkFetch::Fetched& fetched) {
  QJsonObject o{{QStringLiteral("sectioned"), fetched.sectioned}};
  if (fetched.fullDuration) o.insert(QStringLiteral("fullDurationSeconds"), *fetched.fullDuration);
  if (fetched.section) {
    o.insert(QStringLiteral("sectionSeconds"),
             QJsonArray{fetched.section->from, fetched.section->to});
    o.insert(QStringLiteral("note"), kSectionNote);
  }
  return o;
}

QJsonArray fontMatchSummary(const StyleReference::Typography& typography) {
  QJsonArray lines;
  if (!typography.systems) return lines;
  for (const StyleReference::TextSystem& s : *typography.systems) {
    if (!s.fontMatches || s.fontMatches->isEmpty()) continue;
    const FontMatch::Candidate& top = s.fontMatches->first();
    lines.append(s.role + QStringLiteral(": ") + top.family + u' ' + top.weightName +
                 QStringLiteral(" (tracking ") + ToolOutput::decimalText(top.tracking) +
                 QStringLiteral(", score ") + ToolOutput::decimalText(top.score) + u')');
  }
  return lines;
}

QCoro::Task<ToolResult> analyzeReference(ToolContext context, QJsonObject input) {
  // Taken before the first suspension (see ToolCallCancel::current).
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const QPointer<ProjectStore> store(context.store);
  const QString tool = QStringLiteral("analyze_reference");
  // The session the call began in: a project opened meanwhile gets a new one.
  const std::shared_ptr<ReferenceSession> session = ReferenceSession::of(context);
  const ReferenceSeams seams = ReferenceSeams::of(context);

  ReferenceResolution::Options options;
  options.tool = tool;
  options.fallBack = false;
  options.section = ReferenceResolution::sectionOf(input);
  options.cancel = cancel;
  options.understanding = ToolServices::of(context).reference;
  options.session = session;
  options.looks = ReferenceSeams::of(context).looks;
  options.fetcher = seams.fetcher;
  ReferenceResolution::Resolution resolution =
      co_await ReferenceResolution::resolve(store->state(), input, options);
  if (resolution.answer) co_return std::move(*resolution.answer);
  if (!resolution.file || resolution.file->path.isEmpty() ||
      !QFileInfo(resolution.file->path).isFile())
    co_return json(ToolOutput::error(kNothingNamed));
  const ReferenceResolution::Resolved file = *resolution.file;
  if (cancel.isCancelled() || !store) co_return json(EditTools::stoppedError());

  QCoro::Task<StyleReference::Measured> measuring = measure(file.path, cancel, seams);
  StyleReference::Measured outcome = co_await std::move(measuring);
  if (cancel.isCancelled() || !store || (!outcome && outcome.error().cancelled))
    co_return json(EditTools::stoppedError());
  if (!outcome)
    co_return json(ToolFailure::result(
        std::make_exception_ptr(std::runtime_error(outcome.error().message.toStdString())), tool));
  StyleReference::Measurements measured = outcome.take();

  AnswerInput in{measured, file.path, file.link, file.fetched, std::nullopt, std::nullopt};
  if (wantsUnderstanding(measured, input)) {
    QCoro::Task<bool> asking = ReferenceUnderstanding::isAvailable();
    if (!co_await std::move(asking)) {
      in.understoodNote = ReferenceUnderstanding::kUnavailableNote;
    } else {
      StyleReference::stage(kUnderstandStage);
      // A YouTube link fetched whole is watched by its link; anything else
      // goes up as the measured file.
      const bool byLink =
          file.link && LinkFetch::youTubeID(*file.link) && file.fetched && !file.fetched->sectioned;
      const ReferenceUnderstanding::Source source =
          byLink ? ReferenceUnderstanding::Source::youtube(*file.link)
                 : ReferenceUnderstanding::Source::file(QUrl::fromLocalFile(file.path));
      QCoro::Task<ReferenceUnderstanding::Outcome<ReferenceUnderstanding::Understood>> mapping =
          options.understanding.understand(source, measured.shots, measured.durationSeconds);
      const ReferenceUnderstanding::Outcome<ReferenceUnderstanding::Understood> understood =
          co_await std::move(mapping);
      if (cancel.isCancelled() || !store) co_return json(EditTools::stoppedError());
      if (understood) {
        measured.shotMap = understood->map;
        in.measured = measured;
        const std::optional<QByteArray> map = StyleReference::writeJson(understood->map);
        in.understood = QJsonObject{{QStringLiteral("shotMap"),
                                     map ? QJsonDocument::fromJson(*map).object() : QJsonObject{}},
                                    {QStringLiteral("cached"), understood->cached},
                                    {QStringLiteral("note"), kUnderstoodNote}};
      } else {
        in.understoodNote = QStringLiteral("Content understanding was skipped: ") +
                            understood.error().message +
                            QStringLiteral(" The measurements below still stand.");
      }
    }
  }

  session->lastAnalysis = ReferenceTools::LastAnalysis{measured, file.path};
  session->lastRemoteShotMap.reset();  // a local measurement makes it stale
  const ProjectState project = store->state();
  in.looks = &ReferenceTools::store(context);
  const QJsonObject result = answer(in, project, [&project] { return projectHasSpeech(project); });

  StyleReference::stage(kSheetStage);
  const QList<double> times = sheetTimes(measured.shots);
  if (times.size() < 2) co_return json(result);
  FrameCapture::Sheet sheet;
  try {
    QCoro::Task<FrameCapture::Sheet> drawing =
        FrameCapture::contactSheet(file.path, file.allowed, times);
    sheet = co_await std::move(drawing);
  } catch (...) {
    co_return json(result);
  }
  const std::optional<QByteArray> text = StyleReference::writeJson(result);
  co_return ToolResult::image(
      sheet.jpegBase64, QStringLiteral("image/jpeg"),
      sheetCaption(sheet.times) + u'\n' + (text ? QString::fromUtf8(*text) : QStringLiteral("{}")));
}

}  // namespace

qint64 wholePercent(double share) { return qint64(std::floor(share * 100 + 1e-9)); }

bool projectHasSpeech(const ProjectState& project) {
  for (const MediaAsset& asset : project.library) {
    if (!asset.hasAudio) continue;
    const std::optional<Transcript> cached = Transcription::cached(asset.url);
    if (cached && cached->words.size() >= kSpokenWords) return true;
  }
  return false;
}

bool wantsUnderstanding(const StyleReference::Measurements& m, const QJsonObject& input) {
  if (m.isStill) return false;
  const QJsonValue asked = input.value(QStringLiteral("understand"));
  if (asked.isBool()) return asked.toBool();
  if (m.speech && m.speech->speechCoverage >= kTalkingShare) return true;
  return m.typography.coverage >= kTextShare;
}

QStringList gapReport(const StyleReference::Measurements& m, const ProjectState& project,
                      const std::function<bool()>& hasSpeech) {
  QStringList gaps;
  if (const std::optional<double> dense = m.typography.denseTextRatio;
      dense && *dense > kScreenContentShare)
    gaps << QStringLiteral("Roughly ") + QString::number(wholePercent(*dense)) +
                QStringLiteral(
                    "% of the reference's text frames are screen content (app UI, code, "
                    "documents) — full-screen cutaway material, not overlay type. Matching that "
                    "needs screen recordings in the project; no text style substitutes for them.");
  if (m.pacing && m.pacing->shotCount >= kCoverageShots) {
    QSet<QUrl> sources;
    for (const VideoClip& c : project.clips) sources.insert(c.sourceURL);
    if (sources.size() <= 1)
      gaps << QStringLiteral("The reference cuts between multiple sources or angles (") +
                  QString::number(m.pacing->shotCount) +
                  QStringLiteral(" shots); this timeline is built from ") +
                  QString::number(std::max<qsizetype>(1, sources.size())) +
                  QStringLiteral(
                      " source. Pacing, grade, and music transfer; coverage cannot — it needs "
                      "b-roll, screen recordings, or a second angle from the user.");
  }
  if (m.speech && m.speech->speechCoverage > kVoiceShare && !hasSpeech())
    gaps << QStringLiteral("The reference is voice-driven: someone is talking ") +
                QString::number(wholePercent(m.speech->speechCoverage)) +
                QStringLiteral("% of the time (") +
                QString::number(wholeNumber(m.speech->wordsPerMinute)) +
                QStringLiteral(
                    " words a minute), and its hook and structure live in those words. This "
                    "project has no spoken footage. Offer generate_voiceover from a script in the "
                    "same shape, or ask the user to record one.");
  return gaps;
}

QJsonObject answer(const AnswerInput& in, const ProjectState& project,
                   const std::function<bool()>& hasSpeech) {
  const StyleReference::Measurements& m = in.measured;
  const StyleProfileStore& looks = in.looks ? *in.looks : StyleProfileStore::shared();
  const StyleProfile look = StyleProfile::derived(m, looks.uniqueName(m.sourceName));
  QJsonObject o{{QStringLiteral("ok"), true},
                {QStringLiteral("measuredLocally"), true},
                {QStringLiteral("measured"), Measure::asDictionary(m)},
                {QStringLiteral("derived"), asDictionary(look)}};
  if (in.link && !in.link->host().isEmpty())
    o.insert(QStringLiteral("fetchedFrom"), in.link->host());
  o.insert(QStringLiteral("referencePath"), in.path);
  if (in.fetched) o.insert(QStringLiteral("fetch"), fetchRecord(*in.fetched));
  if (in.understood) o.insert(QStringLiteral("understood"), *in.understood);
  if (in.understoodNote) o.insert(QStringLiteral("understoodNote"), *in.understoodNote);
  if (m.samplingNote) o.insert(QStringLiteral("samplingNote"), *m.samplingNote);
  const QStringList gaps = gapReport(m, project, hasSpeech);
  if (!gaps.isEmpty()) {
    o.insert(QStringLiteral("gapReport"), QJsonArray::fromStringList(gaps));
    o.insert(QStringLiteral("gapNote"), kGapNote);
  }
  if (m.typography.look)
    o.insert(QStringLiteral("typeLookNote"),
             m.typography.denseTextRatio.value_or(0) > kScreenTypeShare ? kScreenTypeNote
                                                                        : kSystemsTypeNote);
  if (const QJsonArray lines = fontMatchSummary(m.typography); !lines.isEmpty())
    o.insert(QStringLiteral("fontMatchSummary"), lines);
  o.insert(QStringLiteral("note"), m.isStill ? kStillNote : kMeasuredNote);
  return o;
}

QList<double> sheetTimes(const QList<StyleReference::Shot>& shots) {
  QList<double> times;
  for (const StyleReference::Shot& s : shots)
    times.append(s.startSeconds + std::min(0.3 * s.durationSeconds, 0.5));
  return times;
}

QString sheetCaption(const QList<double>& times) {
  QStringList written;
  for (const double t : times) written.append(QString::asprintf("%.2f", t));
  return QStringLiteral("One tile per detected shot, reading order, at seconds [") +
         written.join(QStringLiteral(", ")) + QStringLiteral("].");
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "analyze_reference",
          R"(Learns a look from a video or image the user pointed at: a link (YouTube, Instagram, TikTok, LinkedIn, Vimeo, X, Facebook, Threads, Reddit, Twitch, Dailymotion, or a direct video URL), a file path, or a library asset. Use it whenever someone SHOWS instead of describing, then keep the result with save_style_profile. One of url, path or mediaId names the reference.
It measures:
- cuts per minute and shot lengths, hard cuts against dissolves, and the dissolves' length;
- colour, read per look (a day section and a night section are read separately, never averaged), with split tone, skin position and where greens and blues sit;
- texture: grain by zone, halation and bloom, vignette, letterbox;
- camera motion, who is on screen and how big, and whether the piece is a talking head, a montage or mixed;
- on-screen type: how much, how big, whether it stays up or punctuates, and whether it is really interface;
- sound: tempo, beat lock, the music's character (bass, brightness, percussion, dynamics, energy arc), the instruments, whether there are vocals or a voice-over, and sound design at the cuts (swells and impact hits, with the median swell length).
ACT ON THE SOUND FACTS: the derived profile's music brief feeds generate_music, whose energy arc maps to sections, and a measured swell means a matching whoosh from generate_sfx at that length, placed about 0.2 s before cuts.
Returns the measurements, a derived profile you can edit before saving, and a contact sheet with one frame per detected shot, in order. It also HEARS the reference: measured.speech gives word count, words per minute, the share of runtime with talking, the hook's words and length (hookSeconds), and timed sentences, all from a real transcript. Cuts are placed to the exact frame (shots[].frameExact). When the reference talks or carries on-screen text, or understand is true, understood.shotMap describes every measured shot: content, camera, motion, on-screen text, spoken words verbatim and its role.
Videos up to 10 minutes are fetched whole; for longer ones the opening 3 minutes are fetched unless fromSeconds/toSeconds pick the part. If YouTube blocks the download, qor has the link watched remotely and returns a shot map with estimated timings (measuredLocally: false): say that the numbers are estimates.)",
          {string(
               "url",
               R"(Link to a video on any platform (YouTube, Instagram, TikTok, LinkedIn, Vimeo, X, Facebook and others) or a direct file URL. Sites that need an account use the user's own session: the first time, qor shows a sign-in card in the chat and the call waits for it. Fetched whole up to 10 minutes; longer videos fetch the opening 3 minutes unless fromSeconds/toSeconds say otherwise.)"),
           string("path", R"(Or a file path on this computer)"),
           string("mediaId", R"(Or a library asset id they already dropped in)"),
           boolean(
               "understand",
               R"(Describe every shot's content; results for a reference analysed before come from a cache. Default: only when the reference talks or has on-screen text; true for recreate/closely-match briefs, false for a pure vibe match.)"),
           number("fromSeconds",
                  R"(For a long video link: start of the part to study, in seconds)"),
           number("toSeconds", R"(For a long video link: end of the part to study, in seconds)")}),
      {.body = analyzeReference,
       .readOnly = true,
       .timeLimit = 600,
       .chipLabel = [](const Input& in) {
         if (const auto u = in.string("url")) {
           const QUrl url(*u, QUrl::StrictMode);
           if (url.isValid() && !url.host().isEmpty())
             return QStringLiteral("Studying the reference from ") + url.host();
         }
         if (const auto p = in.string("path"))
           return QStringLiteral("Studying ") + lastComponent(*p);
         return QStringLiteral("Studying the reference");
       }});
}

}  // namespace ReferenceAnalysisTool
