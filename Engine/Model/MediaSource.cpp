#include "Engine/Model/MediaSource.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

namespace {

constexpr std::array<const char*, 8> kKindRawValues = {
    "vavoz", "googleDrive", "dropbox", "oneDrive", "box", "iCloud", "volume", "folder"};

// "/a/b/" and "/a/b" give "b"; "/" gives "/"; "" gives "".
QString lastPathComponent(const QString& path) {
  qsizetype end = path.size();
  while (end > 1 && path[end - 1] == QLatin1Char('/')) --end;
  const QString trimmed = path.left(end);
  if (trimmed == QLatin1String("/")) return trimmed;
  return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

const QList<MediaSource::Kind>& allMediaSourceKinds() {
  using K = MediaSource::Kind;
  static const QList<K> all = {K::vavoz, K::googleDrive, K::dropbox, K::oneDrive,
                               K::box,   K::iCloud,      K::volume,  K::folder};
  return all;
}

QString mediaSourceKindRawValue(MediaSource::Kind kind) {
  return QLatin1String(kKindRawValues[static_cast<size_t>(kind)]);
}

std::optional<MediaSource::Kind> mediaSourceKindFromRawValue(const QString& raw) {
  if (const auto i = rawValueIndex(kKindRawValues, raw)) return static_cast<MediaSource::Kind>(*i);
  return std::nullopt;
}

QString mediaSourceKindLabel(MediaSource::Kind kind) {
  static constexpr std::array<const char*, 8> kLabels = {
      "Vavoz", "Google Drive", "Dropbox", "OneDrive", "Box", "iCloud Drive", "Drive", "Folder"};
  return QString::fromUtf8(kLabels[static_cast<size_t>(kind)]);
}

bool isCloudMediaSourceKind(MediaSource::Kind kind) {
  return kind != MediaSource::Kind::volume && kind != MediaSource::Kind::folder;
}

QJsonObject MediaSource::toJson() const {
  return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                     {QStringLiteral("kind"), mediaSourceKindRawValue(kind)},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("path"), path}};
}

MediaSource MediaSource::fromJson(const JsonReader& r) {
  MediaSource s;
  s.id = uuidOrFresh(r, QStringLiteral("id"));
  if (const auto raw = r.optionalString(QStringLiteral("kind"))) {
    const auto kind = mediaSourceKindFromRawValue(*raw);
    if (!kind)
      r.fail(QStringLiteral("kind"), QStringLiteral("unknown source kind \"%1\"").arg(*raw));
    s.kind = *kind;
  }
  s.path = r.stringOr(QStringLiteral("path"), {});
  if (const auto name = r.optionalString(QStringLiteral("name")))
    s.name = *name;
  else
    s.name = lastPathComponent(s.path);
  return s;
}
