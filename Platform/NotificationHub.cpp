#include "Platform/NotificationHub.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

NotificationHub& NotificationHub::shared() {
  // Never destroyed: observers may still be removed while statics unwind.
  static NotificationHub* hub = [] {
    auto* h = new NotificationHub;
    if (QCoreApplication* app = QCoreApplication::instance(); app && h->thread() != app->thread())
      h->moveToThread(app->thread());
    return h;
  }();
  return *hub;
}

NotificationHub::NotificationHub(QObject* parent) : QObject(parent) {}

NotificationHub::~NotificationHub() {
  QMutexLocker lock(&mutex_);
  for (const Entry& e : std::as_const(entries_)) QObject::disconnect(e.contextWatch);
}

ObserverToken NotificationHub::addObserver(const QString& name, Observer observer) {
  return add(name, nullptr, std::move(observer));
}

ObserverToken NotificationHub::addObserver(const QString& name, QObject* context,
                                           Observer observer) {
  Q_ASSERT(context);
  return add(name, context, std::move(observer));
}

ObserverToken NotificationHub::add(const QString& name, QObject* context, Observer observer) {
  QMutexLocker lock(&mutex_);
  const quint64 id = nextId_++;
  Entry e{id, name, std::move(observer), context != nullptr, context, {}};
  if (context) {
    // Direct: runs in the thread that destroys the context, under no lock of ours.
    e.contextWatch = connect(
        context, &QObject::destroyed, this, [this, id] { removeObserver(ObserverToken(id)); },
        Qt::DirectConnection);
  }
  entries_.insert(id, std::move(e));
  byName_[name].append(id);
  return ObserverToken(id);
}

void NotificationHub::removeObserver(const ObserverToken& token) {
  QMutexLocker lock(&mutex_);
  const auto it = entries_.find(token.id_);
  if (it == entries_.end()) return;
  QObject::disconnect(it->contextWatch);
  auto byName = byName_.find(it->name);
  if (byName != byName_.end()) {
    byName->removeOne(token.id_);
    if (byName->isEmpty()) byName_.erase(byName);
  }
  entries_.erase(it);
}

void NotificationHub::post(const QString& name, const QVariant& payload) {
  if (QThread::currentThread() == thread()) {
    deliver(name, payload);
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, name, payload] { deliver(name, payload); }, Qt::QueuedConnection);
}

bool NotificationHub::isLive(quint64 id) const {
  QMutexLocker lock(&mutex_);
  return entries_.contains(id);
}

void NotificationHub::deliver(const QString& name, const QVariant& payload) {
  struct Pending {
    quint64 id;
    Observer observer;
    bool hasContext;
    QPointer<QObject> context;
  };
  QList<Pending> pending;
  {
    QMutexLocker lock(&mutex_);
    for (quint64 id : byName_.value(name)) {
      const Entry& e = *entries_.constFind(id);
      pending.append({id, e.observer, e.hasContext, e.context});
    }
  }
  for (const Pending& p : std::as_const(pending)) {
    if (p.hasContext && !p.context) continue;
    if (!isLive(p.id)) continue;
    p.observer(payload);
  }
}
