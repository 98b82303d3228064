#pragma once
// The project's visual identity, the defaults tools use. A kit with nothing
// set is still a kit (written as {}), unlike a document without one.

#include <QJsonObject>
#include <QString>

#include <optional>

class JsonReader;

struct BrandKit {
  std::optional<QString> logoAssetId;  // id of an image asset of the library, as text
  std::optional<QString> primaryHex;
  std::optional<QString> accentHex;
  std::optional<QString> fontName;
  std::optional<QString> musicStyle;

  bool operator==(const BrandKit&) const = default;
  // Only the fields that are set.
  QJsonObject toJson() const;
  static BrandKit fromJson(const JsonReader& reader);
};
