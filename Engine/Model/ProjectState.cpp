#include "Engine/Model/ProjectState.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

#include <QThread>

#include <algorithm>
#include <future>
#include <optional>
#include <vector>

namespace {

template <class T>
T swallowFailure(const std::function<T()>& read) {
  try {
    return read();
  } catch (const JsonDecodeError&) {
    return T{};
  }
}

// Attached sources are read one by one: a source this build cannot read
// (an unknown kind, a field of the wrong type) is left out alone, and a
// "sources" that is not a list reads as none.
QList<MediaSource> readSources(const JsonReader& r) {
  QList<MediaSource> out;
  const auto elements = swallowFailure<std::optional<JsonReader::Elements>>(
      [&r]() -> std::optional<JsonReader::Elements> {
        return r.elementsOr(QStringLiteral("sources"));
      });
  if (!elements) return out;
  for (qsizetype i = 0; i < elements->size(); ++i) {
    try {
      out.append(MediaSource::fromJson(elements->at(i)));
    } catch (const JsonDecodeError&) {
    }
  }
  return out;
}

// A long list of records is read in runs on several threads; the error
// thrown is the one of the first failing element, as when read in order.
constexpr qsizetype kRecordsPerRun = 1000;

template <class T>
RecordList<T> readRecords(const JsonReader& r, const QString& key) {
  RecordList<T> out;
  const JsonReader::Elements elements = r.elementsOr(key);
  const qsizetype n = elements.size();
  const qsizetype runs =
      std::clamp<qsizetype>(n / kRecordsPerRun, 1, std::max(QThread::idealThreadCount(), 1));
  struct Run {
    QList<T> records;
    std::optional<JsonDecodeError> error;
  };
  const auto readRun = [&](qsizetype run) {
    Run result;
    const qsizetype from = n * run / runs;
    const qsizetype to = n * (run + 1) / runs;
    result.records.reserve(to - from);
    try {
      for (qsizetype i = from; i < to; ++i) result.records.append(T::fromJson(elements.at(i)));
    } catch (const JsonDecodeError& e) {
      result.error = e;
    }
    return result;
  };
  std::vector<std::future<Run>> others;
  for (qsizetype run = 1; run < runs; ++run)
    others.push_back(std::async(std::launch::async, readRun, run));
  std::vector<Run> done;
  done.push_back(readRun(0));
  for (auto& other : others) done.push_back(other.get());
  out.reserve(n);
  for (Run& run : done) {
    if (run.error) throw *run.error;
    for (T& record : run.records) out.append(std::move(record));
  }
  return out;
}

}  // namespace

QJsonObject ProjectState::toJson() const {
  QJsonObject o = toJsonExceptRecordLists();
  o.insert(QStringLiteral("clips"), recordsToJson(clips));
  o.insert(QStringLiteral("audio"), recordsToJson(audio));
  o.insert(QStringLiteral("motions"), recordsToJson(motions));
  o.insert(QStringLiteral("markers"), recordsToJson(markers));
  return o;
}

QJsonObject ProjectState::toJsonExceptRecordLists() const {
  QJsonObject o{{QStringLiteral("name"), name},
                {QStringLiteral("ratio"), canvasRatioRawValue(ratio)},
                {QStringLiteral("frameRate"), frameRate},
                {QStringLiteral("library"), recordsToJson(library)},
                {QStringLiteral("texts"), recordsToJson(texts)},
                {QStringLiteral("videoTrackCount"), videoTrackCount},
                {QStringLiteral("audioTrackCount"), audioTrackCount},
                {QStringLiteral("transitions"), recordsToJson(transitions)},
                {QStringLiteral("lockedVideoTracks"), trackSetToJson(lockedVideoTracks)},
                {QStringLiteral("lockedAudioTracks"), trackSetToJson(lockedAudioTracks)},
                {QStringLiteral("disabledVideoTracks"), trackSetToJson(disabledVideoTracks)},
                {QStringLiteral("mutedAudioTracks"), trackSetToJson(mutedAudioTracks)},
                {QStringLiteral("soloAudioTracks"), trackSetToJson(soloAudioTracks)},
                {QStringLiteral("targetVideoTrack"), targetVideoTrack},
                {QStringLiteral("voiceProfiles"), recordsToJson(voiceProfiles)},
                {QStringLiteral("documentID"), uuidText(documentID)},
                {QStringLiteral("sources"), recordsToJson(sources)}};
  if (inPoint) o.insert(QStringLiteral("inPoint"), *inPoint);
  if (outPoint) o.insert(QStringLiteral("outPoint"), *outPoint);
  if (brand) o.insert(QStringLiteral("brand"), brand->toJson());
  if (styleProfileID) o.insert(QStringLiteral("styleProfileID"), *styleProfileID);
  if (plan) o.insert(QStringLiteral("plan"), plan->toJson());
  return o;
}

ProjectState ProjectState::fromJson(const JsonReader& r) {
  ProjectState s;
  s.name = r.stringOr(QStringLiteral("name"), s.name);
  if (const auto raw = r.optionalString(QStringLiteral("ratio"))) {
    const auto ratio = canvasRatioFromRawValue(*raw);
    if (!ratio)
      r.fail(QStringLiteral("ratio"), QStringLiteral("unknown canvas ratio \"%1\"").arg(*raw));
    s.ratio = *ratio;
  }
  s.frameRate = r.doubleOr(QStringLiteral("frameRate"), s.frameRate);
  s.library = r.objectListOr<MediaAsset>(QStringLiteral("library"), &MediaAsset::fromJson);
  s.clips = readRecords<VideoClip>(r, QStringLiteral("clips"));
  s.audio = readRecords<AudioClip>(r, QStringLiteral("audio"));
  s.texts = r.objectListOr<TextOverlay>(QStringLiteral("texts"), &TextOverlay::fromJson);
  s.motions = readRecords<MotionClip>(r, QStringLiteral("motions"));
  s.videoTrackCount = r.intOr(QStringLiteral("videoTrackCount"), s.videoTrackCount);
  s.audioTrackCount = r.intOr(QStringLiteral("audioTrackCount"), s.audioTrackCount);
  s.markers = readRecords<Marker>(r, QStringLiteral("markers"));
  s.inPoint = r.optionalDouble(QStringLiteral("inPoint"));
  s.outPoint = r.optionalDouble(QStringLiteral("outPoint"));
  s.transitions = r.objectListOr<Transition>(QStringLiteral("transitions"), &Transition::fromJson);
  s.lockedVideoTracks = readTrackSet(r, QStringLiteral("lockedVideoTracks"));
  s.lockedAudioTracks = readTrackSet(r, QStringLiteral("lockedAudioTracks"));
  s.disabledVideoTracks = readTrackSet(r, QStringLiteral("disabledVideoTracks"));
  s.mutedAudioTracks = readTrackSet(r, QStringLiteral("mutedAudioTracks"));
  s.soloAudioTracks = readTrackSet(r, QStringLiteral("soloAudioTracks"));
  s.targetVideoTrack = r.intOr(QStringLiteral("targetVideoTrack"), s.targetVideoTrack);
  s.voiceProfiles =
      r.objectListOr<VoiceProfile>(QStringLiteral("voiceProfiles"), &VoiceProfile::fromJson);
  if (const auto brand = r.optionalObject(QStringLiteral("brand")))
    s.brand = BrandKit::fromJson(*brand);
  s.styleProfileID = r.optionalString(QStringLiteral("styleProfileID"));
  if (const auto id = r.optionalUuid(QStringLiteral("documentID"))) s.documentID = *id;
  s.plan = swallowFailure<std::optional<EditPlan>>([&r]() -> std::optional<EditPlan> {
    if (const auto plan = r.optionalObject(QStringLiteral("plan")))
      return EditPlan::fromJson(*plan);
    return std::nullopt;
  });
  s.sources = readSources(r);
  if (!s.texts.isEmpty()) migrateLegacyTexts(s);
  return s;
}

std::optional<QJsonObject> ProjectState::encode(QString* error) const {
  QJsonObject object = toJson();
  if (const auto bad = findNonFinite(object)) {
    if (error) *error = *bad + QStringLiteral(": not a finite number");
    return std::nullopt;
  }
  return object;
}

std::optional<ProjectState> ProjectState::decode(const QJsonObject& object, QString* error) {
  try {
    return fromJson(JsonReader(object));
  } catch (const JsonDecodeError& e) {
    if (error) *error = e.message();
    return std::nullopt;
  }
}
