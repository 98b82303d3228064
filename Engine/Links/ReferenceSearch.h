#pragma once
// Searching for reference videos for a user who has no link: a query, a
// result count and a length word ("any", "short", "medium", "long") go to
// the hosted reference search, which answers one group of videos. A real
// search publishes the group as "qor.referenceSearch" on the notification
// hub, so the chat shows it as a card of playable videos and the user's
// pick comes back as a message.
//
// This build has no route to a hosted reference search: the shared
// instance throws Failure (kNotAvailable, `notConfigured` set) and posts
// nothing, since a card may only come with a real group. The seam stays so
// a build that brings the route (or a test) installs its own with
// setShared().
//
// Thread contract: main thread; `search` resumes on it.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>

class ReferenceSearch {
 public:
  inline static const QString kNotAvailable =
      QStringLiteral("Reference search isn't available in this build.");
  // The notification a published group goes out under.
  inline static const QString kPublished = QStringLiteral("qor.referenceSearch");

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
  // A failed search; what() is the sentence for the user. `notConfigured`:
  // this build (or the session) has no search to ask, so asking again
  // cannot help.
  struct Failure : std::exception {
    explicit Failure(QString message, bool notConfigured = false);
    QString message;
    bool notConfigured = false;
    const char* what() const noexcept override { return utf8_.constData(); }

   private:
    QByteArray utf8_;
  };

  virtual ~ReferenceSearch() = default;
  // Searches, publishes the group for the chat card and returns it; throws
  // Failure.
  virtual QCoro::Task<Group> search(QString query, int count, QString length);

  // The instance in use: this build's least one unless setShared() put
  // another (nullptr restores it; not owned).
  static ReferenceSearch& shared();
  static void setShared(ReferenceSearch* search);
};
