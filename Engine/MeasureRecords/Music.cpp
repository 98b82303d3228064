#include "Engine/MeasureRecords/Music.h"

#include "Engine/MeasureRecords/StrictJson.h"

namespace StyleReference {

QJsonObject BeatSync::toJson() const {
  QJsonObject o{{QStringLiteral("onBeatRatio"), onBeatRatio},
                {QStringLiteral("medianOffsetSeconds"), medianOffsetSeconds},
                {QStringLiteral("isLocked"), isLocked}};
  Strict::putIfSet(o, "beatsPerCut", beatsPerCut);
  return o;
}

std::optional<BeatSync> BeatSync::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::beatSync(reader); }, failure);
}

QJsonObject Music::toJson() const {
  QJsonObject o{{QStringLiteral("hasAudio"), hasAudio}};
  Strict::putIfSet(o, "bpm", bpm);
  if (beatSync) o.insert(QStringLiteral("beatSync"), beatSync->toJson());
  return o;
}

std::optional<Music> Music::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::music(reader); }, failure);
}

QJsonObject MusicCharacter::toJson() const {
  QJsonObject o{{QStringLiteral("bassWeight"), bassWeight},
                {QStringLiteral("brightness"), brightness},
                {QStringLiteral("onsetsPerSecond"), onsetsPerSecond},
                {QStringLiteral("dynamicRangeDB"), dynamicRangeDB},
                {QStringLiteral("energyArc"), Strict::numbers(energyArc)},
                {QStringLiteral("arcShape"), arcShape}};
  if (instruments)
    o.insert(QStringLiteral("instruments"), QJsonArray::fromStringList(*instruments));
  Strict::putIfSet(o, "hasVoiceover", hasVoiceover);
  Strict::putIfSet(o, "hasSinging", hasSinging);
  return o;
}

std::optional<MusicCharacter> MusicCharacter::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::musicCharacter(reader); }, failure);
}

QJsonObject TransitionSound::toJson() const {
  QJsonObject o{{QStringLiteral("swellRatio"), swellRatio}, {QStringLiteral("hitRatio"), hitRatio}};
  Strict::putIfSet(o, "medianSwellSeconds", medianSwellSeconds);
  return o;
}

std::optional<TransitionSound> TransitionSound::fromJson(const JsonReader& reader,
                                                         QString* failure) {
  return Strict::guarded([&] { return Strict::transitionSound(reader); }, failure);
}

QJsonObject SoundDesign::toJson() const {
  QJsonObject o;
  if (music) o.insert(QStringLiteral("music"), music->toJson());
  if (transitions) o.insert(QStringLiteral("transitions"), transitions->toJson());
  return o;
}

std::optional<SoundDesign> SoundDesign::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::soundDesign(reader); }, failure);
}

namespace Strict {

BeatSync beatSync(const JsonReader& r) {
  BeatSync b;
  b.onBeatRatio = r.requireDouble(QStringLiteral("onBeatRatio"));
  b.beatsPerCut = r.optionalDouble(QStringLiteral("beatsPerCut"));
  b.medianOffsetSeconds = r.requireDouble(QStringLiteral("medianOffsetSeconds"));
  b.isLocked = r.requireBool(QStringLiteral("isLocked"));
  return b;
}

Music music(const JsonReader& r) {
  Music m;
  m.bpm = r.optionalDouble(QStringLiteral("bpm"));
  m.hasAudio = r.requireBool(QStringLiteral("hasAudio"));
  m.beatSync = optionalRecord(r, QStringLiteral("beatSync"), &beatSync);
  return m;
}

MusicCharacter musicCharacter(const JsonReader& r) {
  MusicCharacter m;
  m.bassWeight = r.requireDouble(QStringLiteral("bassWeight"));
  m.brightness = r.requireDouble(QStringLiteral("brightness"));
  m.onsetsPerSecond = r.requireDouble(QStringLiteral("onsetsPerSecond"));
  m.dynamicRangeDB = r.requireDouble(QStringLiteral("dynamicRangeDB"));
  m.energyArc = doubles(r, QStringLiteral("energyArc"));
  m.arcShape = r.requireString(QStringLiteral("arcShape"));
  m.instruments = optionalStrings(r, QStringLiteral("instruments"));
  m.hasVoiceover = r.optionalBool(QStringLiteral("hasVoiceover"));
  m.hasSinging = r.optionalBool(QStringLiteral("hasSinging"));
  return m;
}

TransitionSound transitionSound(const JsonReader& r) {
  TransitionSound t;
  t.swellRatio = r.requireDouble(QStringLiteral("swellRatio"));
  t.medianSwellSeconds = r.optionalDouble(QStringLiteral("medianSwellSeconds"));
  t.hitRatio = r.requireDouble(QStringLiteral("hitRatio"));
  return t;
}

SoundDesign soundDesign(const JsonReader& r) {
  SoundDesign s;
  s.music = optionalRecord(r, QStringLiteral("music"), &musicCharacter);
  s.transitions = optionalRecord(r, QStringLiteral("transitions"), &transitionSound);
  return s;
}

}  // namespace Strict

}  // namespace StyleReference
