#include "Engine/Project/FileWrites.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"

#include <QMutex>
#include <QMutexLocker>

#include <system_error>

namespace {

QMutex& hookMutex() {
  static QMutex m;
  return m;
}

FileWrites::FaultHook& hook() {
  static FileWrites::FaultHook h;
  return h;
}

}  // namespace

namespace FileWrites {

QString describe(int code) { return QString::fromStdString(std::generic_category().message(code)); }

void setFaultHook(FaultHook h) {
  QMutexLocker lock(&hookMutex());
  hook() = std::move(h);
}

std::optional<DiskGuard::SystemError> replaceAtomically(const QString& path,
                                                        const QByteArray& bytes) {
  {
    QMutexLocker lock(&hookMutex());
    if (hook())
      if (auto injected = hook()(path)) return injected;
  }
  // A project the user keeps somewhere of their own may be a link they made
  // to where it lives: the save replaces the file it points to. Inside
  // qor's own folders (the autosave copy, untitled projects) a link is
  // refused like any planted one.
  const AtomicFile::Result result =
      AtomicFile::write(path, bytes, {.followLink = !AppPaths::isPrivate(path)});
  if (result.ok()) return std::nullopt;
  return DiskGuard::SystemError{result.errorNumber, result.errorNumber != 0
                                                        ? describe(result.errorNumber)
                                                        : result.errorText};
}

}  // namespace FileWrites
