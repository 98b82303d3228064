// "index_footage": writes the indexer's record of chosen library files
// (FootageIndexer::indexMany, four at a time), forwarding its lines to the
// chat as "qor.agentProgress"; a Stop lets the files under way finish and
// starts no further one, and files finished before it keep their notes.
//
// "search_footage": the library searched by words. Per file, the notes, the
// indexer's record and the cached transcript become timed spans; the
// lexical search ranks them and the small model may rerank the best. It
// only reads caches (never transcribes or indexes), and says which files
// have no record. Reading the files and searching run on the footage pool;
// the body resumes on the main thread.

#include "Agent/Executor/Tools/Footage/FootageSearchTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Footage/FootageRerank.h"
#include "Agent/Executor/Tools/Footage/FootageWork.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/FootageIndex/FootageIndexer.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/NotificationHub.h"
#include "Platform/Text/Characters.h"

#include <qcoro/qcorofuture.h>
#include <QJsonArray>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace FootageSearchTools {
namespace {

using ToolOutput::fail;
using ToolOutput::json;

using FootageSearch::Segment;

bool hasRecord(const MediaAsset& m) {
  const std::optional<FootageNotes::Notes> notes = FootageNotes::read(m.url);
  return notes && notes->intelligence;
}

QJsonObject fileRow(const FootageIndexer::Outcome& o) {
  QJsonObject row{{"mediaId", o.mediaId}, {"name", o.name}};
  if (o.error) {
    row.insert(QStringLiteral("error"), *o.error);
    return row;
  }
  if (!o.intelligence) return row;
  const FootageNotes::Intelligence& i = *o.intelligence;
  row.insert(QStringLiteral("skipped"), o.skipped);
  row.insert(QStringLiteral("summary"), Characters::first(i.summary, 220));
  row.insert(QStringLiteral("moments"), i.moments.size());
  row.insert(QStringLiteral("priority"), i.editingPriority);
  row.insert(QStringLiteral("keywords"), QJsonArray::fromStringList(i.keywords.mid(0, 6)));
  row.insert(QStringLiteral("seconds"), o.seconds);
  return row;
}

QCoro::Task<ToolResult> indexFootage(ToolContext context, QJsonObject input) {
  const bool force = ToolInput::boolean(input, QStringLiteral("force")).value_or(false);
  const ProjectState state = context.store->state();
  QList<MediaAsset> selection;
  if (ToolInput::boolean(input, QStringLiteral("all")).value_or(false)) {
    const QList<MediaAsset> library = state.library;
    QFuture<QList<MediaAsset>> choosing = FootageWork::pool().run([library, force] {
      QList<MediaAsset> chosen;
      for (const MediaAsset& m : library)
        if (force || !hasRecord(m)) chosen << m;
      return chosen;
    });
    selection = co_await choosing;
  } else {
    QStringList ids;
    if (const auto id = ToolInput::text(input, QStringLiteral("mediaId"))) ids << *id;
    if (const auto list = ToolInput::textList(input, QStringLiteral("mediaIds"))) ids << *list;
    if (ids.isEmpty()) co_return fail(QStringLiteral("Pass mediaId, mediaIds, or all: true"));
    // An id named twice indexes its file once.
    QSet<QString> seen;
    for (const QString& id : ids) {
      const auto found =
          std::find_if(state.library.cbegin(), state.library.cend(),
                       [&](const MediaAsset& m) { return ToolInput::matchesIdText(id, m.id); });
      if (found == state.library.cend())
        co_return fail(QStringLiteral("No library asset with id ") + id);
      if (seen.contains(id)) continue;
      seen.insert(id);
      selection << *found;
    }
  }
  if (selection.isEmpty())
    co_return json({{"ok", true},
                    {"indexed", 0},
                    {"note", QStringLiteral("Everything in the library already has a sidecar. Pass "
                                            "force: true to redo.")}});

  const auto progress = [](const QString& line) {
    NotificationHub::shared().post(QStringLiteral("qor.agentProgress"), line);
  };
  QCoro::Task<QList<FootageIndexer::Outcome>> indexing =
      FootageIndexer::indexMany(state, selection, force, progress, ToolCallCancel::currentFlag());
  const QList<FootageIndexer::Outcome> outcomes = co_await std::move(indexing);

  int indexed = 0;
  int already = 0;
  int failed = 0;
  QJsonArray files;
  for (const FootageIndexer::Outcome& o : outcomes) {
    if (o.error)
      ++failed;
    else if (o.skipped)
      ++already;
    else
      ++indexed;
    files.append(fileRow(o));
  }
  co_return json({{"ok", failed == 0 && !outcomes.isEmpty()},
                  {"indexed", indexed},
                  {"alreadyIndexed", already},
                  {"failed", failed},
                  {"files", files},
                  {"note", QStringLiteral("Sidecars are on disk and outlive this run. "
                                          "get_footage_notes {mediaId} has the full block; "
                                          "search_footage finds moments across them.")}});
}

double momentWeight(const QString& importance) {
  const QString level = importance.toLower();
  if (level == u"critical") return 1.15;
  if (level == u"high") return 1.08;
  if (level == u"low") return 0.92;
  return 1.0;
}

// What the search reads of the library, made on the footage pool.
struct Gathered {
  QList<FootageSearch::Document> documents;
  QStringList unindexed;  // names of files without the indexer's record
};

Gathered gather(const QList<MediaAsset>& library) {
  Gathered out;
  for (const MediaAsset& m : library) {
    const std::optional<FootageNotes::Notes> notes = FootageNotes::read(m.url);
    if (!notes || !notes->intelligence) out.unindexed << m.name;
    const std::optional<Transcript> transcript = Transcription::cached(m.url);
    FootageSearch::Document d{uuidText(m.id), m.name,
                              FootageSearchTools::segments(m, notes, transcript)};
    if (!d.segments.isEmpty()) out.documents << std::move(d);
  }
  return out;
}

// What the main thread gets back: the spans themselves stay on the worker
// and are freed there (a large library's spans take tens of milliseconds
// to free).
struct Searched {
  bool anything = false;  // some file gave a span
  QStringList unindexed;
  QList<FootageSearch::Hit> hits;
};

QCoro::Task<ToolResult> searchFootage(ToolContext context, QJsonObject input) {
  const QString query =
      ToolInput::text(input, QStringLiteral("query")).value_or(QString()).trimmed();
  if (query.isEmpty()) co_return fail(QStringLiteral("query required"));
  const qint64 limit = ToolInput::clampedInteger(input, QStringLiteral("limit"), 6, 1, 10);
  const bool rerank = ToolInput::boolean(input, QStringLiteral("rerank")).value_or(true);

  const QList<MediaAsset> library = context.store->state().library;
  QFuture<Searched> searching = FootageWork::pool().run([library, query] {
    const Gathered gathered = gather(library);
    return Searched{!gathered.documents.isEmpty(), gathered.unindexed,
                    FootageSearch::search(query, gathered.documents, 20, 4)};
  });
  const Searched searched = co_await searching;
  if (!searched.anything)
    co_return json({{"query", query},
                    {"hits", QJsonArray{}},
                    {"note", QStringLiteral("Nothing to search yet: no sidecars, notes, or "
                                            "transcripts. Run index_footage {all:true} first.")}});

  QList<FootageSearch::Hit> hits = searched.hits;
  bool reranked = false;
  if (rerank && !hits.isEmpty()) {
    QCoro::Task<FootageRerank::Outcome> ranking = FootageRerank::rerank(query, hits);
    const FootageRerank::Outcome outcome = co_await std::move(ranking);
    hits = outcome.hits;
    reranked = outcome.reranked;
  }
  QJsonArray rows;
  for (const FootageSearch::Hit& h : hits.mid(0, limit))
    rows.append(QJsonObject{{"mediaId", h.mediaId},
                            {"name", h.name},
                            {"start", h.start},
                            {"end", h.end},
                            {"evidence", h.evidence},
                            {"kind", h.kind},
                            {"score", h.score}});
  QJsonObject out{
      {"query", query},
      {"method", reranked ? QStringLiteral("lexical + haiku rerank")
                          : QStringLiteral("lexical only (no embeddings service)")},
      {"timeBasis", QStringLiteral("source seconds \u2014 feed straight into assemble_cut spans")},
      {"hits", rows}};
  if (searched.hits.isEmpty())
    out.insert(QStringLiteral("note"),
               QStringLiteral("No lexical overlap with any sidecar, note, or transcript. Try other "
                              "words, or index_footage the files first."));
  const QStringList& unindexed = searched.unindexed;
  if (!unindexed.isEmpty()) {
    out.insert(QStringLiteral("unindexed"), QJsonArray::fromStringList(unindexed.mid(0, 10)));
    out.insert(QStringLiteral("unindexedNote"),
               QString::number(unindexed.size()) +
                   QStringLiteral(" file(s) have no sidecar and only match on transcript text "
                                  "\u2014 index_footage {all:true} widens the net."));
  }
  co_return json(out);
}

}  // namespace
}  // namespace FootageSearchTools

namespace FootageSearchTools {

QList<Segment> segments(const MediaAsset& asset, const std::optional<FootageNotes::Notes>& notes,
                        const std::optional<Transcript>& transcript) {
  QList<Segment> out;
  const double whole = asset.duration;
  if (notes) {
    if (!notes->summary.isEmpty()) out << Segment{notes->summary, 0, whole, "summary", 1};
    for (const FootageNotes::Shot& s : notes->shots) {
      QString text = s.note;
      if (s.tags) text += QLatin1Char(' ') + s.tags->join(QLatin1Char(' '));
      out << Segment{text, s.startSec, s.endSec, "shot", 1};
    }
    for (const FootageNotes::Quote& q : notes->quotes)
      out << Segment{q.text, q.startSec, q.endSec, "quote", 1};
    if (const std::optional<FootageNotes::Intelligence>& i = notes->intelligence) {
      if (!i->keywords.isEmpty())
        out << Segment{i->keywords.join(QLatin1Char(' ')), 0, whole, "keywords", 1};
      if (!i->summary.isEmpty() && i->summary != notes->summary)
        out << Segment{i->summary, 0, whole, "summary", 1};
      for (const FootageNotes::Moment& m : i->moments)
        out << Segment{m.type + QStringLiteral(": ") + m.caption, m.start, m.end, "moment",
                       momentWeight(m.importance)};
      for (const FootageNotes::Standout& s : i->standouts) {
        if (s.note.isEmpty()) continue;
        const double end = whole > 0 ? std::min(s.time + 1.5, whole) : s.time + 1.5;
        out << Segment{s.note, std::max(0.0, s.time - 0.5), end, "standout", 1.05};
      }
      QStringList content;
      for (const QString& t : {i->primarySubject, i->visualStyle})
        if (!t.isEmpty()) content << t;
      for (const QStringList* list : {&i->keyObjects, &i->actions, &i->people, &i->spokenTopics})
        for (const QString& t : *list)
          if (!t.isEmpty()) content << t;
      if (!content.isEmpty())
        out << Segment{content.join(QLatin1Char(' ')), 0, whole, "content", 1};
      for (const FootageNotes::AudioEvent& e : i->audioEvents) {
        QString label = e.label;
        label.remove(QStringLiteral("scribe:")).replace(QLatin1Char('_'), QLatin1Char(' '));
        out << Segment{QStringLiteral("sound: ") + label, e.start, e.end, "sound", 1};
      }
    }
  }
  if (transcript) {
    QList<FootageSearch::TimedWord> words;
    words.reserve(transcript->words.size());
    for (const TranscriptWord& w : transcript->words)
      words << FootageSearch::TimedWord{w.text, w.start, w.end};
    out.append(FootageSearch::transcriptSegments(words));
  }
  return out;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "index_footage",
          R"(Produces media intelligence for library files as structured sidecars: summary, keywords, timed moments with importance and type (hook, reveal, demonstration and others), standout timestamps, content (primary subject, key objects, actions, people, spoken topics), narrative function, visual style, technical quality (video, audio, stability, focus), energy, emotion, pacing, shot types, camera movement, lighting, colours, fit as opening, closing or transition, editingPriority 1-5, and quotable lines. It samples frames into one contact sheet, pulls the transcript, measures speech, noise and picture, listens with the on-device sound classifier, and asks a small model for the sidecar: one call of the small model per file, four files at a time. Results persist into the footage notes; get_footage_notes shows them and get_media_library flags indexed assets. Big imports index themselves in the background: use this for anything still unindexed (mediaId, mediaIds or all), or with force to redo (default false).)",
          {string("mediaId", R"(One library asset id)"),
           array("mediaIds", nullptr, R"(Several asset ids)"),
           boolean("all", R"(Every un-indexed library file)"),
           boolean("force", R"(Re-index even when a sidecar exists (default false))")}),
      {.body = indexFootage, .planExempt = true, .timeLimit = 600});
  table.add(
      tool(
          "search_footage",
          R"(Finds moments across the whole library by what is SAID or SEEN. A lexical search (token overlap weighted by inverse document frequency, no embeddings) over the index_footage sidecars (moments weighted by importance, standout timestamps, content: objects, actions, people, topics), cached transcripts, scout notes and quotes, followed by a rerank of the top candidates by a small model. Returns [{mediaId, name, start, end, evidence, score, kind}] with source-second ranges ready for assemble_cut. Files not yet indexed match only on their transcripts. limit 1-10, default 6. rerank defaults to true; false gives an instant lexical-only answer.)",
          {string(
               "query",
               R"(What you are looking for, in plain words: 'the moment the boat floats', 'someone laughing', 'colour bars')"),
           number("limit", R"(Max hits, 1-10 (default 6))"),
           boolean("rerank",
                   R"(Use the model rerank (default true; false = lexical only, instant))")},
          {"query"}),
      {.body = searchFootage, .readOnly = true});
}

}  // namespace FootageSearchTools
