#include "Platform/MountWatch.h"

#include "Platform/Volumes.h"

#include <QSocketNotifier>

MountWatch::MountWatch(QObject* parent) : QObject(parent) {
  table_.setFileName(Volumes::layout().mountTable);
  // Only the kernel's tables raise the exceptional condition; a regular
  // file never would, so none is watched.
  if (!table_.fileName().startsWith(QStringLiteral("/proc/")) || !table_.open(QIODevice::ReadOnly))
    return;
  notifier_ = new QSocketNotifier(table_.handle(), QSocketNotifier::Exception, this);
  connect(notifier_, &QSocketNotifier::activated, this, &MountWatch::notice);
}

MountWatch::~MountWatch() {
  delete notifier_;  // before the table's descriptor closes
  notifier_ = nullptr;
}
