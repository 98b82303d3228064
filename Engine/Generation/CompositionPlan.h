#pragma once
// A music piece with a song structure: the sections the agent asks for
// (MusicSection) and the plan the sound studio is sent (CompositionPlan),
// with their JSON forms. The plan's keys are the service's fixed snake-case
// names, every key always written, empty lists included, in a fixed order.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;
class JsonTextWriter;

namespace AudioGen {

struct MusicSection {
  std::optional<QString> name;
  QString style;
  double lengthSeconds = 0;
  std::optional<QString> lyrics;

  bool operator==(const MusicSection&) const = default;
  // "name" and "lyrics" only when set.
  QJsonObject toJson() const;
  // Requires "style" and "lengthSeconds" (JsonDecodeError otherwise).
  static MusicSection fromJson(const JsonReader& reader);
};

struct CompositionPlan {
  struct Section {
    QString sectionName;
    QStringList positiveLocalStyles;
    QStringList negativeLocalStyles;
    qint64 durationMs = 0;
    QStringList lines;

    bool operator==(const Section&) const = default;
  };

  QStringList positiveGlobalStyles;
  QStringList negativeGlobalStyles;
  QList<Section> sections;

  bool operator==(const CompositionPlan&) const = default;

  // The plan of `prompt` and `sections` for a piece of `totalSec`: the
  // prompt's comma- and full-stop-separated phrases as global styles, each
  // section 3 to 120 s, the last one lengthened (up to 120 s) to fill the
  // total when the sections fall short of it. Pure; never fails.
  static CompositionPlan build(const QString& prompt, const QList<MusicSection>& sections,
                               double totalSec);

  // Keys in the order positive_global_styles, negative_global_styles,
  // sections; a section's section_name, positive_local_styles,
  // negative_local_styles, duration_ms, lines.
  void write(JsonTextWriter& writer) const;
  QByteArray toJsonText() const;
  QJsonObject toJson() const;
  // Requires every key (JsonDecodeError otherwise).
  static CompositionPlan fromJson(const JsonReader& reader);
};

}  // namespace AudioGen
