#include "Engine/Library/RemoteMedia.h"

#include "Engine/Project/DiskGuard.h"
#include "Platform/BoundedRead.h"
#include "Platform/HostedCall.h"
#include "Platform/PublicHost.h"
#include "Platform/UserDefaults.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace RemoteMedia {

namespace {

const QString kDriveHost = QStringLiteral("drive.google.com");
const QString kDropboxDomain = QStringLiteral("dropbox.com");
constexpr qint64 kNeedBytes = 209'715'200;  // 200 MiB free before anything is requested
constexpr qint64 kSmallestFile = 1024;
constexpr int kLongestName = 200;  // characters kept of a saved name

const QString kAskForPath =
    QStringLiteral("Ask the user to download the file and give you the path instead.");

FetchError fail(const QString& message) { return FetchError{message}; }

const QHash<QString, QString>& extensionForMIME() {
  static const QHash<QString, QString> kTable = {
      {"video/mp4", "mp4"},        {"video/quicktime", "mov"}, {"video/x-m4v", "m4v"},
      {"video/x-matroska", "mkv"}, {"video/webm", "webm"},     {"audio/mpeg", "mp3"},
      {"audio/mp4", "m4a"},        {"audio/wav", "wav"},       {"audio/x-wav", "wav"},
      {"audio/aac", "aac"},        {"audio/flac", "flac"},     {"image/png", "png"},
      {"image/jpeg", "jpg"},       {"image/heic", "heic"},     {"image/gif", "gif"},
      {"image/webp", "webp"},      {"image/tiff", "tiff"}};
  return kTable;
}

bool isDrive(const QString& host) { return host.contains(kDriveHost); }
bool isDropbox(const QString& host) { return host.contains(kDropboxDomain); }

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A file name no server can turn into a path, a hidden file or a special name.
QString safeName(QString name) {
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QLatin1Char(':'), QLatin1Char('-'));
  name.replace(QLatin1Char('\\'), QLatin1Char('-'));
  name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
  // Bidirectional controls (marks, embeddings, overrides, isolates): a
  // right-to-left override (U+202E) before "4pm.exe" shows it as "exe.mp4".
  name.remove(QRegularExpression(
      QStringLiteral("[\\x{061C}\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
  name = name.trimmed();
  while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
  if (name.size() > kLongestName) {
    const QString ext = QFileInfo(name).suffix().left(16);
    name = name.left(kLongestName - ext.size() - 1) + (ext.isEmpty() ? QString() : "." + ext);
  }
  return name.isEmpty() ? QStringLiteral("download") : name;
}

QString freeDestination(const QDir& folder, const QString& name) {
  QString candidate = folder.filePath(name);
  const QFileInfo info(name);
  const QString base = info.completeBaseName(), ext = info.suffix();
  for (int n = 2; QFileInfo::exists(candidate); ++n)
    candidate = folder.filePath(base + QStringLiteral("-%1").arg(n) +
                                (ext.isEmpty() ? QString() : QStringLiteral(".") + ext));
  return candidate;
}

}  // namespace

QCoro::Task<std::optional<FetchError>> checkHost(QUrl url, bool allowPrivate) {
  if (allowPrivate) co_return std::nullopt;
  const std::optional<PublicHost::Refusal> refused = co_await PublicHost::refusal(url);
  if (!refused) co_return std::nullopt;
  if (refused->kind == PublicHost::Refusal::Kind::unresolved)
    co_return fail(QStringLiteral("Couldn't reach that link: ") + refused->detail);
  co_return fail(QStringLiteral("That link points at this computer or a private network, "
                                "which I don't fetch from. ") +
                 kAskForPath);
}

QString defaultFolder() {
  QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (downloads.isEmpty()) downloads = QDir::home().filePath(QStringLiteral("Downloads"));
  return QDir(downloads).filePath(QStringLiteral("qor"));
}

std::optional<QString> driveFileID(const QUrl& url) {
  const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (parts[i] != QLatin1String("d")) continue;
    if (i + 1 < parts.size() && parts[i + 1] != QLatin1String("view") && !parts[i + 1].isEmpty())
      return parts[i + 1];
    break;
  }
  const QUrlQuery query(url);
  if (query.hasQueryItem(QStringLiteral("id")))
    return query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
  return std::nullopt;
}

std::optional<QUrl> directURL(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
    return std::nullopt;
  const QString host = url.host().toLower();
  if (isDrive(host)) {
    const auto id = driveFileID(url);
    if (!id) return url;
    const QUrl direct(QStringLiteral("https://") + kDriveHost +
                      QStringLiteral("/uc?export=download&id=") + *id);
    if (!direct.isValid()) return std::nullopt;
    return direct;
  }
  if (isDropbox(host)) {
    QUrl rebuilt = url;
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("dl"));
    query.addQueryItem(QStringLiteral("dl"), QStringLiteral("1"));
    rebuilt.setQuery(query);
    return rebuilt.isValid() ? rebuilt : url;
  }
  return url;
}

QString privateLinkMessage(const QString& host) {
  if (isDrive(host))
    return QStringLiteral(
        "That Google Drive file isn't public — the link returns a sign-in page, and I can't sign "
        "in. Either ask the user to set the file to \"Anyone with the link\" and resend it, or "
        "have them download it to their computer and tell me the folder.");
  if (isDropbox(host))
    return QStringLiteral(
        "That Dropbox link isn't publicly shared — it returns a sign-in page. Ask the user to "
        "make it a shared link, or to download the file and tell me the folder.");
  return QStringLiteral(
      "That link needs a sign-in, so I can't fetch it. Ask the user to download the file and "
      "tell me where it landed.");
}

QString statusMessage(int status, const QString& host) {
  if (status == 401 || status == 403) return privateLinkMessage(host);
  if (status == 404)
    return QStringLiteral(
        "That link is dead (404). Ask the user to check it, or to download the file and give you "
        "the path.");
  return QStringLiteral("The server returned ") + QString::number(status) +
         QStringLiteral(" for that link. ") + kAskForPath;
}

QString htmlMessage(const QString& host) {
  if (isDrive(host) || isDropbox(host)) return privateLinkMessage(host);
  return QStringLiteral(
      "That link returned a web page, not a media file — it's probably the page the video sits "
      "on rather than the video itself. Ask the user for a direct link to the file, or have them "
      "download it and tell me the folder.");
}

bool isHTML(const QString& contentType) {
  const QString t = contentType.toLower();
  return t.contains(QLatin1String("text/html")) || t.contains(QLatin1String("application/xhtml"));
}

QString suggestedName(const QByteArray& disposition) {
  static const QRegularExpression kName(
      QStringLiteral("filename\\*?=\\s*(?:UTF-8'')?\"?([^\";]+)\"?"),
      QRegularExpression::CaseInsensitiveOption);
  const auto match = kName.match(QString::fromUtf8(disposition));
  if (!match.hasMatch()) return {};
  return QUrl::fromPercentEncoding(match.captured(1).toUtf8()).trimmed();
}

QString filename(const QString& contentType, const QUrl& requestURL, const QString& suggested) {
  QString name;
  if (!suggested.isEmpty() && suggested != QLatin1String("Unknown")) {
    name = suggested;
  } else {
    const QString last = requestURL.fileName();
    if (!last.isEmpty() && last != QLatin1String("/") && last != QLatin1String("uc")) name = last;
  }
  name = safeName(name);
  if (QFileInfo(name).suffix().isEmpty()) {
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    name += QStringLiteral(".") + extensionForMIME().value(type, QStringLiteral("mp4"));
  }
  return name;
}

// The byte cap of one body: the ceiling (the caller's, else the setting's,
// else the default), lowered to the folder's free space less the margin.
qint64 byteCap(const Options& options, const QString& folder) {
  qint64 ceiling = options.maxBytes;
  if (ceiling <= 0)
    ceiling = UserDefaults::standard().integer(QStringLiteral("qor.download.maxBytes"), 0);
  if (ceiling <= 0) ceiling = kDefaultMaxBytes;
  if (const auto free = DiskGuard::availableBytes(folder))
    ceiling = std::min(ceiling, std::max<qint64>(0, *free - DiskGuard::kSafetyMargin));
  return ceiling;
}

// "40 seconds" below two minutes, else whole minutes, rounded up.
QString durationText(qint64 ms) {
  if (ms < 120'000) {
    const qint64 seconds = std::max<qint64>(1, (ms + 999) / 1000);
    return QString::number(seconds) +
           (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
  }
  return QString::number((ms + 59'999) / 60'000) + QStringLiteral(" minutes");
}

QCoro::Task<Outcome> download(QString link, Options options) {
  const auto direct = directURL(link);
  if (!direct)
    co_return Outcome{{},
                      fail(QStringLiteral("That isn't a URL I can fetch — it needs to start with "
                                          "http:// or https://."))};
  const QString folderPath = options.folder.isEmpty() ? defaultFolder() : options.folder;
  try {
    DiskGuard::ensureWritable(folderPath, kNeedBytes);
  } catch (const DiskGuard::Failure& failure) {
    co_return Outcome{{}, fail(failure.message())};
  }
  const QDir folder(folderPath);
  const qint64 cap = byteCap(options, folderPath);
  const QDeadlineTimer deadline(std::max<qint64>(0, options.deadlineMs));
  const FetchError stoppedError =
      fail(QStringLiteral("The download was stopped; nothing was saved."));
  const FetchError lateError = fail(
      QStringLiteral("The download did not finish within ") + durationText(options.deadlineMs) +
      QStringLiteral(", so I stopped it and kept nothing. ") + kAskForPath);
  const FetchError largeError = fail(
      QStringLiteral("That file is larger than I can download here (") +
      DiskGuard::formatSize(cap) + QStringLiteral(" at most, set by the free space in ") +
      folderPath + QStringLiteral(" and the download limit), so I stopped and kept nothing. ") +
      kAskForPath);

  QNetworkAccessManager& network = HostedCall::network();  // the main thread's one manager
  QUrl url = *direct;
  for (int hop = 0;; ++hop) {
    if (options.cancel.isCancelled()) co_return Outcome{{}, stoppedError};
    if (deadline.hasExpired()) co_return Outcome{{}, lateError};
    if (hop > options.maxRedirects)
      co_return Outcome{{},
                        fail(QStringLiteral("That link redirects too many times. ") + kAskForPath)};
    if (auto refused = co_await checkHost(url, options.allowPrivate && options.allowPrivate(url)))
      co_return Outcome{{}, *refused};

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(options.timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) qor/1.0"));

    auto temp =
        std::make_shared<QTemporaryFile>(folder.filePath(QStringLiteral(".qor-download-XXXXXX")));
    if (!temp->open())
      co_return Outcome{{},
                        fail(QStringLiteral("Downloaded the file but couldn't save it to ") +
                             folderPath + QStringLiteral(": ") + temp->errorString())};
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    BoundedRead::Options limits;
    limits.cap = cap;
    limits.deadline = std::chrono::milliseconds(deadline.remainingTime());
    limits.cancel = options.cancel;
    limits.cancelPollMs = kCancelPollMs;
    // Only a 2xx body is kept: any other answer, or a page, is judged by its head.
    limits.judgeHead = [](const QNetworkReply& head) {
      return !isHTML(head.header(QNetworkRequest::ContentTypeHeader).toString());
    };
    limits.sink = temp.get();
    BoundedRead read(*reply, std::move(limits));
    co_await HostedCall::finish(*reply, read);

    using Dropped = BoundedRead::Dropped;
    const int status = read.status();
    const QString host = url.host();
    bool writeFailed = false;
    switch (read.dropped()) {
      case Dropped::cancelled:
        co_return Outcome{{}, stoppedError};
      case Dropped::deadline:
        co_return Outcome{{}, lateError};
      case Dropped::tooLarge:
        co_return Outcome{{}, largeError};
      case Dropped::writeFailed:
        writeFailed = true;  // told once the answer is judged, as before
        break;
      case Dropped::head:
      case Dropped::refusalCut:
      case Dropped::no:
        break;
    }
    if (status == 0 ||
        (read.dropped() == Dropped::no && reply->error() != QNetworkReply::NoError && status < 300))
      co_return Outcome{{},
                        fail(QStringLiteral("Couldn't reach that link: ") + reply->errorString())};
    if (isRedirect(status)) {
      const QUrl next =
          url.resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
      if (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https"))
        co_return Outcome{
            {},
            fail(QStringLiteral("That link redirects somewhere I can't fetch. ") + kAskForPath)};
      url = next;
      continue;
    }
    if (status >= 400) co_return Outcome{{}, fail(statusMessage(status, host))};
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (isHTML(contentType)) co_return Outcome{{}, fail(htmlMessage(host))};
    if (status < 200 || status >= 300) co_return Outcome{{}, fail(statusMessage(status, host))};
    if (writeFailed || !temp->flush())
      co_return Outcome{{},
                        fail(QStringLiteral("Downloaded the file but couldn't save it to ") +
                             folderPath + QStringLiteral(": ") + temp->errorString())};
    if (temp->size() < kSmallestFile)
      co_return Outcome{
          {},
          fail(QStringLiteral("That link returned an empty file. It's probably a preview page "
                              "rather than the media itself — ask the user to download it and "
                              "give you the file path."))};

    const QString name =
        filename(contentType, url, suggestedName(reply->rawHeader("Content-Disposition")));
    temp->close();
    // rename() never replaces a file: a name taken meanwhile moves on to the next.
    for (int attempt = 0; attempt < 100; ++attempt) {
      const QString destination = freeDestination(folder, name);
      if (QFile::rename(temp->fileName(), destination)) {
        temp->setAutoRemove(false);
        co_return Outcome{destination, std::nullopt};
      }
      if (!QFileInfo::exists(destination)) break;
    }
    co_return Outcome{{},
                      fail(QStringLiteral("Downloaded the file but couldn't save it to ") +
                           folderPath + QStringLiteral(": ") + temp->errorString())};
  }
}

}  // namespace RemoteMedia
