// The catalogue: strict decoding, loading, lookups, and the refresh from the
// service's metadata.
#include "Engine/Typography/FontService.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <set>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerTypographyResources() { Q_INIT_RESOURCE(typography); }

namespace QorFonts {
namespace {

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

constexpr qint64 kStaleSeconds = 604800;
constexpr qsizetype kMinimumFamilies = 501;
const char* const kShippedCatalog = ":/fonts/GoogleFontsCatalog.json";

// Guards cachedCatalog.
QMutex catalogLock;
std::optional<QList<Family>> cachedCatalog;

std::optional<qint64> integerOf(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
  return qint64(d);
}

// Optional fields: missing or null is none; any other type is a failure.
template <class T, class Read>
bool readOptional(const QJsonObject& o, const char* key, std::optional<T>& out, Read read) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return true;
  std::optional<T> value = read(v);
  if (!value) return false;
  out = value;
  return true;
}

std::optional<Family> decodeFamily(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  Family f;
  const QJsonValue name = o.value(QLatin1String("family"));
  const QJsonValue weights = o.value(QLatin1String("weights"));
  const QJsonValue italics = o.value(QLatin1String("italics"));
  const QJsonValue axes = o.value(QLatin1String("axes"));
  if (!name.isString() || !weights.isArray() || !italics.isBool() || !axes.isArray())
    return std::nullopt;
  f.family = name.toString();
  f.italics = italics.toBool();
  const auto string = [](const QJsonValue& v) {
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
  };
  const auto number = [](const QJsonValue& v) {
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
  };
  if (!readOptional(o, "category", f.category, string) ||
      !readOptional(o, "popularity", f.popularity, integerOf) ||
      !readOptional(o, "width", f.width, number) ||
      !readOptional(o, "thickness", f.thickness, number))
    return std::nullopt;
  for (const QJsonValue& w : weights.toArray()) {
    const std::optional<qint64> weight = integerOf(w);
    if (!weight || *weight < INT_MIN || *weight > INT_MAX) return std::nullopt;
    f.weights.append(int(*weight));
  }
  for (const QJsonValue& a : axes.toArray()) {
    const QJsonObject axis = a.toObject();
    const QJsonValue tag = axis.value(QLatin1String("tag"));
    const QJsonValue min = axis.value(QLatin1String("min"));
    const QJsonValue max = axis.value(QLatin1String("max"));
    if (!a.isObject() || !tag.isString() || !min.isDouble() || !max.isDouble()) return std::nullopt;
    f.axes.append({tag.toString(), min.toDouble(), max.toDouble()});
  }
  return f;
}

std::optional<QList<Family>> nonEmptyCatalogAt(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  std::optional<QList<Family>> families = decodeCatalog(file.readAll());
  if (!families || families->isEmpty()) return std::nullopt;
  return families;
}

QString catalogPath() { return fontsDirectory() + QStringLiteral("/catalog.json"); }

}  // namespace

QJsonObject Family::toJson() const {
  QJsonObject o{{QStringLiteral("family"), family}, {QStringLiteral("italics"), italics}};
  QJsonArray w;
  for (int weight : weights) w.append(weight);
  o.insert(QStringLiteral("weights"), w);
  QJsonArray a;
  for (const Axis& axis : axes)
    a.append(QJsonObject{{QStringLiteral("tag"), axis.tag},
                         {QStringLiteral("min"), axis.min},
                         {QStringLiteral("max"), axis.max}});
  o.insert(QStringLiteral("axes"), a);
  if (category) o.insert(QStringLiteral("category"), *category);
  if (popularity) o.insert(QStringLiteral("popularity"), double(*popularity));
  if (width) o.insert(QStringLiteral("width"), *width);
  if (thickness) o.insert(QStringLiteral("thickness"), *thickness);
  return o;
}

std::optional<QList<Family>> decodeCatalog(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  QList<Family> out;
  for (const QJsonValue& v : doc.array()) {
    std::optional<Family> f = decodeFamily(v);
    if (!f) return std::nullopt;
    out.append(std::move(*f));
  }
  return out;
}

QList<Family> catalog() {
  QMutexLocker lock(&catalogLock);
  if (cachedCatalog) return *cachedCatalog;
  registerTypographyResources();
  for (const QString& source : {catalogPath(), QString::fromLatin1(kShippedCatalog)}) {
    if (std::optional<QList<Family>> families = nonEmptyCatalogAt(source)) {
      cachedCatalog = std::move(families);
      return *cachedCatalog;
    }
  }
  cachedCatalog = QList<Family>();
  return *cachedCatalog;
}

void reloadCatalog() {
  QMutexLocker lock(&catalogLock);
  cachedCatalog.reset();
}

std::optional<Family> family(const QString& name) {
  for (const Family& f : catalog())
    if (f.family.compare(name, Qt::CaseInsensitive) == 0) return f;
  return std::nullopt;
}

QStringList closestFamilies(const QString& name) {
  QStringList out;
  const QString needle = name.toLower().left(4);
  if (needle.isEmpty()) return out;
  for (const Family& f : catalog()) {
    if (f.family.toLower().contains(needle)) out.append(f.family);
    if (out.size() == 3) break;
  }
  return out;
}

QString fontsDirectory() {
  const QString dir = AppPaths::dataRoot() + QStringLiteral("/fonts");
  AppPaths::makeFolder(dir);
  return dir;
}

std::optional<QUrl> serviceURL() {
  QString text = qEnvironmentVariable("QOR_FONTS_URL").trimmed();
  if (text.isEmpty())
    text = UserDefaults::standard().string(QStringLiteral("qor.fonts.url")).trimmed();
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
  // Plain http is for a stand-in on this computer only.
  if (url.scheme() != u"https" && !(url.scheme() == u"http" && isLoopbackHost(url.host())))
    return std::nullopt;
  QString path = url.path();
  while (path.endsWith(u'/')) path.chop(1);
  url.setPath(path);
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

bool isStale(const std::optional<QDateTime>& modified, const QDateTime& now) {
  if (!modified || !modified->isValid()) return true;
  return modified->secsTo(now) >= kStaleSeconds;
}

std::optional<QList<Family>> familiesFromMetadata(const QByteArray& body) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(body);
  if (utf8.hasError()) return std::nullopt;
  qsizetype start = 0;
  while (start < text.size() && text[start] != u'[' && text[start] != u'{') ++start;
  if (start == text.size()) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(text.mid(start).toUtf8());
  if (!doc.isObject()) return std::nullopt;
  QList<Family> out;
  for (const QJsonValue& element :
       doc.object().value(QLatin1String("familyMetadataList")).toArray()) {
    const QJsonObject e = element.toObject();
    if (!e.value(QLatin1String("family")).isString()) continue;
    Family f;
    f.family = e.value(QLatin1String("family")).toString();
    if (e.value(QLatin1String("category")).isString())
      f.category = e.value(QLatin1String("category")).toString();
    f.popularity = integerOf(e.value(QLatin1String("popularity")));
    const QJsonObject fonts = e.value(QLatin1String("fonts")).toObject();
    std::set<int> weights;
    for (const QString& key : fonts.keys()) {
      QString number = key;
      if (number.endsWith(u'i')) {
        number.chop(1);
        f.italics = true;
      }
      bool ok = false;
      const int w = number.toInt(&ok, 10);
      if (ok) weights.insert(w);
    }
    f.weights = QList<int>(weights.begin(), weights.end());
    QStringList keys = fonts.keys();
    std::sort(keys.begin(), keys.end(), std::greater<QString>());
    for (const QString& key : keys) {
      const QJsonObject style = fonts.value(key).toObject();
      if (!style.value(QLatin1String("width")).isDouble()) continue;
      f.width = style.value(QLatin1String("width")).toDouble();
      if (style.value(QLatin1String("thickness")).isDouble())
        f.thickness = style.value(QLatin1String("thickness")).toDouble();
      break;
    }
    for (const QJsonValue& a : e.value(QLatin1String("axes")).toArray()) {
      const QJsonObject axis = a.toObject();
      if (!axis.value(QLatin1String("tag")).isString()) continue;
      // A non-numeric bound passes through and fails the strict decoding.
      const auto bound = [&axis](const char* key) {
        const QJsonValue v = axis.value(QLatin1String(key));
        return v.isDouble() ? v.toDouble() : (v.isUndefined() ? 0.0 : std::nan(""));
      };
      f.axes.append({axis.value(QLatin1String("tag")).toString(), bound("min"), bound("max")});
    }
    out.append(f);
  }
  return out;
}

void refreshCatalogIfStale() {
  const QFileInfo info(catalogPath());
  std::optional<QDateTime> modified;
  if (info.exists()) modified = info.lastModified();
  if (!isStale(modified, QDateTime::currentDateTime())) return;
  refreshCatalog();  // runs on by itself; nothing waits for it
}

QCoro::Task<bool> refreshCatalog() {
  const std::optional<QUrl> base = serviceURL();
  if (!base) co_return false;
  QUrl url = *base;
  url.setPath(url.path() + QStringLiteral("/metadata/fonts"));
  // Tasks and futures are named before their awaits: g++ 12 destroys some
  // temporaries of an awaited expression twice.
  QCoro::Task<Fetched> fetching = fetch(url, QByteArray(), kMaxMetadataBytes);
  const Fetched fetched = co_await std::move(fetching);
  if (fetched.transportError || fetched.tooLarge || fetched.status != 200) co_return false;
  const QByteArray body = fetched.body;
  QFuture<bool> writing = QtConcurrent::run([body] {
    const std::optional<QList<Family>> families = familiesFromMetadata(body);
    if (!families || families->size() < kMinimumFamilies) return false;
    QJsonArray array;
    for (const Family& f : *families) {
      QJsonObject o = f.toJson();
      // The refresh writes every key, null where a value is missing.
      for (const char* key : {"category", "popularity", "width", "thickness"})
        if (!o.contains(QLatin1String(key))) o.insert(QLatin1String(key), QJsonValue::Null);
      array.append(o);
    }
    AtomicFile::write(catalogPath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
    reloadCatalog();
    return true;
  });
  const bool written = co_await writing;
  co_return written;
}

}  // namespace QorFonts
