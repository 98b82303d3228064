// The matte store's files: a tick's PNG as found on disk, the names in a
// series folder, and a series folder's name made from a mode's text. A
// matte that reads is 8-bit grey, writes back, reads back equal and writes
// the same bytes again; one that does not read is no matte. The ticks a
// listing finds name their files again; a folder name is one plain path
// component.

#include "Engine/Subject/MatteStore.h"
#include "fuzz/FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using QorFuzz::check;

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void checkFolderName(const QByteArray& bytes) {
  const QString raw = QString::fromUtf8(bytes.left(256));
  const std::optional<SubjectMaskMode> mode = SubjectMaskMode::fromRawValue(raw);
  if (!mode) return;
  const QString name = MatteStore::folderName({QStringLiteral("k"), *mode, 2});
  check(!name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0)) && name != u"." &&
            name != u"..",
        "a series folder's name is one path component");
  check(name.size() <= 64, "a series folder's name is short");
}

void checkTicks(const QByteArray& bytes) {
  const QStringList names = QString::fromUtf8(bytes).split(u'\n');
  for (const qint64 t : MatteStore::ticksOf(names)) {
    const QString own = QString::number(t) + QStringLiteral(".png");
    check(MatteStore::ticksOf({own}) == QSet<qint64>{t}, "a listed tick's own file lists it");
  }
}

}  // namespace

int QorFuzz::matteFiles(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  checkFolderName(bytes);
  checkTicks(bytes);

  static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/qor-fuzz-mattes-XXXXXX"));
  const MatteStore::Store store(root.path());
  const MatteStore::Series series{QStringLiteral("0123456789abcdef01234567"),
                                  SubjectMaskMode::person(), std::nullopt};
  constexpr qint64 kTick = 42;
  QDir().mkpath(store.directory(series));
  const QString path = store.path(series, kTick);
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
      return 0;
  }
  const QImage matte = store.read(series, kTick);
  check(store.list(series).contains(kTick) == !bytes.isEmpty(),
        "a tick with a file is listed, and an empty file is no matte");
  if (matte.isNull()) return 0;
  check(matte.format() == QImage::Format_Grayscale8, "a matte reads as 8-bit grey");

  check(bool(store.write(matte, series, kTick)), "a read matte writes");
  const QByteArray written = fileBytes(path);
  const QImage again = store.read(series, kTick);
  check(again == matte, "a written matte reads back equal");
  check(bool(store.write(again, series, kTick)), "a reread matte writes");
  check(fileBytes(path) == written, "a reread matte writes the same bytes");
  return 0;
}
