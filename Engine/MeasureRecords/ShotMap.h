#pragma once
// The hosted understanding pass's map of a reference, one entry per
// measured shot (by index): what it shows, the camera, motion, on-screen
// text and spoken words verbatim, and its role. Read by the same strict
// rules as the measurement (Shot.h): one entry that does not read fails
// the whole map.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;

namespace StyleReference {

struct ShotMap {
  struct Shot {
    qint64 index = 0;  // of the measured shot it describes
    std::optional<double> start;
    std::optional<double> end;
    QString shows;
    QString camera;
    std::optional<QString> motion;
    std::optional<QString> text;
    std::optional<QString> spoken;
    QString role;  // "hook", "setup", "demo", "reveal", "payoff", "cta", "broll", …

    bool operator==(const Shot&) const = default;
    QJsonObject toJson() const;
    static std::optional<Shot> fromJson(const JsonReader& reader, QString* failure = nullptr);
  };

  QList<Shot> shots;
  QString structure;
  QStringList signature;
  std::optional<QString> hook;

  bool operator==(const ShotMap&) const = default;
  QJsonObject toJson() const;
  static std::optional<ShotMap> fromJson(const JsonReader& reader, QString* failure = nullptr);
};

}  // namespace StyleReference
