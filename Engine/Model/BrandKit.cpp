#include "Engine/Model/BrandKit.h"

#include "Platform/Json.h"

namespace {

struct Field {
  const char* key;
  std::optional<QString> BrandKit::*member;
};

constexpr Field kFields[] = {{"logoAssetId", &BrandKit::logoAssetId},
                             {"primaryHex", &BrandKit::primaryHex},
                             {"accentHex", &BrandKit::accentHex},
                             {"fontName", &BrandKit::fontName},
                             {"musicStyle", &BrandKit::musicStyle}};

}  // namespace

QJsonObject BrandKit::toJson() const {
  QJsonObject o;
  for (const Field& f : kFields)
    if (const auto& v = this->*f.member) o.insert(QLatin1String(f.key), *v);
  return o;
}

BrandKit BrandKit::fromJson(const JsonReader& r) {
  BrandKit kit;
  for (const Field& f : kFields) kit.*f.member = r.optionalString(QLatin1String(f.key));
  return kit;
}
