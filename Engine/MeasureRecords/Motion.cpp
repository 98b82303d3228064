#include "Engine/MeasureRecords/Motion.h"

#include "Engine/MeasureRecords/StrictJson.h"

#include <array>

namespace StyleReference {

namespace {

constexpr std::array<const char*, 3> kCharacters = {"locked", "drifting", "restless"};
constexpr std::array<const char*, 4> kFormats = {"talkingHead", "montage", "mixed", "scenery"};

template <class E, size_t N>
std::optional<E> named(const std::array<const char*, N>& names, const QString& text) {
  for (size_t i = 0; i < N; ++i)
    if (text == QLatin1StringView(names[i])) return E(i);
  return std::nullopt;
}

}  // namespace

QString rawValue(Motion::Character character) {
  return QString::fromLatin1(kCharacters.at(size_t(character)));
}

std::optional<Motion::Character> characterFromRaw(const QString& text) {
  return named<Motion::Character>(kCharacters, text);
}

size_t qHash(Motion::Character character, size_t seed) {
  return ::qHash(rawValue(character), seed);
}

QString rawValue(Format format) { return QString::fromLatin1(kFormats.at(size_t(format))); }

std::optional<Format> formatFromRaw(const QString& text) { return named<Format>(kFormats, text); }

size_t qHash(Format format, size_t seed) { return ::qHash(rawValue(format), seed); }

QJsonObject Motion::toJson() const {
  return {{QStringLiteral("meanIntraShot"), meanIntraShot},
          {QStringLiteral("staticShotRatio"), staticShotRatio},
          {QStringLiteral("character"), rawValue(character)}};
}

std::optional<Motion> Motion::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::motion(reader); }, failure);
}

QJsonObject Framing::toJson() const {
  return {{QStringLiteral("faceFrameRatio"), faceFrameRatio},
          {QStringLiteral("meanFaceHeight"), meanFaceHeight},
          {QStringLiteral("closeUpRatio"), closeUpRatio},
          {QStringLiteral("soloRatio"), soloRatio}};
}

std::optional<Framing> Framing::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::framing(reader); }, failure);
}

namespace Strict {

Motion motion(const JsonReader& r) {
  Motion m;
  m.meanIntraShot = r.requireDouble(QStringLiteral("meanIntraShot"));
  m.staticShotRatio = r.requireDouble(QStringLiteral("staticShotRatio"));
  m.character = enumeration(r, QStringLiteral("character"), &characterFromRaw);
  return m;
}

Framing framing(const JsonReader& r) {
  Framing f;
  f.faceFrameRatio = r.requireDouble(QStringLiteral("faceFrameRatio"));
  f.meanFaceHeight = r.requireDouble(QStringLiteral("meanFaceHeight"));
  f.closeUpRatio = r.requireDouble(QStringLiteral("closeUpRatio"));
  f.soloRatio = r.requireDouble(QStringLiteral("soloRatio"));
  return f;
}

}  // namespace Strict

}  // namespace StyleReference
