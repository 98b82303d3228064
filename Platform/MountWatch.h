#pragma once
// Notices that volumes were mounted, unmounted or remounted (a new label
// mounts under a new name). The kernel marks its mount table
// (/proc/self/mounts) with an exceptional condition after every change to
// this process's mounts; a QSocketNotifier of type Exception on the opened
// table turns each mark into one changed(). The table is never read here:
// polling it is what clears the mark.
//
// A table that cannot be opened, or a plain file standing in for it (tests,
// through Volumes::ScopedLayout), gives no notices; notice() announces a
// change by hand, as the notifier would.
//
// Thread contract: lives and signals on the thread that made it (the main
// thread).

#include <QFile>
#include <QObject>

#include <memory>

class QSocketNotifier;

class MountWatch : public QObject {
  Q_OBJECT

 public:
  // Watches Volumes::layout().mountTable.
  explicit MountWatch(QObject* parent = nullptr);
  ~MountWatch() override;

  bool isWatching() const { return notifier_ != nullptr; }
  void notice() { emit changed(); }

 signals:
  void changed();

 private:
  QFile table_;
  QSocketNotifier* notifier_ = nullptr;
};
