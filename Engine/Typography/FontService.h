#pragma once
// GET requests to the web-font service for the fonts code: on the hosted
// calls' network manager (HostedCall::network) and read by BoundedRead,
// 20 s without a byte or 5 minutes in all end one, no redirects followed.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace QorFonts {

struct Fetched {
  int status = 0;  // 0 when no HTTP answer came
  QByteArray body;
  std::optional<QString> transportError;  // the network's own text
  bool tooLarge = false;                  // the body passed the caller's cap
};

// One GET of `url`; a body larger than `maxBytes` (announced or received)
// is aborted as it passes the cap (tooLarge), so no more than the cap and
// one network read are ever held. Main thread.
QCoro::Task<Fetched> fetch(QUrl url, QByteArray userAgent, qint64 maxBytes);

}  // namespace QorFonts
