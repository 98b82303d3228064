#pragma once
// A full disk for the tests of writers: a 1 MiB tmpfs mounted over a folder
// and filled to its last page, seen only by one thread of the test. The
// tmpfs is mounted in a mount namespace private to that thread (threads it
// starts, thread pools it starts first included), so nothing outside it
// sees the small disk, and it goes when the thread ends. Needs root;
// elsewhere run() says why it could not, for the test's skip.
// Header-only; links nothing but Qt.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <thread>

namespace FullDisk {

// The file that fills the disk, inside the folder.
inline const QString kFiller = QStringLiteral("filler");

// Mounts the small disk over `folder` (which must exist) on a thread of its
// own, runs `before` while there is room (to put files there), fills the
// disk and runs `whileFull`, then unmounts: the folder shows what it held
// before. Empty when it ran; otherwise why not (then nothing ran).
inline QString run(const QString& folder, const std::function<void()>& before,
                   const std::function<void()>& whileFull) {
  if (::geteuid() != 0) return QStringLiteral("mounting a small tmpfs needs root");
  const QByteArray where = QFile::encodeName(folder);
  QString why;
  std::thread([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=1m") != 0) {
      why = QStringLiteral("no private tmpfs here: ") + qt_error_string(errno);
      return;
    }
    if (before) before();
    QFile filler(folder + u'/' + kFiller);
    if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
      const QByteArray block(4096, 'f');
      while (filler.write(block) > 0) {
      }
      filler.close();
    } else {
      why = QStringLiteral("the filler could not be made: ") + filler.errorString();
    }
    if (why.isEmpty() && whileFull) whileFull();
    ::umount2(where.constData(), MNT_DETACH);
  }).join();
  return why;
}

}  // namespace FullDisk
