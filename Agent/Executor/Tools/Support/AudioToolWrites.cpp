#include "Agent/Executor/Tools/Support/AudioToolWrites.h"

#include <QJsonArray>

#include <algorithm>

namespace AudioToolWrites {

namespace {

AudioClip* firstAudio(ProjectState& state, const QUuid& id) {
  for (qsizetype i = 0; i < state.audio.size(); ++i)
    if (state.audio.at(i).id == id) return &state.audio[i];
  return nullptr;
}

}  // namespace

double musicSourceSeconds(double windowSeconds) {
  const double handles = std::min(std::max(0.35 * windowSeconds, 12.0), 40.0);
  return std::min(windowSeconds + handles, 300.0);
}

std::optional<AudioGen::MusicSection> section(const QJsonObject& entry) {
  const QJsonValue style = entry.value(QLatin1String("style"));
  if (!style.isString()) return std::nullopt;
  AudioGen::MusicSection s;
  s.style = style.toString();
  if (const QJsonValue name = entry.value(QLatin1String("name")); name.isString())
    s.name = name.toString();
  const QJsonValue length = entry.value(QLatin1String("lengthSeconds"));
  s.lengthSeconds = length.isDouble() ? length.toDouble() : 15.0;
  if (const QJsonValue lyrics = entry.value(QLatin1String("lyrics")); lyrics.isString())
    s.lyrics = lyrics.toString();
  return s;
}

std::optional<QList<AudioGen::MusicSection>> sections(const QJsonValue& input) {
  if (!input.isArray()) return std::nullopt;
  const QJsonArray entries = input.toArray();
  if (!std::all_of(entries.begin(), entries.end(),
                   [](const QJsonValue& e) { return e.isObject(); }))
    return std::nullopt;
  QList<AudioGen::MusicSection> out;
  for (const QJsonValue& e : entries)
    if (std::optional<AudioGen::MusicSection> s = section(e.toObject())) out.append(*s);
  return out;
}

void writeTempo(ProjectState& state, const QUrl& url, double bpm, double firstDownbeatSec) {
  for (MediaAsset& item : state.library) {
    if (item.url != url) continue;
    item.bpm = bpm;
    item.firstDownbeatSec = firstDownbeatSec;
    return;
  }
}

void writeMusicBed(ProjectState& state, const QUuid& clipID, const MediaAsset& item,
                   const BedSettings& bed) {
  AudioClip* clip = firstAudio(state, clipID);
  if (!clip) return;
  clip->volume = bed.volume;
  clip->fadeIn = bed.fadeIn;
  clip->fadeOut = bed.fadeOut;
  clip->sourceStart = 0;
  clip->sourceDuration = std::min(item.duration, bed.lengthSeconds);
  clip->isProvisional = true;
}

void writeSoundEffect(ProjectState& state, const QUuid& clipID, double volume) {
  if (AudioClip* clip = firstAudio(state, clipID)) clip->volume = volume;
}

void writeVoiceOver(ProjectState& state, const QUuid& clipID, double volume) {
  AudioClip* clip = firstAudio(state, clipID);
  if (!clip) return;
  clip->volume = volume;
  clip->fadeIn = 0.05;
  clip->fadeOut = 0.05;
  clip->isProvisional = true;
}

}  // namespace AudioToolWrites
