#include "Engine/Links/ReferenceSearch.h"

#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Links/LinkFetch.h"
#include "Platform/HostedCall.h"
#include "Platform/NotificationHub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <chrono>
#include <cmath>

namespace {

ReferenceSearch* installedSearch = nullptr;

constexpr auto kDeadline = std::chrono::seconds(60);
constexpr int kMostTextCharacters = 200;

// A whole number in 0…most from a JSON number; 0 for anything else.
qint64 wholeIn(const QJsonValue& v, qint64 most) {
  if (!v.isDouble()) return 0;
  const double x = v.toDouble();
  if (!std::isfinite(x) || x <= 0) return 0;
  return x >= double(most) ? most : qint64(std::floor(x));
}

QString textOf(const QJsonValue& v) {
  return v.isString() ? HostedCall::cleanText(v.toString()).left(kMostTextCharacters) : QString();
}

bool isWebLink(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

}  // namespace

std::optional<ReferenceSearch::Group> ReferenceSearch::readGroup(const QByteArray& body,
                                                                 const QString& query, int count) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  const QJsonValue list = doc.object().value(QStringLiteral("results"));
  if (!doc.isObject() || !list.isArray()) return std::nullopt;
  Group group;
  group.query = query;
  const QJsonValue id = doc.object().value(QStringLiteral("id"));
  group.id = id.isString() && !id.toString().trimmed().isEmpty()
                 ? textOf(id)
                 : QUuid::createUuid().toString(QUuid::WithoutBraces);
  const int most = std::clamp(count, 0, kMostResults);
  for (const QJsonValue& entry : list.toArray()) {
    if (group.results.size() >= most) break;
    if (!entry.isObject()) continue;
    const QJsonObject o = entry.toObject();
    const QUrl url(o.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (!isResultLink(url)) continue;
    Result r;
    r.url = url;
    r.title = textOf(o.value(QStringLiteral("title")));
    r.channel = textOf(o.value(QStringLiteral("channel")));
    r.durationSeconds = wholeIn(o.value(QStringLiteral("durationSeconds")), kMostSeconds);
    r.views = wholeIn(o.value(QStringLiteral("views")), kMostViews);
    const QUrl thumbnail(o.value(QStringLiteral("thumbnail")).toString(), QUrl::StrictMode);
    if (isWebLink(thumbnail)) r.thumbnail = thumbnail;
    r.id = textOf(o.value(QStringLiteral("id")));
    group.results.append(std::move(r));
  }
  return group;
}

bool ReferenceSearch::isResultLink(const QUrl& url) {
  if (!isWebLink(url) || !url.userInfo().isEmpty()) return false;
  const int port = url.port();
  if (port != -1 && port != (url.scheme() == QLatin1String("https") ? 443 : 80)) return false;
  return linkText(url).size() <= kMostLinkCharacters && LinkFetch::isPlatformPost(url);
}

QString ReferenceSearch::linkText(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

QCoro::Task<ReferenceSearch::Outcome> ReferenceSearch::search(QString query, int count,
                                                              QString length) {
  HostedRoutes::Route route;
  try {
    route = co_await HostedRoutes::route(HostedRoutes::Service::referenceSearch);
  } catch (const HostedRoutes::SignedOut& out) {
    co_return Failure{out.message()};
  } catch (const std::exception& e) {
    co_return Failure{QString::fromUtf8(e.what())};
  }
  HostedCall::Call call =
      HostedRoutes::jsonCall(route, QJsonObject{{QStringLiteral("query"), query},
                                                {QStringLiteral("count"), count},
                                                {QStringLiteral("length"), length}});
  call.deadline = HostedCall::deadlineOf(kDeadline);
  call.service = QStringLiteral("the reference search");
  const ::Result<HostedCall::Reply> sent = co_await HostedCall::send(std::move(call));
  if (!sent) co_return Failure{sent.error().errorDescription()};
  const QJsonObject answer = QJsonDocument::fromJson(sent->body).object();
  if (answer.value(QStringLiteral("status")).toString() == u"not_configured" ||
      answer.value(QStringLiteral("error")).toString() == u"not_configured")
    co_return Failure{kNotAvailable, true};
  if (sent->status == 401 || sent->status == 403)
    co_return Failure{QStringLiteral("Sign in to use qor (Settings, account section).")};
  if (!sent->ok()) {
    const QString said = HostedCall::errorOf(sent->body);
    co_return Failure{
        said.isEmpty()
            ? QStringLiteral("The reference search failed (%1).").arg(sent->status)
            : QStringLiteral("The reference search failed (%1): %2").arg(sent->status).arg(said)};
  }
  std::optional<Group> group = readGroup(sent->body, query, count);
  if (!group)
    co_return Failure{QStringLiteral("The reference search sent an answer qor can't read.")};
  publish(*group);
  co_return std::move(*group);
}

std::optional<ReferenceSearch::Group> ReferenceSearch::group(const QString& id) const {
  for (const Group& g : groups_)
    if (g.id == id) return g;
  return std::nullopt;
}

void ReferenceSearch::publish(const Group& group) {
  groups_.removeIf([&group](const Group& g) { return g.id == group.id; });
  groups_.append(group);
  while (groups_.size() > kMostGroups) groups_.removeFirst();
  NotificationHub::shared().post(kPublished, group.id);
}

ReferenceSearch& ReferenceSearch::shared() {
  static ReferenceSearch hosted;
  return installedSearch ? *installedSearch : hosted;
}

void ReferenceSearch::setShared(ReferenceSearch* search) { installedSearch = search; }
