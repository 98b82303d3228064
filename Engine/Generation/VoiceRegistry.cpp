#include "Engine/Generation/VoiceRegistry.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace {

const QString kLog = QStringLiteral("voices");

void checkThread(const QObject* registry) {
  Q_ASSERT_X(registry->thread() == QThread::currentThread(), "VoiceRegistry",
             "used off the main thread");
  Q_UNUSED(registry);
}

std::optional<QStringList> strings(const QJsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  QStringList list;
  for (const QJsonValue& item : value.toArray()) {
    if (!item.isString()) return std::nullopt;
    list.append(item.toString());
  }
  return list;
}

QJsonArray array(const QStringList& list) {
  QJsonArray out;
  for (const QString& s : list) out.append(s);
  return out;
}

// The "voiceId" texts of the objects of a JSON array, however broken the
// rest of each object is; nothing for bytes that are not such an array.
QStringList voiceIdsIn(const QByteArray& bytes) {
  QStringList ids;
  for (const QJsonValue& v : QJsonDocument::fromJson(bytes).array()) {
    const QJsonValue id = v.toObject().value(QStringLiteral("voiceId"));
    if (id.isString() && !id.toString().isEmpty()) ids.append(id.toString());
  }
  return ids;
}

}  // namespace

QString VoiceRegistry::withdrawnText(const QString& voiceName) {
  const QString voice = voiceName.isEmpty()
                            ? QStringLiteral("this cloned voice")
                            : QStringLiteral("the cloned voice \"") + voiceName + u'"';
  return QStringLiteral("Consent to voice cloning was withdrawn in Settings, so ") + voice +
         QStringLiteral(" can't speak any more.");
}

QDateTime GlobalVoice::wholeSecondsNow() {
  return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

QJsonObject GlobalVoice::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("voiceId"), voiceId);
  o.insert(
      QStringLiteral("createdAt"),
      QDateTime::fromSecsSinceEpoch(createdAt.toSecsSinceEpoch(), Qt::UTC).toString(Qt::ISODate));
  o.insert(QStringLiteral("sourceNames"), array(sourceNames));
  o.insert(QStringLiteral("sampleSeconds"), sampleSeconds);
  o.insert(QStringLiteral("sampleFiles"), array(sampleFiles));
  return o;
}

std::optional<GlobalVoice> GlobalVoice::fromJson(const QJsonValue& value, QString* error) {
  const auto fail = [error](const char* key) -> std::optional<GlobalVoice> {
    if (error) *error = QString::fromLatin1(key);
    return std::nullopt;
  };
  if (!value.isObject()) return fail("(not an object)");
  const QJsonObject o = value.toObject();
  GlobalVoice v;
  const QJsonValue id = o.value(QStringLiteral("id"));
  v.id = QUuid::fromString(id.toString());
  if (!id.isString() || v.id.isNull()) return fail("id");
  const QJsonValue name = o.value(QStringLiteral("name"));
  if (!name.isString()) return fail("name");
  v.name = name.toString();
  const QJsonValue voiceId = o.value(QStringLiteral("voiceId"));
  if (!voiceId.isString()) return fail("voiceId");
  v.voiceId = voiceId.toString();
  const std::optional<QDateTime> created =
      internetDate(o.value(QStringLiteral("createdAt")).toString(), FractionalSeconds::dropped);
  if (!created) return fail("createdAt");
  v.createdAt = *created;
  const std::optional<QStringList> sources = strings(o.value(QStringLiteral("sourceNames")));
  if (!sources) return fail("sourceNames");
  v.sourceNames = *sources;
  const QJsonValue seconds = o.value(QStringLiteral("sampleSeconds"));
  if (!seconds.isDouble()) return fail("sampleSeconds");
  v.sampleSeconds = seconds.toDouble();
  const std::optional<QStringList> files = strings(o.value(QStringLiteral("sampleFiles")));
  if (!files) return fail("sampleFiles");
  v.sampleFiles = *files;
  return v;
}

VoiceRegistry& VoiceRegistry::shared() {
  static VoiceRegistry* registry = new VoiceRegistry(AppPaths::dataRoot());
  return *registry;
}

VoiceRegistry::VoiceRegistry(QString folder, QObject* parent)
    : QObject(parent), folder_(QDir::cleanPath(folder)) {}

QString VoiceRegistry::cataloguePath() const { return folder_ + QLatin1Char('/') + kCatalogueName; }

QString VoiceRegistry::setAsidePath() const { return folder_ + QLatin1Char('/') + kSetAsideName; }

QString VoiceRegistry::withdrawnPath() const { return folder_ + QLatin1Char('/') + kWithdrawnName; }

QStringList VoiceRegistry::readWithdrawn() const {
  QFile file(withdrawnPath());
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    Log::line(kLog, QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    return {};
  }
  QStringList ids;
  for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array())
    if (v.isString() && !ids.contains(v.toString())) ids.append(v.toString());
  return ids;
}

bool VoiceRegistry::saveWithdrawn(const QStringList& ids) {
  AppPaths::makeFolder(folder_);
  const AtomicFile::Result written =
      AtomicFile::write(withdrawnPath(), QJsonDocument(QJsonArray::fromStringList(ids)).toJson());
  withdrawn_ = ids;  // refused for the rest of the run even when unwritten
  if (!written.ok())
    Log::line(kLog, QStringLiteral("cannot write the withdrawn voices: %1").arg(written.errorText));
  return written.ok();
}

const QStringList& VoiceRegistry::withdrawn() const {
  checkThread(this);
  if (!withdrawn_) withdrawn_ = readWithdrawn();
  return *withdrawn_;
}

bool VoiceRegistry::isWithdrawn(const QString& voiceId) const {
  return !voiceId.isEmpty() && withdrawn().contains(voiceId);
}

QString VoiceRegistry::samplesDirectory() const {
  const QString path = folder_ + QLatin1Char('/') + kSamplesName;
  AppPaths::makeFolder(path);
  return path;
}

VoiceRegistry::Read VoiceRegistry::read() const {
  Read r;
  QFile file(cataloguePath());
  if (!file.exists()) return r;
  r.exists = true;
  if (!file.open(QIODevice::ReadOnly)) {
    Log::line(kLog, QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    r.whole = false;
    return r;
  }
  r.bytes = file.readAll();
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.bytes, &parse);
  if (parse.error != QJsonParseError::NoError || !doc.isArray()) {
    Log::line(kLog,
              QStringLiteral("%1 is not a JSON array; it reads as empty").arg(file.fileName()));
    r.whole = false;
    return r;
  }
  const QJsonArray entries = doc.array();
  for (qsizetype i = 0; i < entries.size(); ++i) {
    QString key;
    if (std::optional<GlobalVoice> v = GlobalVoice::fromJson(entries.at(i), &key)) {
      r.voices.append(*v);
    } else {
      Log::line(kLog, QStringLiteral("entry %1 of %2 skipped: bad or missing \"%3\"")
                          .arg(i)
                          .arg(file.fileName(), key));
      r.whole = false;
    }
  }
  return r;
}

bool VoiceRegistry::save(const Read& before, const QList<GlobalVoice>& voices) {
  AppPaths::makeFolder(folder_);
  if (before.exists && !before.whole) {
    // Keep what could not be read before it is replaced.
    AtomicFile::Result kept;
    if (!before.bytes.isNull()) {
      kept = AtomicFile::write(setAsidePath(), before.bytes);
    } else {
      QFile::remove(setAsidePath());
      if (!QFile::copy(cataloguePath(), setAsidePath()))
        kept = {AtomicFile::FailureCause::Other, 0,
                QStringLiteral("cannot copy %1 to %2").arg(cataloguePath(), setAsidePath())};
    }
    if (!kept.ok()) {
      Log::line(kLog, QStringLiteral("not rewriting the catalogue: %1").arg(kept.errorText));
      return false;
    }
    Log::line(kLog, QStringLiteral("kept the unreadable catalogue as %1").arg(setAsidePath()));
  }
  QJsonArray out;
  for (const GlobalVoice& v : voices) out.append(v.toJson());
  const AtomicFile::Result written =
      AtomicFile::write(cataloguePath(), QJsonDocument(out).toJson(QJsonDocument::Indented));
  if (!written.ok()) {
    Log::line(kLog, QStringLiteral("cannot write the catalogue: %1").arg(written.errorText));
    return false;
  }
  return true;
}

void VoiceRegistry::adopt(QList<GlobalVoice> voices, const QList<GlobalVoice>& before) {
  const bool same = entries_ ? *entries_ == voices : before == voices;
  entries_ = std::move(voices);
  if (!same) emit changed();
}

const QList<GlobalVoice>& VoiceRegistry::entries() const {
  checkThread(this);
  if (!entries_) entries_ = read().voices;
  return *entries_;
}

std::optional<GlobalVoice> VoiceRegistry::yourVoice() const {
  const QList<GlobalVoice>& all = entries();
  if (all.isEmpty()) return std::nullopt;
  return all.first();
}

std::optional<GlobalVoice> VoiceRegistry::find(const QString& voiceId) const {
  for (const GlobalVoice& v : entries())
    if (v.voiceId == voiceId) return v;
  return std::nullopt;
}

bool VoiceRegistry::registerVoice(const GlobalVoice& voice) {
  checkThread(this);
  const Read before = read();
  QList<GlobalVoice> voices = before.voices;
  voices.removeIf([&](const GlobalVoice& v) { return v.voiceId == voice.voiceId; });
  GlobalVoice first = voice;
  first.createdAt = QDateTime::fromSecsSinceEpoch(voice.createdAt.toSecsSinceEpoch(), Qt::UTC);
  voices.prepend(first);
  if (!save(before, voices)) {
    adopt(before.voices, before.voices);
    return false;
  }
  adopt(voices, before.voices);
  if (isWithdrawn(voice.voiceId)) {
    QStringList ids = withdrawn();
    ids.removeAll(voice.voiceId);
    saveWithdrawn(ids);
  }
  return true;
}

bool VoiceRegistry::recordSample(const QString& voiceId, double seconds, const QString& file,
                                 const QString& sourceName) {
  checkThread(this);
  const Read before = read();
  QList<GlobalVoice> voices = before.voices;
  const auto it = std::find_if(voices.begin(), voices.end(),
                               [&](const GlobalVoice& v) { return v.voiceId == voiceId; });
  if (it == voices.end()) {
    adopt(before.voices, before.voices);
    return false;
  }
  it->sampleSeconds += seconds;
  it->sampleFiles.append(QFileInfo(file).fileName());
  it->sourceNames.append(sourceName);
  if (!save(before, voices)) {
    adopt(before.voices, before.voices);
    return false;
  }
  adopt(voices, before.voices);
  return true;
}

bool VoiceRegistry::removeAll() {
  checkThread(this);
  const Read before = read();
  bool ok = true;
  AppPaths::makeFolder(folder_);
  // Withdrawn first: a voice forgotten here is refused wherever a project
  // still names it. Entries the catalogue or its set-aside copy name
  // without being whole count too.
  QStringList ids = withdrawn();
  QStringList forgotten;
  for (const GlobalVoice& v : before.voices) forgotten.append(v.voiceId);
  forgotten.append(voiceIdsIn(before.bytes));
  QFile aside(setAsidePath());
  if (aside.open(QIODevice::ReadOnly)) forgotten.append(voiceIdsIn(aside.readAll()));
  aside.close();
  for (const QString& id : std::as_const(forgotten))
    if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
  if (ids != withdrawn() && !saveWithdrawn(ids)) ok = false;
  const AtomicFile::Result written = AtomicFile::write(cataloguePath(), QByteArray("[]\n"));
  if (!written.ok()) {
    Log::line(kLog, QStringLiteral("cannot empty the catalogue: %1").arg(written.errorText));
    ok = false;
  }
  // A set-aside catalogue names learned voices too.
  if (QFileInfo::exists(setAsidePath()) && !QFile::remove(setAsidePath())) {
    Log::line(kLog, QStringLiteral("cannot delete %1").arg(setAsidePath()));
    ok = false;
  }
  QDir samples(samplesDirectory());
  const QFileInfoList items =
      samples.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& item : items) {
    const bool gone = item.isDir() && !item.isSymLink()
                          ? QDir(item.absoluteFilePath()).removeRecursively()
                          : QFile::remove(item.absoluteFilePath());
    if (!gone) {
      Log::line(kLog, QStringLiteral("cannot delete %1").arg(item.absoluteFilePath()));
      ok = false;
    }
  }
  const QList<GlobalVoice> now = written.ok() ? QList<GlobalVoice>{} : read().voices;
  adopt(now, before.voices);
  return ok;
}

void VoiceRegistry::reload() {
  checkThread(this);
  withdrawn_ = readWithdrawn();
  const QList<GlobalVoice> voices = read().voices;
  adopt(voices, voices);
}
