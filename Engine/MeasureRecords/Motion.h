#pragma once
// Movement inside shots, faces in the frame and the kind of piece that
// follows from them. Part of the reference measurement (Measurements.h);
// JSON and thread rules as in Shot.h.

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

class JsonReader;

namespace StyleReference {

// Camera and subject motion inside shots.
struct Motion {
  // Written as its raw text: "locked", "drifting", "restless".
  enum class Character { locked, drifting, restless };

  // Over the shots holding two or more sampled frames: the mean of each
  // shot's mean frame-to-frame distance (0…1), 3 dp.
  double meanIntraShot = 0;
  double staticShotRatio = 0;  // share of those shots whose mean is below 0.025, 3 dp
  Character character = Character::locked;

  bool operator==(const Motion&) const = default;
  QJsonObject toJson() const;
  static std::optional<Motion> fromJson(const JsonReader& reader, QString* failure = nullptr);
};
QString rawValue(Motion::Character character);
std::optional<Motion::Character> characterFromRaw(const QString& text);
size_t qHash(Motion::Character character, size_t seed = 0);  // by raw text

// Faces in the sampled frames; every field 0…1, 3 dp.
struct Framing {
  double faceFrameRatio = 0;  // share of sampled frames that show a face
  double meanFaceHeight = 0;  // fraction of the frame height
  double closeUpRatio = 0;    // share of face frames that are close-ups
  double soloRatio = 0;       // share of face frames with a single face

  bool operator==(const Framing&) const = default;
  QJsonObject toJson() const;
  static std::optional<Framing> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

// What kind of piece the reference is. Raw texts: "talkingHead",
// "montage", "mixed", "scenery".
enum class Format { talkingHead, montage, mixed, scenery };
QString rawValue(Format format);
std::optional<Format> formatFromRaw(const QString& text);
size_t qHash(Format format, size_t seed = 0);  // by raw text

}  // namespace StyleReference
