#include "Engine/Typography/FontService.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <memory>

namespace QorFonts {
namespace {

constexpr int kTimeoutMs = 20000;

QNetworkAccessManager* network() {
  Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
  return manager;
}

}  // namespace

QCoro::Task<Fetched> fetch(QUrl url, QByteArray userAgent, qint64 maxBytes) {
  QNetworkRequest request(url);
  if (!userAgent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(kTimeoutMs);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network()->get(request),
                                                                 [](QNetworkReply* r) {
                                                                   r->disconnect();
                                                                   r->deleteLater();
                                                                 });
  bool tooLarge = false;
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [&tooLarge, maxBytes, r = reply.get()](qint64 received, qint64 total) {
                     if (received > maxBytes || total > maxBytes) {
                       tooLarge = true;
                       r->abort();
                     }
                   });
  co_await reply.get();
  Fetched out;
  out.tooLarge = tooLarge;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (tooLarge) co_return out;
  if (!status.isValid()) {
    out.transportError = reply->errorString();
    co_return out;
  }
  const QNetworkReply::NetworkError error = reply->error();
  // The connection failed or timed out mid-reply.
  if (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) {
    out.transportError = reply->errorString();
    co_return out;
  }
  out.status = status.toInt();
  out.body = reply->readAll();
  co_return out;
}

}  // namespace QorFonts
