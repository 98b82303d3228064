// "get_transcript": the agent reads what is said in a clip, an audio item or
// a library file, one page of timed words at a time. A timeline item's
// times are timeline seconds, already corrected for its trim and speed, so
// they go straight to the cutting tools; a library file's are source
// seconds. Words straddling a trim keep their whole span.
//
// Before it waits for its own transcript the tool starts the transcription
// of up to three other timeline files that have none cached yet
// (MediaImport::warmTranscripts, three at once), so the next calls and the
// other speech tools find theirs ready. Telling cached from uncached files
// decodes each file's cached transcript, so it runs on the footage pool.

#include "Agent/Executor/Tools/Footage/TranscriptTools.h"
#include "Engine/Model/VideoClip.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Footage/FootageWork.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Speech/Transcript.h"
#include "Engine/Speech/Transcription.h"

#include <qcoro/qcorofuture.h>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>
#include <variant>

namespace TranscriptTools {
namespace {

using ToolOutput::fail;
using ToolOutput::json;

using TranscriptTools::Span;

const QString kNeedTarget = QStringLiteral("clipId or mediaId required");

struct Target {
  QUrl file;
  Span span;
};

Target ofVideo(const VideoClip& c) { return {c.sourceURL, Span::ofClip(c)}; }

Target ofAudio(const AudioClip& a) { return {a.sourceURL, Span::ofClip(a)}; }

Target ofAsset(const MediaAsset& m) { return {m.url, Span::ofFile(m)}; }

// The target, or the error text that answers the call.
std::variant<Target, QString> resolve(const QJsonObject& input, const ProjectState& s) {
  if (input.isEmpty()) return kNeedTarget;
  if (const auto clipId = ToolInput::text(input, QStringLiteral("clipId"))) {
    for (const VideoClip& c : s.clips)
      if (ToolInput::matchesIdText(*clipId, c.id)) return ofVideo(c);
    for (const AudioClip& a : s.audio)
      if (ToolInput::matchesIdText(*clipId, a.id)) return ofAudio(a);
    return QStringLiteral("No clip or audio item with that id");
  }
  const auto mediaId = ToolInput::text(input, QStringLiteral("mediaId"));
  if (!mediaId) return kNeedTarget;
  for (const MediaAsset& m : s.library)
    if (ToolInput::matchesIdText(*mediaId, m.id)) return ofAsset(m);
  return QStringLiteral("No library asset with id ") + *mediaId;
}

// The timeline's other files, video clips' first, each once.
QList<QUrl> otherTimelineFiles(const ProjectState& s, const QUrl& target) {
  QList<QUrl> files;
  QSet<QUrl> seen{target};
  const auto add = [&](const QUrl& url) {
    if (url.isEmpty() || seen.contains(url)) return;
    seen.insert(url);
    files << url;
  };
  for (const VideoClip& c : s.clips) add(c.sourceURL);
  for (const AudioClip& a : s.audio) add(a.sourceURL);
  return files;
}

// Detached: picks at most three files without a readable cached transcript
// and hands them to the import's warm-up. Never awaited, never cancelled.
QCoro::Task<> warmOthers(QList<QUrl> candidates) {
  if (candidates.isEmpty()) co_return;
  // The neighbours of this call, not of whoever is installed when the pick
  // comes back.
  const MediaImport::Services services = MediaImport::defaultServices();
  QFuture<QList<QUrl>> picking = FootageWork::pool().run([candidates] {
    QList<QUrl> uncached;
    for (const QUrl& url : candidates) {
      if (Transcription::cached(url)) continue;
      uncached << url;
      if (uncached.size() == 3) break;
    }
    return uncached;
  });
  QList<QUrl> uncached = co_await picking;
  if (!uncached.isEmpty()) MediaImport::warmTranscripts(uncached, services);
}

QJsonArray triple(const QString& text, double start, double end) {
  return QJsonArray{text, ToolOutput::r3(start), ToolOutput::r3(end)};
}

QCoro::Task<ToolResult> getTranscript(ToolContext context, QJsonObject input) {
  const ProjectState& state = context.store->state();
  const auto resolved = resolve(input, state);
  if (const QString* error = std::get_if<QString>(&resolved)) co_return fail(*error);
  const Target target = std::get<Target>(resolved);
  // The sound goes to the speech service (and its words to the model).
  if (const auto refused = FileTools::uploadRefusal(target.file, state))
    co_return json(FileTools::refusalResult(*refused));
  QList<QUrl> others = otherTimelineFiles(state, target.file);
  others.removeIf([&state](const QUrl& url) { return FileTools::uploadRefusal(url, state); });
  warmOthers(others);

  QCoro::Task<Result<Transcript>> fetching = Transcription::transcribed(target.file);
  const Result<Transcript> transcript = co_await std::move(fetching);
  if (!transcript)
    co_return json(ToolFailure::result(transcript.error(), QStringLiteral("transcribe")));
  co_return json(TranscriptTools::page(*transcript, target.span, input));
}

}  // namespace
}  // namespace TranscriptTools

namespace TranscriptTools {

Span Span::ofClip(const VideoClip& c) {
  return {c.name,          true,        c.sourceStart, c.sourceStart + c.sourceDuration,
          c.timelineStart, c.playRate()};
}

Span Span::ofClip(const AudioClip& a) {
  return {a.name, true, a.sourceStart, a.sourceStart + a.sourceDuration, a.timelineStart, 1};
}

Span Span::ofFile(const MediaAsset& m) {
  return {m.name, false, 0, std::numeric_limits<double>::infinity(), 0, 1};
}

double Span::reported(double t) const {
  if (!onTimeline) return t;
  return (t - sourceStart) / rate + timelineStart;
}

QJsonArray sentences(const QJsonArray& words) {
  QJsonArray out;
  QString running;
  double start = 0;
  double lastEnd = 0;
  for (const QJsonValue& value : words) {
    const QJsonArray w = value.toArray();
    const QString text = w.at(0).toString();
    if (running.isEmpty()) start = w.at(1).toDouble();
    if (!running.isEmpty()) running += QLatin1Char(' ');
    running += text;
    lastEnd = w.at(2).toDouble();
    const QString trimmed = text.trimmed();
    const QChar last = trimmed.isEmpty() ? QChar() : trimmed.back();
    if (last == u'.' || last == u'!' || last == u'?' || last == u'\u2026') {
      out.append(QJsonArray{running, start, lastEnd});
      running.clear();
    }
  }
  if (!running.isEmpty()) out.append(QJsonArray{running, start, lastEnd});
  return out;
}

QJsonObject page(const Transcript& transcript, const Span& span, const QJsonObject& input) {
  if (transcript.words.isEmpty() && transcript.text.isEmpty())
    return ToolOutput::error(QStringLiteral("No speech detected in ") + span.name);

  QList<TranscriptWord> inRange;
  for (const TranscriptWord& w : transcript.words)
    if (w.end > span.sourceStart && w.start < span.sourceEnd) inRange << w;
  const qsizetype total = inRange.size();

  QList<TranscriptWord> kept;
  const auto from = ToolInput::number(input, QStringLiteral("fromSeconds"));
  const auto to = ToolInput::number(input, QStringLiteral("toSeconds"));
  for (const TranscriptWord& w : inRange) {
    if (from && !(span.reported(w.end) >= *from)) continue;
    if (to && !(span.reported(w.start) <= *to)) continue;
    kept << w;
  }

  QJsonObject out;
  if (kept.size() > kPageWords) {
    const double next = ToolOutput::r3(span.reported(kept.at(kPageWords).start));
    out.insert(QStringLiteral("note"),
               QStringLiteral("Transcript continues past this page (") + QString::number(total) +
                   QStringLiteral(" words total). Call get_transcript again with fromSeconds: ") +
                   ToolOutput::decimalText(next) + QStringLiteral(" for the next page."));
    kept.resize(kPageWords);
  }

  QStringList texts;
  QJsonArray words;
  for (const TranscriptWord& w : kept) {
    texts << w.text;
    words.append(triple(w.text, span.reported(w.start), span.reported(w.end)));
  }
  const QString joined = texts.join(QLatin1Char(' '));
  out.insert(QStringLiteral("clipName"), span.name);
  out.insert(QStringLiteral("timeBasis"),
             span.onTimeline ? QStringLiteral("timeline seconds, adjusted for trim and speed")
                             : QStringLiteral("source seconds"));
  out.insert(QStringLiteral("wordFormat"), QStringLiteral("[text, startSeconds, endSeconds]"));
  out.insert(QStringLiteral("text"), joined.isEmpty() ? transcript.text : joined);
  out.insert(QStringLiteral("words"), words);
  out.insert(QStringLiteral("sentences"), sentences(words));
  out.insert(
      QStringLiteral("sentenceFormat"),
      QStringLiteral("[sentenceText, startSeconds, endSeconds] \u2014 cut at THESE boundaries"));
  if (transcript.language) out.insert(QStringLiteral("language"), *transcript.language);

  const QList<TranscriptTurns::Turn> turns = TranscriptTurns::extract(kept);
  if (!turns.isEmpty()) {
    const QList<TranscriptTurns::SpeakerTotal> totals = TranscriptTurns::summary(turns);
    QJsonArray speakers;
    for (const TranscriptTurns::SpeakerTotal& t : totals)
      speakers.append(QJsonObject{{"speaker", t.speaker},
                                  {"seconds", ToolOutput::r3(t.seconds)},
                                  {"words", t.words},
                                  {"turns", t.turns}});
    QJsonArray turnList;
    for (const TranscriptTurns::Turn& t : turns)
      turnList.append(QJsonObject{{"speaker", t.speaker},
                                  {"start", ToolOutput::r3(span.reported(t.start))},
                                  {"end", ToolOutput::r3(span.reported(t.end))}});
    out.insert(QStringLiteral("speakers"), speakers);
    out.insert(QStringLiteral("turns"), turnList);
    out.insert(QStringLiteral("turnFormat"),
               totals.size() < 2
                   ? QStringLiteral("single speaker throughout")
                   : QString::number(totals.size()) +
                         QStringLiteral(" speakers. turns: contiguous runs of one speaker, same "
                                        "time basis as words."));
  }

  QJsonArray events;
  if (transcript.events)
    for (const TranscriptEvent& e : *transcript.events) {
      if (!(e.end > span.sourceStart && e.start < span.sourceEnd)) continue;
      events.append(QJsonObject{{"type", e.type},
                                {"start", ToolOutput::r3(span.reported(e.start))},
                                {"end", ToolOutput::r3(span.reported(e.end))}});
      if (events.size() == kMaxEvents) break;
    }
  if (!events.isEmpty()) out.insert(QStringLiteral("events"), events);
  return out;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "get_transcript",
          R"(Transcribes the speech in a video clip, audio item or library asset with word-level timestamps. Returns the full text, words as compact [text, startSeconds, endSeconds] triples, sentences with exact spans, speakers (airtime per voice), turns [{speaker, start, end}] and events [{type, start, end}] for non-speech the transcriber heard (laughter, applause, music). For timeline clips the times are TIMELINE seconds, already adjusted for trim and speed, ready for split_clip and move_clip; for library assets they are source seconds. fromSeconds/toSeconds restrict the words returned. Long files are paged (about 2500 words a call; the result's note says how to continue). The first run on a file takes a few seconds; later runs read the cache.)",
          {string("clipId", R"(Id of a video clip or audio item on the timeline)"),
           string("mediaId", R"(Or: id of a library asset (times will be source seconds))"),
           number("fromSeconds", R"(Optional: only return words after this timeline time)"),
           number("toSeconds", R"(Optional: only return words before this timeline time)")}),
      {.body = getTranscript,
       .readOnly = true,
       .timeLimit = 600,
       .parallelSafe = true,
       .chipLabel = fixed("Listening to the speech")});
}

}  // namespace TranscriptTools
