#pragma once
// The soundtrack of a reference: tempo and how the cuts sit on the beat,
// the music's character and what the sound does at the cuts. Part of the
// reference measurement (Measurements.h); JSON and thread rules as in
// Shot.h.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;

namespace StyleReference {

// A cut is the start of every shot after the first.
struct BeatSync {
  double onBeatRatio = 0;  // cuts within 1/8 beat of the nearest beat, 3 dp
  // Median spacing in beats of successive on-beat cuts, to the half beat;
  // absent unless it lies in 0.5…32.
  std::optional<double> beatsPerCut;
  double medianOffsetSeconds = 0;  // 2 dp
  bool isLocked = false;           // onBeatRatio, before rounding, ≥ 0.66

  bool operator==(const BeatSync&) const = default;
  QJsonObject toJson() const;
  static std::optional<BeatSync> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

struct Music {
  std::optional<double> bpm;  // 3 dp; absent without a beat grid
  bool hasAudio = false;
  std::optional<BeatSync> beatSync;  // absent without a beat grid or under three cuts

  bool operator==(const Music&) const = default;
  QJsonObject toJson() const;
  static std::optional<Music> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

// The soundtrack analysed at 16 kHz in 10 ms windows.
struct MusicCharacter {
  double bassWeight = 0;  // share of the energy in the low band, 3 dp
  double brightness = 0;  // share of the energy in the high band, 3 dp
  double onsetsPerSecond = 0;
  double dynamicRangeDB = 0;
  QList<double> energyArc;  // eight eighths of the runtime, relative to the loudest, 3 dp
  QString arcShape;         // "steady", "builds through", …
  std::optional<QStringList> instruments;
  std::optional<bool> hasVoiceover;
  std::optional<bool> hasSinging;

  bool operator==(const MusicCharacter&) const = default;
  QJsonObject toJson() const;
  static std::optional<MusicCharacter> fromJson(const JsonReader& reader,
                                                QString* failure = nullptr);
};

// Sound at the cuts.
struct TransitionSound {
  double swellRatio = 0;  // share of cuts preceded by a swell, 3 dp
  std::optional<double> medianSwellSeconds;
  double hitRatio = 0;  // share of cuts landing on an impact hit, 3 dp

  bool operator==(const TransitionSound&) const = default;
  QJsonObject toJson() const;
  static std::optional<TransitionSound> fromJson(const JsonReader& reader,
                                                 QString* failure = nullptr);
};

struct SoundDesign {
  std::optional<MusicCharacter> music;
  std::optional<TransitionSound> transitions;

  bool operator==(const SoundDesign&) const = default;
  QJsonObject toJson() const;
  static std::optional<SoundDesign> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

}  // namespace StyleReference
