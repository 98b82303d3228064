// "write_footage_notes" and "get_footage_notes": what the agent learned
// about a library file, kept beyond the conversation in the file's footage
// notes (Engine/Footage/FootageNotes, keyed by the file itself, so any
// later run or project using the file starts from them).
//
// A write merges into the stored record under the file's lock: the summary
// is replaced, shots and quotes are replaced when given, and the indexer's
// intelligence block is kept. It goes through the call's Edit, so a stopped
// call writes nothing; a failed write is an error, not a success.
//
// The overview reads one notes file per library asset, on the footage
// pool; a single file's notes are read inline.

#include "Agent/Executor/Tools/Footage/FootageNotesTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Footage/FootageWork.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Footage/FootageNotes.h"
#include "Engine/FootageIndex/FootageIndexer.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Text/Characters.h"

#include <qcoro/qcorofuture.h>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using ToolOutput::fail;
using ToolOutput::json;

using FootageNotes::Notes;

const MediaAsset* assetById(const ProjectState& s, const std::optional<QString>& id) {
  if (!id) return nullptr;
  for (const MediaAsset& m : s.library)
    if (ToolInput::matchesIdText(*id, m.id)) return &m;
  return nullptr;
}

// The entries of a list of objects, at most `cap`; nullopt when `value` is
// no list or holds anything but objects.
std::optional<QList<QJsonObject>> objects(const QJsonValue& value, qsizetype cap) {
  if (!value.isArray()) return std::nullopt;
  QList<QJsonObject> out;
  for (const QJsonValue& v : value.toArray()) {
    if (!v.isObject()) return std::nullopt;
    if (out.size() < cap) out << v.toObject();
  }
  return out;
}

QList<FootageNotes::Shot> shotsOf(const QList<QJsonObject>& entries) {
  QList<FootageNotes::Shot> shots;
  for (const QJsonObject& e : entries) {
    const auto start = ToolInput::number(e, QStringLiteral("startSec"));
    const auto end = ToolInput::number(e, QStringLiteral("endSec"));
    const auto note = ToolInput::text(e, QStringLiteral("note"));
    if (!start || !end || !note) continue;
    FootageNotes::Shot shot{
        *start, *end, Characters::first(*note, FootageNotesTools::kNoteCharacters), {}};
    if (const auto tags = ToolInput::textList(e, QStringLiteral("tags")))
      shot.tags = tags->mid(0, FootageNotesTools::kMaxTags);
    shots << shot;
  }
  return shots;
}

QList<FootageNotes::Quote> quotesOf(const QList<QJsonObject>& entries) {
  QList<FootageNotes::Quote> quotes;
  for (const QJsonObject& e : entries) {
    const auto start = ToolInput::number(e, QStringLiteral("startSec"));
    const auto end = ToolInput::number(e, QStringLiteral("endSec"));
    const auto text = ToolInput::text(e, QStringLiteral("text"));
    if (!start || !end || !text) continue;
    quotes << FootageNotes::Quote{*start, *end,
                                  Characters::first(*text, FootageNotesTools::kQuoteCharacters)};
  }
  return quotes;
}

QCoro::Task<ToolResult> writeNotes(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const auto id = ToolInput::text(input, QStringLiteral("mediaId"));
  const MediaAsset* asset = assetById(context.store->state(), id);
  if (!asset) co_return fail(QStringLiteral("No library asset with that id"));
  const auto summary = ToolInput::text(input, QStringLiteral("summary"));
  if (!summary || summary->isEmpty()) co_return fail(QStringLiteral("summary required"));

  const auto shotEntries =
      objects(input.value(QStringLiteral("shots")), FootageNotesTools::kMaxEntries);
  const auto quoteEntries =
      objects(input.value(QStringLiteral("quotes")), FootageNotesTools::kMaxEntries);
  const std::optional<QList<FootageNotes::Shot>> shots =
      shotEntries ? std::optional(shotsOf(*shotEntries)) : std::nullopt;
  const std::optional<QList<FootageNotes::Quote>> quotes =
      quoteEntries ? std::optional(quotesOf(*quoteEntries)) : std::nullopt;

  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  const QUrl media = asset->url;
  Notes written;
  const FootageNotes::Saved saved = FootageNotes::update(media, [&](std::optional<Notes> stored) {
    Notes notes = stored.value_or(Notes{});
    notes.path = media.toLocalFile();
    notes.summary = Characters::first(*summary, FootageNotesTools::kSummaryCharacters);
    if (shots) notes.shots = *shots;
    if (quotes) notes.quotes = *quotes;
    notes.updatedAt = FootageNotes::nowWhole();
    written = notes;
    return notes;
  });
  if (!saved) co_return json({{"error", saved.error}, {"cause", "write_failed"}});
  co_return json({{"ok", true},
                  {"mediaId", *id},
                  {"shots", written.shots.size()},
                  {"quotes", written.quotes.size()},
                  {"note", FootageNotesTools::kSavedNote}});
}

QJsonObject shotJson(const FootageNotes::Shot& s) {
  QJsonObject o{{"startSec", s.startSec}, {"endSec", s.endSec}, {"note", s.note}};
  if (s.tags && !s.tags->isEmpty())
    o.insert(QStringLiteral("tags"), QJsonArray::fromStringList(*s.tags));
  return o;
}

// One row per asset with readable notes, in library order.
QJsonArray overviewRows(const QList<MediaAsset>& library) {
  QJsonArray rows;
  for (const MediaAsset& m : library) {
    const std::optional<Notes> notes = FootageNotes::read(m.url);
    if (!notes) continue;
    QJsonObject row{{"mediaId", uuidText(m.id)},
                    {"name", m.name},
                    {"summary", notes->summary},
                    {"shots", notes->shots.size()},
                    {"quotes", notes->quotes.size()}};
    if (notes->intelligence)
      row.insert(QStringLiteral("intelligence"),
                 FootageIndexer::summaryRow(*notes->intelligence, false));
    rows.append(row);
  }
  return rows;
}

QCoro::Task<ToolResult> getNotes(ToolContext context, QJsonObject input) {
  if (ToolInput::boolean(input, QStringLiteral("all")).value_or(false)) {
    const QList<MediaAsset> library = context.store->state().library;
    QFuture<QJsonArray> reading =
        FootageWork::pool().run([library] { return overviewRows(library); });
    const QJsonArray rows = co_await reading;
    if (rows.isEmpty())
      co_return json({{"noted", QJsonArray{}},
                      {"note", QStringLiteral("No footage notes yet \u2014 surveys should write "
                                              "them with write_footage_notes.")}});
    co_return json(
        {{"noted", rows},
         {"note", QStringLiteral("Full notes per file via get_footage_notes {mediaId}.")}});
  }
  const auto id = ToolInput::text(input, QStringLiteral("mediaId"));
  const MediaAsset* asset = assetById(context.store->state(), id);
  if (!asset) co_return fail(QStringLiteral("mediaId (or all: true) required"));
  const std::optional<Notes> notes = FootageNotes::read(asset->url);
  if (!notes)
    co_return fail(QStringLiteral("No notes for ") + asset->name +
                   QStringLiteral(" yet \u2014 survey it and write_footage_notes."));
  QJsonArray shots;
  for (const FootageNotes::Shot& s : notes->shots) shots.append(shotJson(s));
  QJsonArray quotes;
  for (const FootageNotes::Quote& q : notes->quotes)
    quotes.append(QJsonObject{{"startSec", q.startSec}, {"endSec", q.endSec}, {"text", q.text}});
  QJsonObject out{{"mediaId", *id},
                  {"name", asset->name},
                  {"summary", notes->summary},
                  {"shots", shots},
                  {"quotes", quotes}};
  if (notes->intelligence)
    out.insert(QStringLiteral("intelligence"),
               FootageIndexer::summaryRow(*notes->intelligence, true));
  co_return json(out);
}

}  // namespace

namespace FootageNotesTools {

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "write_footage_notes",
          R"(Saves what you learned about a media file, for good. Notes are keyed to the file, not the conversation, so they outlive this run, later runs and history compaction. They hold a 1-3 sentence summary, shot notes with source-second ranges and tags (broll, talking, landscape, reaction), and quotable lines with exact source spans. Write notes as soon as you have surveyed or read a file, and include everything worth keeping: a write REPLACES the file's notes whole.)",
          {string("mediaId", R"(Library asset id)"),
           string("summary", R"(1-3 sentences: what this file IS and what it offers a story)"),
           objectArray(
               "shots",
               R"(Shot-by-shot notes in SOURCE seconds (tags like broll, talking, landscape, reaction))",
               {number("startSec", nullptr), number("endSec", nullptr), string("note", nullptr),
                array("tags", "string", nullptr)}),
           objectArray(
               "quotes", R"(The lines worth keeping, with exact source spans)",
               {number("startSec", nullptr), number("endSec", nullptr), string("text", nullptr)})},
          {"mediaId", "summary"}),
      {.body = writeNotes, .planExempt = true});
  table.add(
      tool(
          "get_footage_notes",
          R"(Reads saved footage notes: one asset's full notes (mediaId), or every noted asset's summary (all true). ALWAYS check them before surveying again: existing notes mean the looking is done. When index_footage has run, an intelligence block comes along: summary, keywords, timed moments (importance and type), energy, pacing, colours, editingPriority, quotes and sound events.)",
          {string("mediaId", R"(One asset's full notes)"),
           boolean("all", R"(Summaries for every asset that has notes)")}),
      {.body = getNotes, .readOnly = true});
}

}  // namespace FootageNotesTools
