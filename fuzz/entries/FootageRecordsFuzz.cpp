// The footage notes record and the indexing model's reply that fills it.
// A notes file that reads writes back, reads back equal and writes the same
// bytes again. A reply, read for a file of known and of unknown length,
// gives a record whose times are finite, not negative and inside the file,
// whose lists and texts keep their caps and whose words keep to their sets;
// completed, it survives the notes file's round trip.

#include "Engine/Footage/FootageNotes.h"
#include "Engine/FootageIndex/IndexReply.h"
#include "fuzz/FuzzTargets.h"
#include "Platform/Text/Characters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>
#include <optional>

namespace {

using FootageNotes::Intelligence;
using FootageNotes::Notes;
using QorFuzz::check;

QByteArray compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void notesRoundTrip(const Notes& notes) {
  const QByteArray written = compact(notes.toJson());
  const std::optional<Notes> again = Notes::decoded(written);
  check(again.has_value(), "a written notes record reads");
  check(*again == notes, "a written notes record reads back equal");
  check(compact(again->toJson()) == written, "a reread notes record writes the same bytes");
}

bool inFile(double t, double duration) {
  return std::isfinite(t) && t >= 0 && (duration <= 0 || t <= duration);
}

bool within(const QString& text, int characters) { return Characters::count(text) <= characters; }

bool allWithin(const QStringList& list, qsizetype cap, int characters) {
  if (list.size() > cap) return false;
  for (const QString& s : list)
    if (!within(s, characters)) return false;
  return true;
}

void checkReply(const Intelligence& r, double duration) {
  static const QSet<QString> levels{"critical", "high", "medium", "low"};
  static const QSet<QString> types{"hook",     "reveal",     "demonstration", "explanation",
                                   "reaction", "conclusion", "broll"};
  static const QSet<QString> functions{"", "introduction", "development", "climax", "resolution"};
  check(r.moments.size() <= 10, "at most 10 moments");
  for (const FootageNotes::Moment& m : r.moments) {
    check(inFile(m.start, duration) && inFile(m.end, duration),
          "a moment's times are finite and inside the file");
    check(m.start <= m.end, "a moment ends no earlier than it starts");
    check(levels.contains(m.importance) && types.contains(m.type),
          "a moment's importance and type are of their sets");
    check(within(m.caption, 200), "a moment's caption keeps its cap");
  }
  check(r.standouts.size() <= 6, "at most 6 standouts");
  for (const FootageNotes::Standout& s : r.standouts) {
    check(inFile(s.time, duration), "a standout's time is finite and inside the file");
    check(within(s.note, 200), "a standout's note keeps its cap");
  }
  check(r.editingPriority >= 1 && r.editingPriority <= 5, "the editing priority is 1 to 5");
  check(within(r.summary, 600) && within(r.lighting, 120) && within(r.primarySubject, 160) &&
            within(r.visualStyle, 60),
        "the texts keep their caps");
  check(allWithin(r.keywords, 12, 80) && allWithin(r.shotTypes, 6, 80) &&
            allWithin(r.dominantColors, 4, 80) && allWithin(r.quotes, 6, 80) &&
            allWithin(r.keyObjects, 8, 80) && allWithin(r.actions, 8, 80) &&
            allWithin(r.people, 6, 80) && allWithin(r.spokenTopics, 8, 80),
        "the lists keep their caps");
  check(functions.contains(r.narrativeFunction), "the narrative function is of its set");
  if (r.technical)
    check(within(r.technical->videoQuality, 20) && within(r.technical->audioQuality, 20) &&
              within(r.technical->stability, 20) && within(r.technical->focus, 20),
          "the technical words keep their caps");
  check(r.audioEvents.isEmpty() && !r.speakers && r.measured == FootageNotes::Measured{},
        "what the evidence knows never comes from the reply");
}

// The reply as the indexer gets it: content blocks, or bare text in one.
QJsonArray blocksOf(const QByteArray& bytes) {
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (doc.isArray()) return doc.array();
  return QJsonArray{QJsonObject{{"type", "text"}, {"text", QString::fromUtf8(bytes)}}};
}

}  // namespace

int QorFuzz::footageNotes(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  if (const std::optional<Notes> notes = Notes::decoded(bytes)) notesRoundTrip(*notes);
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (doc.isObject()) {
    // Read on its own, the indexer's record keeps the same promise.
    if (const std::optional<Intelligence> i = Intelligence::fromJson(doc.object())) {
      Notes notes;
      notes.intelligence = *i;
      notesRoundTrip(notes);
    }
  }
  return 0;
}

int QorFuzz::indexReply(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QJsonArray blocks = blocksOf(bytes);
  for (const double duration : {0.0, -1.0, 12.34, 7200.0}) {
    std::optional<Intelligence> record;
    try {
      record = IndexReply::read(blocks, duration, {});
    } catch (const IndexReply::Failure& e) {
      check(e.kind == IndexReply::Failure::Kind::badModelOutput,
            "a reply without an object is bad output");
      check(within(e.payload, 160), "a bad reply's payload keeps its cap");
      check(!IndexReply::extractJSON(IndexReply::replyText(blocks)),
            "only a reply without an object is refused");
      return 0;
    }
    checkReply(*record, duration);
    check(record->model == IndexReply::kModel && record->version == IndexReply::kVersion,
          "a completed record names the model and version 2");
    Notes notes;
    notes.intelligence = *record;
    notesRoundTrip(notes);
  }
  return 0;
}
