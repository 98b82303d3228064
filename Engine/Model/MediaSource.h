#pragma once
// A drive or folder attached to the library without importing it; the
// library browses its media in place.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class JsonReader;

struct MediaSource {
  enum class Kind { vavoz, googleDrive, dropbox, oneDrive, box, iCloud, volume, folder };

  QUuid id = QUuid::createUuid();
  Kind kind = Kind::folder;
  QString name;  // shown to the user
  QString path;  // absolute file-system path of the source's root folder

  bool operator==(const MediaSource&) const = default;
  // All four keys, kind as its raw text.
  QJsonObject toJson() const;
  // Missing "id" gives a fresh id, "kind" folder, "path" empty and "name"
  // the last component of the path; an unknown "kind" text fails.
  static MediaSource fromJson(const JsonReader& reader);
};

// The eight kinds in declaration order.
const QList<MediaSource::Kind>& allMediaSourceKinds();
QString mediaSourceKindRawValue(MediaSource::Kind kind);
std::optional<MediaSource::Kind> mediaSourceKindFromRawValue(const QString& raw);
// The name people read for a kind: "Vavoz", "Google Drive", "Dropbox",
// "OneDrive", "Box", "iCloud Drive", "Drive" (a volume), "Folder".
QString mediaSourceKindLabel(MediaSource::Kind kind);
// Cloud kinds (vavoz through iCloud) get the placeholder size rule when scanned.
bool isCloudMediaSourceKind(MediaSource::Kind kind);
