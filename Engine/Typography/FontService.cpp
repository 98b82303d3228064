#include "Engine/Typography/FontService.h"

#include "Platform/BoundedRead.h"
#include "Platform/HostedCall.h"

#include <qcoro/qcorotimer.h>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>

namespace QorFonts {
namespace {

constexpr int kTimeoutMs = 20000;
// The whole request, head and body: a reply that drips a byte now and then
// never trips the silence limit above.
constexpr std::chrono::milliseconds kDeadline{300'000};

}  // namespace

QCoro::Task<Fetched> fetch(QUrl url, QByteArray userAgent, qint64 maxBytes) {
  QNetworkRequest request(url);
  if (!userAgent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(kTimeoutMs);
  const HostedCall::ReplyPtr reply(HostedCall::network().get(request));
  QNetworkReply* const r = reply.get();
  BoundedRead::Options options;
  options.cap = maxBytes;
  options.deadline = HostedCall::deadlineOf(kDeadline);
  options.keeps = [](int) { return true; };  // the caller judges the status
  Fetched out;
  {
    // Ended with this block, before the reply is handed to deleteLater.
    BoundedRead read(*r, std::move(options));
    co_await HostedCall::finish(*r, read);
    switch (read.dropped()) {
      case BoundedRead::Dropped::tooLarge:
        out.tooLarge = true;
        co_return out;
      case BoundedRead::Dropped::deadline:
        out.transportError = QStringLiteral("The font service did not answer in time");
        co_return out;
      default:
        break;
    }
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
      out.transportError = r->errorString();
      co_return out;
    }
    const QNetworkReply::NetworkError error = r->error();
    // The connection failed or timed out mid-reply.
    if (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) {
      out.transportError = r->errorString();
      co_return out;
    }
    out.status = status.toInt();
    out.body = std::move(read.body());
  }
  co_return out;
}

}  // namespace QorFonts
