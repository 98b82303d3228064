// Font files: names, downloads from the service, registration for the
// process, availability, and the families a project needs.
#include "Engine/Model/ProjectState.h"
#include "Engine/Motion/MotionAddressing.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/Typography/FontService.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/AtomicFile.h"
#include "Platform/Text/FontFaces.h"
#include "Platform/Text/FontNames.h"
#include "Platform/UserDefaults.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace QorFonts {
namespace {

const QByteArray kUserAgent("curl/8.4.0");

// The files registered by this process, by canonical path, with the font
// database's id of each (-1 when the database refused the file); guarded
// by registeredLock.
QMutex registeredLock;
QHash<QString, int> registered;

void registerFile(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return;
  {
    QMutexLocker lock(&registeredLock);
    if (registered.contains(canonical)) return;
    registered.insert(canonical, -1);
  }
  const int id = QFontDatabase::addApplicationFont(canonical);
  QMutexLocker lock(&registeredLock);
  if (const auto it = registered.find(canonical); it != registered.end()) *it = id;
}

FontError failed(const QString& reason) {
  return {FontError::Kind::downloadFailed, {}, {}, reason};
}

// The host a font file may come from: the service's own, or the files host
// of the settings (over https only).
bool isAllowedFontURL(const QUrl& url, const QUrl& base) {
  if (!url.isValid() || !url.userInfo().isEmpty()) return false;
  if (url.scheme() == base.scheme() && url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
      url.port(-1) == base.port(-1))
    return true;
  QString filesHost = qEnvironmentVariable("QOR_FONTS_FILE_HOST").trimmed();
  if (filesHost.isEmpty())
    filesHost = UserDefaults::standard().string(QStringLiteral("qor.fonts.fileHost")).trimmed();
  return url.scheme() == u"https" && !filesHost.isEmpty() &&
         url.host().compare(filesHost, Qt::CaseInsensitive) == 0 && url.port(-1) == -1;
}

struct Bytes {
  QByteArray bytes;
  std::optional<FontError> error;
};

// The bytes of one TrueType file of a catalogue family, from its stylesheet.
QCoro::Task<Bytes> download(QString family, int weight, bool italic) {
  const QString weightText = QString::number(weight);
  const std::optional<QUrl> base = serviceURL();
  if (!base) co_return Bytes{{}, failed(QStringLiteral("bad url for ") + family)};
  QString query = QStringLiteral("family=") + QString(family).replace(u' ', u'+') + u':' +
                  (italic ? QStringLiteral("ital,wght@1,") : QStringLiteral("wght@")) + weightText;
  QUrl sheetURL = *base;
  sheetURL.setPath(base->path() + QStringLiteral("/css2"));
  sheetURL.setQuery(query, QUrl::StrictMode);
  if (!sheetURL.isValid()) co_return Bytes{{}, failed(QStringLiteral("bad url for ") + family)};

  // Tasks and futures are named before their awaits: g++ 12 destroys some
  // temporaries of an awaited expression twice.
  QCoro::Task<Fetched> sheetFetch = fetch(sheetURL, kUserAgent, kMaxStylesheetBytes);
  const Fetched sheet = co_await std::move(sheetFetch);
  if (sheet.transportError)
    co_return Bytes{{}, FontError{FontError::Kind::transport, {}, {}, *sheet.transportError}};
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString css = utf8.decode(sheet.body);
  if (sheet.tooLarge || sheet.status != 200 || utf8.hasError())
    co_return Bytes{
        {}, failed(QStringLiteral("catalog lookup for ") + family + QStringLiteral(" failed"))};

  static const QRegularExpression source(QStringLiteral("https?://[^)]+\\.ttf"));
  const QRegularExpressionMatch match = source.match(css);
  const QUrl fontURL(match.hasMatch() ? match.captured(0) : QString(), QUrl::StrictMode);
  if (!match.hasMatch() || !fontURL.isValid() || fontURL.host().isEmpty())
    co_return Bytes{{},
                    failed(family + QStringLiteral(" has no TTF variant at weight ") + weightText)};
  if (!isAllowedFontURL(fontURL, *base))
    co_return Bytes{
        {},
        failed(family + QStringLiteral(" ") + weightText +
               QStringLiteral(" download refused: the file is not on the font service"))};

  QCoro::Task<Fetched> fontFetch = fetch(fontURL, QByteArray(), kMaxFontBytes);
  const Fetched font = co_await std::move(fontFetch);
  if (font.transportError)
    co_return Bytes{{}, FontError{FontError::Kind::transport, {}, {}, *font.transportError}};
  if (font.tooLarge || font.status != 200 || font.body.size() <= 1000)
    co_return Bytes{{}, failed(family + u' ' + weightText + QStringLiteral(" download failed"))};
  co_return Bytes{font.body, std::nullopt};
}

// Downloads, checks and writes one missing file. Requests for one path that
// overlap share the first one's work (main thread).
QCoro::Task<std::optional<FontError>> obtain(QString path, QString family, int weight,
                                             bool italic) {
  using Outcome = std::optional<FontError>;
  static QHash<QString, QFuture<Outcome>> inFlight;
  if (const auto it = inFlight.constFind(path); it != inFlight.constEnd()) {
    const QFuture<Outcome> shared = *it;
    const Outcome sharedOutcome = co_await shared;
    co_return sharedOutcome;
  }
  auto promise = std::make_shared<QPromise<Outcome>>();
  promise->start();
  inFlight.insert(path, promise->future());

  Outcome outcome;
  QCoro::Task<Bytes> downloading = download(family, weight, italic);
  const Bytes got = co_await std::move(downloading);
  if (got.error) {
    outcome = got.error;
  } else {
    const QByteArray bytes = got.bytes;
    const QString reason = family + u' ' + QString::number(weight) +
                           QStringLiteral(" download is not a readable font");
    QFuture<Outcome> checking = QtConcurrent::run([bytes, path, reason]() -> Outcome {
      if (!FontFaces::isReadableFont(bytes)) return failed(reason);
      const AtomicFile::Result written = AtomicFile::write(path, bytes);
      if (!written.ok()) return FontError{FontError::Kind::file, {}, {}, written.errorText};
      return std::nullopt;
    });
    outcome = co_await checking;
  }
  inFlight.remove(path);
  promise->addResult(outcome);
  promise->finish();
  co_return outcome;
}

// The file's path when it lies inside the fonts folder.
std::optional<QString> fontPath(const QString& family, int weight, bool italic) {
  const std::optional<QString> name = fontFileName(family, weight, italic);
  if (!name) return std::nullopt;
  const QString folder = QFileInfo(fontsDirectory()).canonicalFilePath();
  if (folder.isEmpty()) return std::nullopt;
  const QString path = folder + u'/' + *name;
  const QFileInfo info(path);
  // A link that leads out of the folder is not used.
  if (info.exists() && !info.canonicalFilePath().startsWith(folder + u'/')) return std::nullopt;
  return path;
}

}  // namespace

QString FontError::errorDescription() const {
  switch (kind) {
    case Kind::unknownFamily: {
      QString text = u'\'' + name + QStringLiteral("' is not in the Google Fonts catalog.");
      if (!closest.isEmpty())
        text += QStringLiteral(" Closest matches: ") + closest.join(QStringLiteral(", ")) + u'.';
      return text;
    }
    case Kind::downloadFailed:
      return QStringLiteral("Font download failed: ") + reason;
    case Kind::transport:
    case Kind::file:
      return reason;
  }
  return reason;
}

QList<int> resolvedWeights(const QList<int>& availableWeights, const QList<int>& requested) {
  const QList<int> available = availableWeights.isEmpty() ? QList<int>{400} : availableWeights;
  if (requested.isEmpty()) return {available.first()};
  QList<int> out;
  for (int want : requested) {
    int best = available.first();
    for (int w : available)
      if (std::abs(w - want) < std::abs(best - want)) best = w;
    if (!out.contains(best)) out.append(best);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<QString> fontFileName(const QString& family, int weight, bool italic) {
  const QString stem = QString(family).remove(u' ');
  if (stem.isEmpty()) return std::nullopt;
  for (const QChar c : stem) {
    const bool safe = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                      (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
    if (!safe) return std::nullopt;
  }
  return stem + u'-' + QString::number(weight) + (italic ? QStringLiteral("i") : QString()) +
         QStringLiteral(".ttf");
}

QCoro::Task<Ensured> ensure(QString name, QList<int> weights, bool italic) {
  const std::optional<Family> found = family(name);
  if (!found)
    co_return Ensured{{},
                      FontError{FontError::Kind::unknownFamily, name, closestFamilies(name), {}}};
  const QList<int> resolved = resolvedWeights(found->weights, weights);
  QList<bool> styles{false};
  if (found->italics && italic) styles.append(true);
  bool downloaded = false;
  for (int weight : resolved) {
    for (bool style : styles) {
      const std::optional<QString> path = fontPath(found->family, weight, style);
      if (!path)
        co_return Ensured{resolved, failed(QStringLiteral("bad file name for ") + found->family)};
      if (!QFileInfo::exists(*path)) {
        QCoro::Task<std::optional<FontError>> obtaining =
            obtain(*path, found->family, weight, style);
        const std::optional<FontError> error = co_await std::move(obtaining);
        if (error) co_return Ensured{resolved, error};
        downloaded = true;
      }
      registerFile(*path);
    }
  }
  if (downloaded) MotionRenderer::fontsRegistered();
  co_return Ensured{resolved, std::nullopt};
}

void registerCached() {
  const QDir folder(fontsDirectory());
  const QString inside = folder.canonicalPath() + u'/';
  for (const QFileInfo& entry : folder.entryInfoList(QDir::Files, QDir::NoSort))
    if (entry.suffix().toLower() == u"ttf" && entry.canonicalFilePath().startsWith(inside))
      registerFile(entry.filePath());
}

void forgetRegistered() {
  QHash<QString, int> forgotten;
  {
    QMutexLocker lock(&registeredLock);
    forgotten.swap(registered);
  }
  for (const int id : std::as_const(forgotten))
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
  MotionRenderer::fontsRegistered();
}

bool isAvailable(const QString& name) {
  for (const QString& f : QFontDatabase::families())
    if (f.compare(name, Qt::CaseInsensitive) == 0) return true;
  return FontNames::faceNamed(name).has_value();
}

QCoro::Task<void> ensureFamilies(ProjectState document) {
  QStringList names;
  for (const MotionClip& clip : document.motions)
    for (const MotionLayer& top : clip.spec.layers)
      for (const MotionLayer& layer : MotionAddressing::allLayers(top))
        if (layer.fontName && !names.contains(*layer.fontName)) names.append(*layer.fontName);
  const QList<int> regularAndBold{400, 700};
  for (const QString& name : names) {
    if (isAvailable(name)) continue;
    QCoro::Task<Ensured> ensuring = ensure(name, regularAndBold, false);
    co_await std::move(ensuring);  // a failure leaves the family unavailable
  }
}

}  // namespace QorFonts
