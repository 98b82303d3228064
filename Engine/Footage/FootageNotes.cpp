#include "Engine/Footage/FootageNotes.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/CacheKey.h"
#include "Platform/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QTimeZone>

#include <memory>
#include <mutex>

namespace FootageNotes {

namespace {

// ---- dates ----------------------------------------------------------------

QString dateText(const QDateTime& date) {
  return date.toUTC().toString(Qt::ISODate);  // whole seconds, "Z"
}

QDateTime dateOf(const QJsonValue& v, const QString& path) {
  const std::optional<QDateTime> date = internetDate(jsonString(v, path));
  if (!date) throw JsonDecodeError(path, QStringLiteral("expected an internet date-time"));
  return *date;
}

QDateTime dateOr(const JsonReader& r, const QString& key, const QDateTime& fallback) {
  if (!r.has(key)) return fallback;
  return dateOf(r.value(key), r.pathOf(key));
}

// ---- small readers --------------------------------------------------------

QStringList stringsOr(const JsonReader& r, const QString& key) {
  return QStringList(r.listOr<QString>(key, &jsonString));
}

QJsonArray stringArray(const QStringList& list) { return QJsonArray::fromStringList(list); }

template <class T, class F>
QJsonArray arrayOf(const QList<T>& list, F toJson) {
  QJsonArray out;
  for (const T& item : list) out.append(toJson(item));
  return out;
}

void putOptional(QJsonObject& o, const QString& key, const std::optional<double>& v) {
  if (v) o.insert(key, *v);
}

// A lenient field: its reader's failure gives the default.
template <class T, class F>
T lenient(F read, T fallback) {
  try {
    return read();
  } catch (const JsonDecodeError&) {
    return fallback;
  }
}

// ---- records --------------------------------------------------------------

Shot shotOf(const JsonReader& r) {
  Shot s;
  s.startSec = r.requireDouble(QStringLiteral("startSec"));
  s.endSec = r.requireDouble(QStringLiteral("endSec"));
  s.note = r.requireString(QStringLiteral("note"));
  if (r.has(QStringLiteral("tags"))) s.tags = stringsOr(r, QStringLiteral("tags"));
  return s;
}

QJsonObject shotJson(const Shot& s) {
  QJsonObject o{{"startSec", s.startSec}, {"endSec", s.endSec}, {"note", s.note}};
  if (s.tags) o.insert("tags", stringArray(*s.tags));
  return o;
}

Quote quoteOf(const JsonReader& r) {
  return Quote{r.requireDouble(QStringLiteral("startSec")),
               r.requireDouble(QStringLiteral("endSec")), r.requireString(QStringLiteral("text"))};
}

QJsonObject quoteJson(const Quote& q) {
  return {{"startSec", q.startSec}, {"endSec", q.endSec}, {"text", q.text}};
}

Moment momentOf(const JsonReader& r) {
  Moment m;
  m.start = r.doubleOr(QStringLiteral("start"), 0);
  m.end = r.doubleOr(QStringLiteral("end"), m.start);
  m.caption = r.stringOr(QStringLiteral("caption"), {});
  m.importance = r.stringOr(QStringLiteral("importance"), m.importance);
  m.type = r.stringOr(QStringLiteral("type"), m.type);
  return m;
}

QJsonObject momentJson(const Moment& m) {
  return {{"start", m.start},
          {"end", m.end},
          {"caption", m.caption},
          {"importance", m.importance},
          {"type", m.type}};
}

Standout standoutOf(const JsonReader& r) {
  return Standout{r.doubleOr(QStringLiteral("time"), 0), r.stringOr(QStringLiteral("note"), {})};
}

QJsonObject standoutJson(const Standout& s) { return {{"time", s.time}, {"note", s.note}}; }

AudioEvent audioEventOf(const JsonReader& r) {
  AudioEvent e;
  e.label = r.requireString(QStringLiteral("label"));
  e.start = r.requireDouble(QStringLiteral("start"));
  e.end = r.requireDouble(QStringLiteral("end"));
  e.confidence = r.optionalDouble(QStringLiteral("confidence"));
  return e;
}

QJsonObject audioEventJson(const AudioEvent& e) {
  QJsonObject o{{"label", e.label}, {"start", e.start}, {"end", e.end}};
  putOptional(o, QStringLiteral("confidence"), e.confidence);
  return o;
}

Technical technicalOf(const JsonReader& r) {
  return Technical{r.requireString(QStringLiteral("videoQuality")),
                   r.requireString(QStringLiteral("audioQuality")),
                   r.requireString(QStringLiteral("stability")),
                   r.requireString(QStringLiteral("focus"))};
}

Measured measuredOf(const JsonReader& r) {
  return Measured{
      r.optionalDouble(QStringLiteral("speechDb")), r.optionalDouble(QStringLiteral("floorDb")),
      r.optionalDouble(QStringLiteral("snrDb")), r.optionalDouble(QStringLiteral("ire")),
      r.optionalDouble(QStringLiteral("saturation"))};
}

QJsonObject measuredJson(const Measured& m) {
  QJsonObject o;
  putOptional(o, QStringLiteral("speechDb"), m.speechDb);
  putOptional(o, QStringLiteral("floorDb"), m.floorDb);
  putOptional(o, QStringLiteral("snrDb"), m.snrDb);
  putOptional(o, QStringLiteral("ire"), m.ire);
  putOptional(o, QStringLiteral("saturation"), m.saturation);
  return o;
}

Intelligence intelligenceOf(const JsonReader& r) {
  Intelligence i;
  // Strict: a present value of the wrong type fails the object.
  i.summary = r.stringOr(QStringLiteral("summary"), {});
  i.keywords = stringsOr(r, QStringLiteral("keywords"));
  i.moments = r.objectListOr<Moment>(QStringLiteral("moments"), &momentOf);
  i.energy = r.stringOr(QStringLiteral("energy"), {});
  i.emotion = r.stringOr(QStringLiteral("emotion"), {});
  i.pacing = r.stringOr(QStringLiteral("pacing"), {});
  i.shotTypes = stringsOr(r, QStringLiteral("shotTypes"));
  i.cameraMovement = r.stringOr(QStringLiteral("cameraMovement"), {});
  i.lighting = r.stringOr(QStringLiteral("lighting"), {});
  i.dominantColors = stringsOr(r, QStringLiteral("dominantColors"));
  i.suitableForOpening = r.boolOr(QStringLiteral("suitableForOpening"), false);
  i.suitableForClosing = r.boolOr(QStringLiteral("suitableForClosing"), false);
  i.editingPriority = r.intOr(QStringLiteral("editingPriority"), 3);
  i.quotes = stringsOr(r, QStringLiteral("quotes"));
  i.audioEvents = r.objectListOr<AudioEvent>(QStringLiteral("audioEvents"), &audioEventOf);
  i.speakers = r.optionalInt(QStringLiteral("speakers"));
  if (const auto m = r.optionalObject(QStringLiteral("measured"))) i.measured = measuredOf(*m);
  i.model = r.stringOr(QStringLiteral("model"), {});
  i.version = r.intOr(QStringLiteral("version"), 1);
  i.indexedAt = dateOr(r, QStringLiteral("indexedAt"), nowWhole());
  // Lenient: a bad value takes the default.
  i.standouts =
      lenient([&] { return r.objectListOr<Standout>(QStringLiteral("standouts"), &standoutOf); },
              QList<Standout>{});
  const auto text = [&](const char* key) {
    return lenient([&] { return r.stringOr(QString::fromLatin1(key), {}); }, QString());
  };
  const auto list = [&](const char* key) {
    return lenient([&] { return stringsOr(r, QString::fromLatin1(key)); }, QStringList());
  };
  const auto flag = [&](const char* key) {
    return lenient([&] { return r.boolOr(QString::fromLatin1(key), false); }, false);
  };
  i.primarySubject = text("primarySubject");
  i.keyObjects = list("keyObjects");
  i.actions = list("actions");
  i.people = list("people");
  i.spokenTopics = list("spokenTopics");
  i.narrativeFunction = text("narrativeFunction");
  i.visualStyle = text("visualStyle");
  i.suitableForTransition = flag("suitableForTransition");
  i.containsProductReveal = flag("containsProductReveal");
  i.containsDemonstration = flag("containsDemonstration");
  i.technical = lenient(
      [&]() -> std::optional<Technical> {
        const auto t = r.optionalObject(QStringLiteral("technical"));
        if (!t) return std::nullopt;
        return technicalOf(*t);
      },
      std::optional<Technical>{});
  return i;
}

Notes notesOf(const JsonReader& r) {
  Notes n;
  n.path = r.stringOr(QStringLiteral("path"), {});
  n.summary = r.stringOr(QStringLiteral("summary"), {});
  n.shots = r.objectListOr<Shot>(QStringLiteral("shots"), &shotOf);
  n.quotes = r.objectListOr<Quote>(QStringLiteral("quotes"), &quoteOf);
  n.updatedAt = dateOr(r, QStringLiteral("updatedAt"), nowWhole());
  const QJsonValue intelligence = r.value(QStringLiteral("intelligence"));
  if (intelligence.isObject()) n.intelligence = Intelligence::fromJson(intelligence.toObject());
  return n;
}

// ---- the per-file lock ------------------------------------------------------

std::shared_ptr<QMutex> lockOf(const QString& file) {
  static std::mutex tableMutex;
  static auto* table = new QHash<QString, std::weak_ptr<QMutex>>;
  std::lock_guard guard(tableMutex);
  if (auto held = table->value(file).lock()) return held;
  auto made = std::make_shared<QMutex>();
  (*table)[file] = made;
  if (table->size() > 256) {  // forget the locks nobody holds
    for (auto it = table->begin(); it != table->end();)
      it = it->expired() ? table->erase(it) : std::next(it);
  }
  return made;
}

constexpr qint64 kMostNotesBytes = 16 * 1024 * 1024;

// The file's bytes; nullopt when there is no file or an empty one.
std::optional<QByteArray> fileBytes(const QString& file) {
  const QFileInfo info(file);
  if (!info.exists() || (info.isFile() && info.size() == 0)) return std::nullopt;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.read(kMostNotesBytes);
}

std::optional<Notes> readFile(const QString& file) {
  const std::optional<QByteArray> bytes = fileBytes(file);
  if (!bytes) return std::nullopt;
  return Notes::decoded(*bytes);
}

// The write itself, under the file's lock. A failure names the media file,
// not the notes file's key.
Saved writeLocked(const Notes& notes, const QString& file, const QUrl& media) {
  if (const std::optional<QByteArray> old = fileBytes(file); old && !Notes::decoded(*old)) {
    const QString aside = unreadableFile(file);
    QFile::remove(aside);
    QFile::rename(file, aside);
  }
  const AtomicFile::Result r =
      AtomicFile::write(file, QJsonDocument(notes.toJson()).toJson(QJsonDocument::Compact));
  if (r.ok()) return {};
  QString text = r.errorText;
  text.replace(
      u'"' + QFileInfo(file).fileName() + u'"',
      QStringLiteral("the notes of \"") + QFileInfo(media.toLocalFile()).fileName() + u'"');
  return {text};
}

}  // namespace

QDateTime nowWhole() {
  return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), QTimeZone::utc());
}

QJsonObject Intelligence::toJson() const {
  QJsonObject o{
      {"summary", summary},
      {"keywords", stringArray(keywords)},
      {"moments", arrayOf(moments, momentJson)},
      {"energy", energy},
      {"emotion", emotion},
      {"pacing", pacing},
      {"shotTypes", stringArray(shotTypes)},
      {"cameraMovement", cameraMovement},
      {"lighting", lighting},
      {"dominantColors", stringArray(dominantColors)},
      {"suitableForOpening", suitableForOpening},
      {"suitableForClosing", suitableForClosing},
      {"editingPriority", editingPriority},
      {"quotes", stringArray(quotes)},
      {"audioEvents", arrayOf(audioEvents, audioEventJson)},
      {"model", model},
      {"version", version},
      {"indexedAt", dateText(indexedAt)},
      {"standouts", arrayOf(standouts, standoutJson)},
      {"primarySubject", primarySubject},
      {"keyObjects", stringArray(keyObjects)},
      {"actions", stringArray(actions)},
      {"people", stringArray(people)},
      {"spokenTopics", stringArray(spokenTopics)},
      {"narrativeFunction", narrativeFunction},
      {"visualStyle", visualStyle},
      {"suitableForTransition", suitableForTransition},
      {"containsProductReveal", containsProductReveal},
      {"containsDemonstration", containsDemonstration},
  };
  if (speakers) o.insert("speakers", *speakers);
  if (measured) o.insert("measured", measuredJson(*measured));
  if (technical)
    o.insert("technical", QJsonObject{{"videoQuality", technical->videoQuality},
                                      {"audioQuality", technical->audioQuality},
                                      {"stability", technical->stability},
                                      {"focus", technical->focus}});
  return o;
}

std::optional<Intelligence> Intelligence::fromJson(const QJsonObject& object) {
  try {
    return intelligenceOf(JsonReader(object, QStringLiteral("intelligence")));
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

QJsonObject Notes::toJson() const {
  QJsonObject o{{"path", path},
                {"summary", summary},
                {"shots", arrayOf(shots, shotJson)},
                {"quotes", arrayOf(quotes, quoteJson)},
                {"updatedAt", dateText(updatedAt)}};
  if (intelligence) o.insert("intelligence", intelligence->toJson());
  return o;
}

std::optional<Notes> Notes::fromJson(const QJsonObject& object) {
  try {
    return notesOf(JsonReader(object));
  } catch (const JsonDecodeError&) {
    return std::nullopt;
  }
}

std::optional<Notes> Notes::decoded(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return fromJson(doc.object());
}

QString directory() {
  const QString folder = AppPaths::dataRoot() + QStringLiteral("/footage-notes");
  AppPaths::makeFolder(folder);
  return folder;
}

QString cacheFile(const QUrl& media) {
  return directory() + u'/' +
         CacheKey::forFile(media.toLocalFile(), CacheKey::TimeFormat::WholeSeconds) +
         QStringLiteral(".json");
}

QString unreadableFile(const QString& notesFile) {
  return notesFile + QStringLiteral(".unreadable");
}

std::optional<Notes> read(const QUrl& media) { return readFile(cacheFile(media)); }

Saved write(const Notes& notes, const QUrl& media) {
  const QString file = cacheFile(media);
  const std::shared_ptr<QMutex> lock = lockOf(file);
  QMutexLocker held(lock.get());
  return writeLocked(notes, file, media);
}

Saved attach(const Intelligence& intelligence, const QUrl& media) {
  const QString file = cacheFile(media);
  const std::shared_ptr<QMutex> lock = lockOf(file);
  QMutexLocker held(lock.get());
  std::optional<Notes> stored = readFile(file);
  if (!stored) {
    stored.emplace();
    stored->path = media.toLocalFile();
    stored->summary = intelligence.summary;
  }
  Notes& notes = *stored;
  if (notes.summary.isEmpty()) notes.summary = intelligence.summary;
  notes.intelligence = intelligence;
  notes.updatedAt = nowWhole();
  return writeLocked(notes, file, media);
}

Saved update(const QUrl& media, const std::function<Notes(std::optional<Notes>)>& change) {
  const QString file = cacheFile(media);
  const std::shared_ptr<QMutex> lock = lockOf(file);
  QMutexLocker held(lock.get());
  return writeLocked(change(readFile(file)), file, media);
}

}  // namespace FootageNotes
