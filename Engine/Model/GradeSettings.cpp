#include "Engine/Model/GradeSettings.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"
#include "Platform/JsonFields.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<const char*, 7> kLogRawValues = {"vlog",  "slog3", "clog3", "logC3",
                                                      "logC4", "nlog",  "dlog"};

QJsonArray wheelToJson(const ColorWheels::Wheel& w) { return QJsonArray{w[0], w[1], w[2]}; }

ColorWheels::Wheel wheelFromJson(const QJsonValue& v) {
  const ColorWheels::Wheel zero{0, 0, 0};
  if (!v.isArray()) return zero;
  const QJsonArray a = v.toArray();
  if (a.size() != 3) return zero;
  ColorWheels::Wheel out{};
  for (qsizetype i = 0; i < 3; ++i) {
    if (!a.at(i).isDouble()) return zero;
    out[static_cast<size_t>(i)] = a.at(i).toDouble();
  }
  return out;
}

}  // namespace

QString cameraLogRawValue(CameraLog log) {
  return QLatin1String(kLogRawValues[static_cast<size_t>(log)]);
}

std::optional<CameraLog> cameraLogFromRawValue(const QString& raw) {
  if (const auto i = rawValueIndex(kLogRawValues, raw)) return static_cast<CameraLog>(*i);
  return std::nullopt;
}

ColorWheels::Wheel ColorWheels::offset(double r, double g, double b, double amount) {
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const Wheel d{r - luma, g - luma, b - luma};
  const double m = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
  // Written so that a NaN colour also gives no offset.
  if (!(m > 0.0001)) return {0, 0, 0};
  Wheel out{};
  for (size_t i = 0; i < 3; ++i) out[i] = std::clamp(d[i] / m * amount, -100.0, 100.0);
  return out;
}

namespace {

using namespace JsonFieldKinds;

// A wheel: three numbers; anything else reads as zero.
template <ColorWheels::Wheel ColorWheels::*M>
JsonField<ColorWheels> wheel(const char* key) {
  return {key,
          [](ColorWheels& w, const JsonReader& r, const QString& k) {
            w.*M = wheelFromJson(r.value(k));
          },
          [](const ColorWheels& w, QJsonObject& o, const QString& k) {
            o.insert(k, wheelToJson(w.*M));
          },
          [](const ColorWheels& w, JsonTextWriter& out, JsonKey k) {
            out.key(k);
            out.beginArray();
            for (const double v : w.*M) out.value(v);
            out.endArray();
          }};
}

const JsonFields<ColorWheels>& wheelFields() {
  using W = ColorWheels;
  static const JsonFields<W> fields{
      wheel<&W::shadows>("shadows"),
      wheel<&W::midtones>("midtones"),
      wheel<&W::highlights>("highlights"),
  };
  return fields;
}

}  // namespace

QJsonObject ColorWheels::toJson() const { return wheelFields().toJson(*this); }

void ColorWheels::writeJson(JsonTextWriter& writer) const { wheelFields().write(*this, writer); }

ColorWheels ColorWheels::fromJson(const JsonReader& reader) {
  ColorWheels w;
  wheelFields().read(w, reader);
  return w;
}

bool GradeSettings::isNeutral() const {
  for (double v : {exposure, contrast, saturation, temperature, tint, lift, gamma, gain})
    if (!(v == 0)) return false;
  if (lutName && !(lutMix == 0)) return false;
  for (const auto* wheel : {&wheels.shadows, &wheels.midtones, &wheels.highlights})
    for (double c : *wheel)
      if (!(c == 0)) return false;
  return !input.has_value();
}

namespace {

const JsonFields<GradeSettings>& gradeFields() {
  using G = GradeSettings;
  static const JsonFields<G> fields{
      valueOr<&G::exposure>("exposure"),
      valueOr<&G::contrast>("contrast"),
      valueOr<&G::saturation>("saturation"),
      valueOr<&G::temperature>("temperature"),
      valueOr<&G::tint>("tint"),
      valueOr<&G::lift>("lift"),
      valueOr<&G::gamma>("gamma"),
      valueOr<&G::gain>("gain"),
      optional<&G::lutName>("lutName"),
      valueOr<&G::lutMix>("lutMix"),
      record<&G::wheels>("wheels"),
      valueOr<&G::skinProtect>("skinProtect"),
      // A camera log the reader does not know reads as none.
      {"input",
       [](G& g, const JsonReader& r, const QString& k) {
         const QJsonValue input = r.value(k);
         if (input.isString()) g.input = cameraLogFromRawValue(input.toString());
       },
       [](const G& g, QJsonObject& o, const QString& k) {
         if (g.input) o.insert(k, cameraLogRawValue(*g.input));
       },
       [](const G& g, JsonTextWriter& w, JsonKey k) {
         if (!g.input) return;
         w.key(k);
         w.value(cameraLogRawValue(*g.input));
       }},
  };
  return fields;
}

}  // namespace

QJsonObject GradeSettings::toJson() const { return gradeFields().toJson(*this); }

void GradeSettings::writeJson(JsonTextWriter& writer) const { gradeFields().write(*this, writer); }

GradeSettings GradeSettings::fromJson(const JsonReader& r) {
  GradeSettings g;
  gradeFields().read(g, r);
  return g;
}
