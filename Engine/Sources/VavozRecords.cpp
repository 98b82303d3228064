// The readers of Vavoz replies: drives, workspaces, assets and the shapes of
// a search reply.

#include "Engine/Sources/Vavoz.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// A present value (not missing, not null).
bool present(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

// The reader of an optional member: nothing when missing or null, a failure
// when present with another type.
struct Optional {
  const QJsonObject& o;
  bool ok = true;

  std::optional<QString> text(const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!present(v)) return std::nullopt;
    if (!v.isString()) ok = false;
    return v.toString();
  }
  std::optional<double> number(const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!present(v)) return std::nullopt;
    if (!v.isDouble()) ok = false;
    return v.toDouble();
  }
  std::optional<qint64> integer(const char* key) {
    const std::optional<double> d = number(key);
    if (!d) return std::nullopt;
    // Refused before the cast: a number past the 64-bit range cannot be one.
    if (std::trunc(*d) != *d || std::abs(*d) > 9.007199254740992e15) {
      ok = false;
      return std::nullopt;
    }
    return qint64(*d);
  }
  std::optional<QStringList> texts(const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!present(v)) return std::nullopt;
    QStringList out;
    if (!v.isArray()) ok = false;
    for (const QJsonValue& e : v.toArray()) {
      if (!e.isString()) ok = false;
      out.append(e.toString());
    }
    return out;
  }
};

// "objects": names as strings, or objects naming a thing by "name" or else
// "label" (others skipped); anything else reads as none.
std::optional<QStringList> objectNames(const QJsonValue& v) {
  if (!v.isArray()) return std::nullopt;
  const QJsonArray array = v.toArray();
  QStringList names;
  const bool allText =
      std::all_of(array.begin(), array.end(), [](const QJsonValue& e) { return e.isString(); });
  if (allText && !array.isEmpty()) {
    for (const QJsonValue& e : array) names.append(e.toString());
    return names;
  }
  for (const QJsonValue& e : array) {
    if (!e.isObject()) return std::nullopt;
    const QJsonObject o = e.toObject();
    if (const QJsonValue n = o.value(QLatin1String("name")); n.isString())
      names.append(n.toString());
    else if (const QJsonValue l = o.value(QLatin1String("label")); l.isString())
      names.append(l.toString());
  }
  return names;
}

std::optional<QJsonValue> parse(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  if (doc.isArray()) return QJsonValue(doc.array());
  return QJsonValue(doc.object());
}

}  // namespace

QJsonObject Vavoz::Drive::toJson() const {
  return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

std::optional<Vavoz::Drive> Vavoz::Drive::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const QJsonValue id = o.value(QLatin1String("id"));
  const QJsonValue name = o.value(QLatin1String("name"));
  if (!id.isString() || !name.isString()) return std::nullopt;
  return Drive{id.toString(), name.toString()};
}

std::optional<QList<Vavoz::Drive>> Vavoz::readDrives(const QJsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  QList<Drive> drives;
  for (const QJsonValue& e : value.toArray()) {
    const std::optional<Drive> drive = Drive::fromJson(e);
    if (!drive) return std::nullopt;  // one bad drive spoils its list
    drives.append(*drive);
  }
  return drives;
}

std::optional<QList<Vavoz::Raw>> Vavoz::readRawWorkspaces(const QByteArray& body) {
  const std::optional<QJsonValue> root = parse(body);
  if (!root) return std::nullopt;
  const auto readArray = [](const QJsonValue& v) -> std::optional<QList<Raw>> {
    if (!v.isArray()) return std::nullopt;
    QList<Raw> out;
    for (const QJsonValue& e : v.toArray()) {
      if (!e.isObject()) return std::nullopt;
      const QJsonObject o = e.toObject();
      const QJsonValue id = o.value(QLatin1String("id"));
      if (!id.isString()) return std::nullopt;
      Optional member{o};
      Raw raw;
      raw.workspace.id = id.toString();
      raw.workspace.name = member.text("name").value_or(QStringLiteral("Workspace"));
      if (!member.ok) return std::nullopt;
      const QJsonValue drives = o.value(QLatin1String("drives"));
      if (present(drives)) {
        const std::optional<QList<Drive>> list = readDrives(drives);
        if (!list) return std::nullopt;
        raw.workspace.drives = *list;
        raw.listedDrives = !list->isEmpty();
      }
      out.append(raw);
    }
    return out;
  };
  if (root->isArray()) return readArray(*root);
  // An object whose every member is such an array: the first member in
  // sorted key order (QJsonObject keeps its keys sorted).
  const QJsonObject object = root->toObject();
  std::optional<QList<Raw>> first;
  for (auto it = object.begin(); it != object.end(); ++it) {
    std::optional<QList<Raw>> list = readArray(it.value());
    if (!list) return std::nullopt;
    if (!first) first = std::move(list);
  }
  return first;
}

std::optional<QList<Vavoz::Workspace>> Vavoz::readWorkspaces(const QByteArray& body) {
  const std::optional<QList<Raw>> raws = readRawWorkspaces(body);
  if (!raws) return std::nullopt;
  QList<Workspace> out;
  for (const Raw& r : *raws) out.append(r.workspace);
  return out;
}

std::optional<Vavoz::Asset> Vavoz::Asset::fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const QJsonValue id = o.value(QLatin1String("id"));
  if (!id.isString()) return std::nullopt;
  Optional member{o};
  Asset a;
  a.id = id.toString();
  a.driveID = member.text("drive_id").value_or(QString());
  a.name = member.text("name").value_or(QString());
  a.path = member.text("path").value_or(QString());
  a.type = member.text("type");
  a.sizeBytes = member.integer("size_bytes");
  a.proxy = member.text("proxy");
  a.previewImages = member.texts("preview_images");
  a.transcriptionID = member.text("transcription_id");
  a.objects = objectNames(o.value(QLatin1String("objects")));
  a.ocr = member.text("ocr");
  a.score = member.number("score");
  if (!member.ok) return std::nullopt;
  return a;
}

bool Vavoz::Asset::looksLikeVideo() const {
  if (!type) return true;
  if (type->toLower().contains(QLatin1String("video"))) return true;
  static const QSet<QString> kVideo = {"mov", "mp4", "m4v", "mxf", "avi", "mkv", "braw", "r3d"};
  const QString last = path.mid(path.lastIndexOf(u'/') + 1);
  const qsizetype dot = last.lastIndexOf(u'.');
  return dot >= 0 && kVideo.contains(last.mid(dot + 1).toLower());
}

// The reply shapes, tried in order: an array of assets or of rows
// {"asset": …} (element by element: an element that does not read is
// skipped, not the reply); an object whose first member of "results",
// "items", "assets" and "data" holding an array gives its assets (even
// none). Anything else gives nothing.
QList<Vavoz::Asset> Vavoz::readSearchReply(const QByteArray& body) {
  const std::optional<QJsonValue> root = parse(body);
  if (!root) return {};
  QList<Asset> assets;
  if (root->isArray()) {
    for (const QJsonValue& e : root->toArray()) {
      const QJsonObject o = e.toObject();
      if (o.contains(QLatin1String("id"))) {
        if (auto a = Asset::fromJson(e)) assets.append(*a);
      } else if (auto a = Asset::fromJson(o.value(QLatin1String("asset")))) {
        assets.append(*a);
      }
    }
  } else {
    const QJsonObject o = root->toObject();
    for (const char* key : {"results", "items", "assets", "data"}) {
      const QJsonValue member = o.value(QLatin1String(key));
      if (!member.isArray()) continue;
      for (const QJsonValue& e : member.toArray())
        if (auto a = Asset::fromJson(e)) assets.append(*a);
      break;
    }
  }
  QList<Asset> videos;
  for (const Asset& a : assets)
    if (a.looksLikeVideo()) videos.append(a);
  return videos;
}

namespace {

QJsonObject searchBody(const QString& query, const QString& driveID, int limit) {
  return QJsonObject{{QStringLiteral("query"), query},
                     {QStringLiteral("drive_id"), driveID},
                     {QStringLiteral("limit"), limit}};
}

}  // namespace

// Arguments are made before co_await: a braced list or a string literal
// converted inside one trips g++ 12 ("array used as initializer").
QCoro::Task<Vavoz::Result<QList<Vavoz::Asset>>> Vavoz::search(QString query, Drive drive,
                                                              int limit) {
  const QJsonObject body = searchBody(query, drive.id, limit);
  const QByteArray post("POST");
  QStringList path;
  path << QString::fromUtf8("search");
  const Result<QByteArray> reply = co_await request(path, post, body, std::nullopt);
  if (!reply.ok()) co_return Result<QList<Asset>>{std::nullopt, reply.failure};
  co_return Result<QList<Asset>>{readSearchReply(*reply.value), std::nullopt};
}
