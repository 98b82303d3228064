#include "Agent/Session/ConversationStore.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Workers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

namespace ConversationStore {

namespace {

constexpr quint64 kFnvStart = 0x14650FB0739D0383ULL;
constexpr quint64 kFnvPrime = 0x100000001B3ULL;

// Guards the table and the folder override; the writer holds it while it
// checks its generation and writes, so a remove never races a write.
QMutex gMutex;
QHash<QString, quint64> gLatest;  // file path -> newest requested generation
quint64 gGeneration = 0;
QString gFolder;

// One write after another ("qor.conversations"). Its stop when the
// application object goes still writes the saves queued, so the last turns
// of a conversation are on disk before the process ends.
WorkerPool& writer() {
  static WorkerPool& pool = Workers::named(QStringLiteral("qor.conversations"), 1,
                                           QThread::InheritPriority, WorkerPool::Queued::run);
  return pool;
}

const QString kSavedAtFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ssZ");
const QRegularExpression kSavedAtShape(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$)"));

QJsonObject entryJson(const Snapshot::Entry& e) {
  QJsonObject o{{QStringLiteral("role"), e.role},
                {QStringLiteral("text"), e.text},
                {QStringLiteral("toolChips"), QJsonArray::fromStringList(e.toolChips)},
                {QStringLiteral("isError"), e.isError},
                {QStringLiteral("isNotice"), e.isNotice}};
  if (e.contextLabel) o.insert(QStringLiteral("contextLabel"), *e.contextLabel);
  if (e.workedSeconds) o.insert(QStringLiteral("workedSeconds"), *e.workedSeconds);
  if (std::any_of(e.chipFailures.begin(), e.chipFailures.end(),
                  [](const QString& f) { return !f.isEmpty(); }))
    o.insert(QStringLiteral("chipFailures"), QJsonArray::fromStringList(e.chipFailures));
  return o;
}

// Throws nothing; an unusable entry gives nullopt.
std::optional<Snapshot::Entry> entryFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const QJsonValue role = o.value(QStringLiteral("role"));
  const QJsonValue text = o.value(QStringLiteral("text"));
  const QJsonValue chips = o.value(QStringLiteral("toolChips"));
  const QJsonValue isError = o.value(QStringLiteral("isError"));
  const QJsonValue isNotice = o.value(QStringLiteral("isNotice"));
  if (!role.isString() || !text.isString() || !chips.isArray() || !isError.isBool() ||
      !isNotice.isBool())
    return std::nullopt;
  Snapshot::Entry e;
  e.role = role.toString();
  e.text = text.toString();
  for (const QJsonValue& chip : chips.toArray()) {
    if (!chip.isString()) return std::nullopt;
    e.toolChips.append(chip.toString());
  }
  e.isError = isError.toBool();
  e.isNotice = isNotice.toBool();
  const QJsonValue label = o.value(QStringLiteral("contextLabel"));
  if (label.isString())
    e.contextLabel = label.toString();
  else if (!label.isUndefined() && !label.isNull())
    return std::nullopt;
  const QJsonValue worked = o.value(QStringLiteral("workedSeconds"));
  if (worked.isDouble())
    e.workedSeconds = worked.toDouble();
  else if (!worked.isUndefined() && !worked.isNull())
    return std::nullopt;
  // Marks of a newer writer's steps; anything unusable reads as none: a mark
  // that is not a string reads as an empty one, and marks that are all empty
  // as no marks, which is how they are written.
  const QJsonValue failures = o.value(QStringLiteral("chipFailures"));
  if (failures.isArray())
    for (const QJsonValue& f : failures.toArray()) e.chipFailures.append(f.toString());
  if (std::all_of(e.chipFailures.begin(), e.chipFailures.end(),
                  [](const QString& f) { return f.isEmpty(); }))
    e.chipFailures.clear();
  return e;
}

quint64 nextGeneration(const QString& path) {
  const quint64 generation = ++gGeneration;
  gLatest.insert(path, generation);
  return generation;
}

}  // namespace

QString fileName(const QString& key) {
  if (!key.isValidUtf16()) return QStringLiteral("untitled.json");
  quint64 hash = kFnvStart;
  for (const char byte : key.toUtf8()) {
    hash ^= quint8(byte);
    hash *= kFnvPrime;
  }
  return QString::number(hash, 16) + QStringLiteral(".json");
}

QString folder() {
  {
    QMutexLocker lock(&gMutex);
    if (!gFolder.isEmpty()) return gFolder;
  }
  return AppPaths::dataRoot() + QStringLiteral("/conversations");
}

QString url(const QString& key) { return folder() + QLatin1Char('/') + fileName(key); }

QByteArray encode(const Snapshot& snapshot) {
  QJsonArray entries;
  for (const Snapshot::Entry& e : snapshot.entries) entries.append(entryJson(e));
  const QJsonObject root{
      {QStringLiteral("entries"), entries},
      {QStringLiteral("wire"), QString::fromLatin1(snapshot.wire.toBase64())},
      {QStringLiteral("savedAt"), snapshot.savedAt.toUTC().toString(kSavedAtFormat)}};
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<Snapshot> decode(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject root = doc.object();
  const QJsonValue entries = root.value(QStringLiteral("entries"));
  const QJsonValue wire = root.value(QStringLiteral("wire"));
  const QJsonValue savedAt = root.value(QStringLiteral("savedAt"));
  if (!entries.isArray() || !wire.isString() || !savedAt.isString()) return std::nullopt;

  Snapshot snapshot;
  for (const QJsonValue& value : entries.toArray()) {
    const std::optional<Snapshot::Entry> entry = entryFrom(value);
    if (!entry) return std::nullopt;
    snapshot.entries.append(*entry);
  }
  const auto decoded = QByteArray::fromBase64Encoding(wire.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  snapshot.wire = *decoded;
  if (!kSavedAtShape.match(savedAt.toString()).hasMatch()) return std::nullopt;
  snapshot.savedAt = QDateTime::fromString(savedAt.toString(), kSavedAtFormat);
  snapshot.savedAt.setTimeSpec(Qt::UTC);
  if (!snapshot.savedAt.isValid()) return std::nullopt;
  return snapshot;
}

void save(const Snapshot& snapshot, const QString& key) {
  const QString path = url(key);
  quint64 generation = 0;
  {
    QMutexLocker lock(&gMutex);
    generation = nextGeneration(path);
  }
  writer().start([snapshot, path, generation] {
    const QByteArray bytes = encode(snapshot);
    QMutexLocker lock(&gMutex);
    if (gLatest.value(path) != generation) return;  // superseded by a newer save or a remove
    AppPaths::makeFolder(QFileInfo(path).absolutePath());
    AtomicFile::write(path, bytes, {.ownerOnly = true});  // the user's words stay theirs
  });
}

void remove(const QString& key) {
  const QString path = url(key);
  QMutexLocker lock(&gMutex);
  nextGeneration(path);
  QFile::remove(path);
}

std::optional<Snapshot> read(const QString& key) {
  QFile file(url(key));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return decode(file.readAll());
}

void flush() { writer().waitForDone(); }

namespace testing {
void useFolder(const QString& path) {
  QMutexLocker lock(&gMutex);
  gFolder = path;
}
}  // namespace testing

}  // namespace ConversationStore
