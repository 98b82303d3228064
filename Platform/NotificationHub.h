#pragma once
// The process's in-process notification centre: named notifications
// ("qor.projectOpened", "qor.agentProgress") with an optional payload, which
// is a QString for most names and a QVariantMap or a QUrl for a few.
//
// Thread contract: observers always run on the main thread (the thread of
// the QCoreApplication). post() from the main thread calls the observers
// before it returns, in the order they were added; post() from any other
// thread queues the delivery to the main thread and returns at once.
// addObserver() and removeObserver() may be called from any thread; the
// observer table is protected by mutex_, which is never held while an
// observer runs, so observers may post, add and remove freely.
//
// An observer removed (or whose context died) before or during a delivery is
// not called by it. An observer added during a delivery first hears the next
// post.

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

// Identifies one observer; pass it to removeObserver(). A default token is
// invalid and removing it does nothing.
class ObserverToken {
 public:
  ObserverToken() = default;
  bool isValid() const { return id_ != 0; }
  bool operator==(const ObserverToken&) const = default;

 private:
  friend class NotificationHub;
  explicit ObserverToken(quint64 id) : id_(id) {}
  quint64 id_ = 0;
};

class NotificationHub : public QObject {
  Q_OBJECT

 public:
  using Observer = std::function<void(const QVariant& payload)>;

  // The process-wide hub, created on first use and owned by the main thread
  // whichever thread asks first. Needs a QCoreApplication.
  static NotificationHub& shared();

  // A private hub (tests). Must be made on the main thread.
  explicit NotificationHub(QObject* parent = nullptr);
  ~NotificationHub() override;

  ObserverToken addObserver(const QString& name, Observer observer);
  // The observer is dropped when `context` is destroyed, and is never called
  // after that, even for a delivery already queued.
  ObserverToken addObserver(const QString& name, QObject* context, Observer observer);
  void removeObserver(const ObserverToken& token);

  void post(const QString& name, const QVariant& payload = {});

 private:
  struct Entry {
    quint64 id = 0;
    QString name;
    Observer observer;
    bool hasContext = false;
    QPointer<QObject> context;
    QMetaObject::Connection contextWatch;
  };

  ObserverToken add(const QString& name, QObject* context, Observer observer);
  void deliver(const QString& name, const QVariant& payload);
  bool isLive(quint64 id) const;

  mutable QMutex mutex_;                   // guards everything below
  QHash<QString, QList<quint64>> byName_;  // ids in the order they were added
  QHash<quint64, Entry> entries_;
  quint64 nextId_ = 1;
};
