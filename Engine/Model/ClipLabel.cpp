#include "Engine/Model/ClipLabel.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

namespace {

constexpr std::array<const char*, 8> kRawValues = {"none", "olive", "teal", "sand",
                                                   "plum", "slate", "moss", "clay"};

}  // namespace

const QList<ClipLabel>& allClipLabels() {
  static const QList<ClipLabel> all = {ClipLabel::none, ClipLabel::olive, ClipLabel::teal,
                                       ClipLabel::sand, ClipLabel::plum,  ClipLabel::slate,
                                       ClipLabel::moss, ClipLabel::clay};
  return all;
}

QString clipLabelRawValue(ClipLabel label) {
  return QLatin1String(kRawValues[static_cast<size_t>(label)]);
}

std::optional<ClipLabel> clipLabelFromRawValue(const QString& raw) {
  if (const auto i = rawValueIndex(kRawValues, raw)) return static_cast<ClipLabel>(*i);
  return std::nullopt;
}

QString clipLabelTitle(ClipLabel label) {
  if (label == ClipLabel::none) return QStringLiteral("no label");
  return clipLabelRawValue(label);
}

ClipLabel readClipLabel(const JsonReader& reader, const QString& key) {
  const std::optional<QString> raw = reader.optionalString(key);
  if (!raw) return ClipLabel::none;
  if (const auto label = clipLabelFromRawValue(*raw)) return *label;
  reader.fail(key, QStringLiteral("unknown clip label \"%1\"").arg(*raw));
}
