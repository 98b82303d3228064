#pragma once
// Searching for reference videos for a user who has no link: a query, a
// result count and a length word ("any", "short", "medium", "long") go to
// the hosted reference search (HostedRoutes::Service::referenceSearch, one
// Platform/HostedCall POST of {"query", "count", "length"} within the JSON
// cap), which answers {"id"?, "results": [{"url", "title", "channel",
// "durationSeconds", "views", "thumbnail"?, "id"?}…]}. The group is kept
// (group()) and its id published as "qor.referenceSearch" on the
// notification hub, so the chat shows it as a card of playable videos and
// the user's pick comes back as a message.
//
// The answer is untrusted: at most `count` (and kMostResults) results, in
// the service's order; an entry that is not an object or whose "url" is not
// a result link (isResultLink) is dropped; texts are cleaned and cut,
// lengths and view counts are whole numbers held in 0…kMostSeconds and
// 0…kMostViews. A result's link is sent and shown only in its fully encoded
// form (linkText): decoded, an encoded link reads as words of the service's
// choosing, or turns its text backwards.
//
// Failures come back in the Result: signed out (nothing sent), the service
// not configured (`notConfigured`: asking again cannot help), a refusal or
// an unreadable answer. Nothing is published then.
//
// Thread contract: main thread; `search` resumes on it.

#include "Platform/Result.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

class ReferenceSearch {
 public:
  inline static const QString kNotAvailable =
      QStringLiteral("Reference search isn't configured on the server.");
  // The notification a published group goes out under (its id as payload).
  inline static const QString kPublished = QStringLiteral("qor.referenceSearch");
  static constexpr int kMostResults = 50;
  static constexpr qint64 kMostSeconds = 10LL * 24 * 3600;
  static constexpr qint64 kMostViews = 1'000'000'000'000'000LL;
  static constexpr int kMostGroups = 64;                 // kept for the cards
  static constexpr qsizetype kMostLinkCharacters = 512;  // of a result's encoded link

  struct Result {
    QUrl url;
    QString title;
    QString channel;
    qint64 durationSeconds = 0;
    qint64 views = 0;
    QUrl thumbnail;
    QString id;
    bool operator==(const Result&) const = default;
  };
  struct Group {
    QString id;
    QString query;
    QList<Result> results;  // in the service's order
    bool operator==(const Group&) const = default;
  };
  // Why a search failed: the sentence for the user.
  struct Failure {
    QString message;
    bool notConfigured = false;
    static Failure noResult() { return {QStringLiteral("No answer yet.")}; }
    bool operator==(const Failure&) const = default;
  };
  using Outcome = ::Result<Group, Failure>;

  virtual ~ReferenceSearch() = default;
  // Searches, keeps and publishes the group for the chat card and returns it.
  virtual QCoro::Task<Outcome> search(QString query, int count, QString length);

  // A group published by this instance, by id; none once forgotten.
  std::optional<Group> group(const QString& id) const;
  // Keeps `group` (the oldest beyond kMostGroups forgotten) and posts its id.
  void publish(const Group& group);

  // The instance in use: the hosted client unless setShared() put another
  // (nullptr restores it; not owned).
  static ReferenceSearch& shared();
  static void setShared(ReferenceSearch* search);

  // Reads the service's answer by the rules above; none when it is not an
  // object with a "results" list.
  static std::optional<Group> readGroup(const QByteArray& body, const QString& query, int count);

  // Whether `url` may be a result: an http(s) post on a video platform of
  // the link table (LinkFetch::isPlatformPost: its own public hosts only),
  // without user name or password, on the scheme's own port, at most
  // kMostLinkCharacters encoded.
  static bool isResultLink(const QUrl& url);
  // A result's link as it is sent and shown: fully encoded.
  static QString linkText(const QUrl& url);

 private:
  QList<Group> groups_;
};
