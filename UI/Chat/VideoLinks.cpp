#include "UI/Chat/VideoLinks.h"

#include "Engine/Links/LinkFetch.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace VideoLinks {

// One host table for the chat and the link fetcher.
bool isPlatformPost(const QUrl& url) { return LinkFetch::isPlatformPost(url); }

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

QString label(const QUrl& url) {
  const QString shown = url.host() + url.path();
  const QUrlQuery query(url);
  const QString id = query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded).trimmed();
  if (id.isEmpty()) return shown;
  return shown + QStringLiteral("?v=") + id;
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
