#pragma once
// A scripted drop item: a file-URL item (or none), representations by type
// handed over as files, an optional delay per load, and counters of the
// loads running at once across all items sharing `Gauge`.

#include "UI/Common/DropItemProvider.h"

#include <QMap>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

struct Gauge {
  std::atomic<int> running = 0;
  std::atomic<int> most = 0;
  std::atomic<int> loads = 0;

  void enter() {
    ++loads;
    const int now = ++running;
    int seen = most;
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
  void leave() { --running; }
};

class FakeDropItem : public DropItemProvider {
 public:
  bool fileItem = false;
  std::optional<FileURLItem> item;         // what loading the file-URL item gives
  QStringList types;                       // registered types, in order
  QMap<QString, QString> representations;  // type -> file handed over (missing: none)
  int delayMs = 0;
  std::shared_ptr<Gauge> gauge = std::make_shared<Gauge>();
  mutable QMutex mutex;
  QStringList asked;  // representation types asked for, in order

  static std::shared_ptr<FakeDropItem> file(const QString& path, std::shared_ptr<Gauge> gauge,
                                            int delayMs = 0) {
    auto f = std::make_shared<FakeDropItem>();
    f->fileItem = true;
    f->item = QUrl::fromLocalFile(path);
    f->gauge = std::move(gauge);
    f->delayMs = delayMs;
    return f;
  }

  bool hasFileURLItem() const override { return fileItem; }
  std::optional<FileURLItem> loadFileURLItem() override {
    gauge->enter();
    if (delayMs > 0) QThread::msleep(delayMs);
    gauge->leave();
    return item;
  }
  QStringList registeredTypes() const override { return types; }
  void loadFileRepresentation(const QString& type,
                              const std::function<void(std::optional<QString>)>& handler) override {
    {
      QMutexLocker lock(&mutex);
      asked << type;
    }
    const auto found = representations.find(type);
    if (found == representations.end()) return handler(std::nullopt);
    handler(*found);
    handler(*found);  // a second callback does nothing
  }
};
