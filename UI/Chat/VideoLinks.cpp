#include "UI/Chat/VideoLinks.h"

#include <QRegularExpression>

namespace VideoLinks {

namespace {

QString bareHost(const QUrl& url) {
  QString host = url.host().toLower();
  for (const QString& prefix : {QStringLiteral("www."), QStringLiteral("m.")})
    if (host.startsWith(prefix)) host = host.mid(prefix.size());
  return host;
}

}  // namespace

bool isPlatformPost(const QUrl& url) {
  if (!url.isValid() || !url.scheme().toLower().startsWith(QStringLiteral("http"))) return false;
  const QString host = bareHost(url);
  const QString path = url.path();
  const auto matches = [&](const char* pattern) {
    return QRegularExpression(QString::fromLatin1(pattern)).match(path).hasMatch();
  };
  if (host == QStringLiteral("youtube.com") || host == QStringLiteral("music.youtube.com"))
    return (path == QStringLiteral("/watch") && url.query().contains(QStringLiteral("v="))) ||
           matches("^/(shorts|live|embed)/[\\w-]+");
  if (host == QStringLiteral("youtu.be")) return matches("^/[\\w-]+");
  if (host == QStringLiteral("tiktok.com")) return matches("^/@[^/]+/video/\\d+");
  if (host == QStringLiteral("vm.tiktok.com") || host == QStringLiteral("vt.tiktok.com"))
    return matches("^/[\\w-]+");
  if (host == QStringLiteral("instagram.com")) return matches("^/(reel|reels|p|tv)/[\\w-]+");
  if (host == QStringLiteral("x.com") || host == QStringLiteral("twitter.com"))
    return matches("^/[^/]+/status/\\d+");
  if (host == QStringLiteral("vimeo.com")) return matches("^/\\d+");
  return false;
}

QList<Found> links(const QString& text) {
  QList<Found> out;
  if (!text.contains(QStringLiteral("://")) && !text.contains(QStringLiteral("www."))) return out;
  static const QRegularExpression candidate(
      QStringLiteral("(?:[A-Za-z][A-Za-z0-9+.-]*://|www\\.)[^\\s<>\"]+"));
  auto it = candidate.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    QString written = m.captured(0);
    // Sentence punctuation after a link is not part of it.
    while (!written.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(written.back()))
      written.chop(1);
    QString address = written;
    if (address.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
      address.prepend(QStringLiteral("https://"));
    const QUrl url(address, QUrl::StrictMode);
    if (!isPlatformPost(url)) continue;
    out.append({m.capturedStart(0), written.size(), url});
  }
  return out;
}

QString tidied(const QString& text) {
  static const QRegularExpression runs(QStringLiteral("[ \\t]{2,}"));
  static const QRegularExpression beforeBreak(QStringLiteral("[ \\t]+(?=\\n)"));
  QString out = text;
  out.replace(runs, QStringLiteral(" "));
  out.replace(beforeBreak, QString());
  return out.trimmed();
}

QString stripped(const QString& text) {
  QString out = text;
  const QList<Found> found = links(text);
  for (qsizetype i = found.size() - 1; i >= 0; --i) out.remove(found[i].start, found[i].length);
  return tidied(out);
}

}  // namespace VideoLinks
