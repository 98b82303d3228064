#include "Agent/Executor/Tools/Footage/MomentTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Footage/PaperEdit.h"
#include "Agent/Executor/Tools/Footage/SourceTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Footage/FootageNotes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Sound/Decimals.h"
#include "Platform/Text/Characters.h"
#include "Platform/Workers.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace MomentTools {

namespace {

using ToolOutput::json;

const QString kTimeBasis = QStringLiteral(
    "source seconds — place with add_media_to_timeline {mediaId, sourceStartSec, "
    "sourceDurationSec} (import_media the path first if mediaId is null), or hand beats to "
    "assemble_from_story");

QString pathOf(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : url.path(); }

QCoro::Task<ToolResult> findMoments(ToolContext context, QJsonObject input) {
  // The call's Stop, taken before the first suspension.
  const std::shared_ptr<CancelSignal> cancel = ToolCallCancel::current();
  const QString query =
      ToolInput::text(input, QStringLiteral("query")).value_or(QString()).trimmed();
  if (query.isEmpty()) co_return json(ToolOutput::error(QStringLiteral("query required")));
  const std::optional<QString> said = ToolInput::text(input, QStringLiteral("said"));
  const int limit = int(
      ToolInput::clampedInteger(input, QStringLiteral("limit"), kDefaultLimit, 1, kMostMoments));
  const bool transcribe = ToolInput::boolean(input, QStringLiteral("transcribe")).value_or(false);
  const std::optional<QString> source = ToolInput::text(input, QStringLiteral("source"));
  QPointer<ProjectStore> store(context.store);
  const MomentSearch::Services& with = ToolServices::of(context).momentSearch;

  auto searching =
      MomentSearch::moments(with, context.store, query, said, limit, transcribe, source, cancel);
  const MomentSearch::Found found = co_await std::move(searching);
  if (!store) co_return json(ToolOutput::error(QStringLiteral("The project was closed")));
  if (found.stopped)
    co_return json(ToolOutput::error(QStringLiteral("Stopped while transcribing")));

  // How much of the attached sources the indexer has looked at (off the
  // main thread: a source never listed is scanned for its count).
  SourceIndexer::Coverage covered;
  if (const auto coverage = with.coverage) {
    QFuture<SourceIndexer::Coverage> counting = Workers::momentSearch().run(
        [coverage, sources = store->state().sources] { return coverage(sources); });
    covered = co_await counting;
    if (!store) co_return json(ToolOutput::error(QStringLiteral("The project was closed")));
  }

  // The document may have changed while the search and the count ran.
  const ProjectState& project = store->state();
  QJsonArray rows;
  for (const MomentSearch::Moment& m : found.moments) rows.append(row(m, project));
  QJsonArray sources;
  for (const MediaSource& s : project.sources) sources.append(SourceTools::describe(s));
  qsizetype videos = 0;
  for (const MediaAsset& a : project.library)
    if (a.hasVideo && !a.isImage) ++videos;

  QJsonObject out{{"query", query},
                  {"timeBasis", kTimeBasis},
                  {"moments", rows},
                  {"coverage", QJsonObject{{"sources", sources},
                                           {"lookedAt", qint64(covered.done)},
                                           {"total", qint64(covered.total)},
                                           {"library", qint64(videos)}}}};
  if (!found.notes.isEmpty())
    out.insert(QStringLiteral("note"), found.notes.join(QLatin1Char(' ')));
  co_return json(std::move(out));
}

}  // namespace

QJsonObject row(const MomentSearch::Moment& moment, const ProjectState& project) {
  QJsonValue mediaId = QJsonValue::Null;
  for (const MediaAsset& a : project.library)
    if (a.url == moment.url) {
      mediaId = uuidText(a.id);
      break;
    }
  QJsonObject r{{"path", pathOf(moment.url)},
                {"name", QFileInfo(pathOf(moment.url)).fileName()},
                {"source", moment.source},
                {"mediaId", mediaId},
                {"startSec", Decimals::round(moment.start, 2)},
                {"endSec", Decimals::round(moment.end, 2)},
                {"peakSec", Decimals::round(moment.peak, 2)},
                {"score", Decimals::round(moment.score, 3)},
                {"why", QJsonArray::fromStringList(moment.why)}};
  if (moment.said) r.insert(QStringLiteral("said"), *moment.said);
  if (const std::optional<FootageNotes::Notes> notes = FootageNotes::read(moment.url))
    if (notes->intelligence && !notes->intelligence->summary.isEmpty())
      r.insert(QStringLiteral("notes"),
               Characters::first(notes->intelligence->summary, kNotesCharacters));
  return r;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "find_moments",
          R"(Finds the moments a story needs across EVERYTHING attached (the library and every source: card, SSD, Drive, the outside asset service) in one call. query describes in plain words what the shot looks like; said adds words that were spoken. Returns SPANS, not files: path, mediaId (null until imported), startSec/endSec/peakSec in source seconds, a score, and why (looks like, says, or the asset service). Reads the light visual index over the whole drive plus any existing transcripts. transcribe true transcribes only the top candidates (at most 8) so speech can re-rank them, never the whole drive. coverage tells how far the background pass has come; right after a card is attached, results improve as it completes. limit default 10, at most 30.)",
          {string("query", R"(What the moment looks like, in plain words)"),
           string("said", R"(Words spoken in the moment, if the user knows them)"),
           number("limit", R"(Moments to return (default 10, max 30))"),
           string("source", R"(Only this source, by name)"),
           boolean(
               "transcribe",
               R"(Transcribe the top untranscribed candidates so speech can re-rank (default false))")},
          {"query"}),
      {.body = findMoments, .readOnly = true, .timeLimit = 600, .chipLabel = lookingFor()});
  table.add(
      tool(
          "assemble_from_story",
          R"(Builds a paper edit from a story in one call. For each beat it runs find_moments, picks the best span no other beat took, imports the file if it exists only on a source, and places it: V1 by default, V2 for b-roll. A beat is {intent, seconds?, said?, track? (0 or 1), source?}; intent is required and seconds defaults to 4. A track-1 beat is b-roll laid over the V1 beat BEFORE it, not after it. Returns what landed per beat, with why and two alternates each: offer those as swaps. Use it when the user says 'make something about X, Y, Z' over a card or a big library, then trim, caption and score. Placement starts at the end of V1 unless atSeconds says otherwise.)",
          {array("beats", "object",
                 R"(Ordered beats: intent (required), seconds (default 4), said, track, source)"),
           number("atSeconds", R"(Timeline start for the first beat (default: end of V1))"),
           boolean(
               "transcribe",
               R"(Let each beat transcribe its top candidates for speech matching (default false))")},
          {"beats"}),
      {.body = PaperEdit::assembleFromStory,
       .timeLimit = 600,
       .chipLabel = fixed("Building the story from the footage")});
}

}  // namespace MomentTools
