#include "Engine/Subject/MatteStore.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <cerrno>
#include <cmath>

namespace MatteStore {

namespace {

QString hexOfDigest(const QByteArray& text, int bytes) {
  return QString::fromLatin1(
      QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(bytes).toHex());
}

}  // namespace

QString Series::id() const {
  return sourceKey + u'|' + mode.rawValue() + u'|' +
         (subject ? QString::number(*subject) : QStringLiteral("all"));
}

qint64 tick(double sourceSeconds) {
  // Halves away from zero. Frame times come from rational time bases
  // (10/24 s is 0.41666… s, a hair under 12.5 ticks in binary): a time
  // within a millionth of a tick of a half counts as that half.
  const double x = sourceSeconds * 30.0;
  const double t = std::round(x + std::copysign(1e-6, x));
  // Far beyond any footage: no tick of its own.
  if (!std::isfinite(t) || std::abs(t) > 9.0e15) return 0;
  return qint64(t);
}

QString slug(const QString& prompt) {
  QString out;
  const QList<uint> points = prompt.toUcs4();
  for (uint c : points) {
    if (out.size() >= 24) break;
    const bool keep = QChar::isLetterOrNumber(char32_t(c));
    if (keep)
      out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    else
      out += u'_';
  }
  // A letter outside the basic plane counts as two units; never cut one.
  while (out.size() > 24) out.chop(1);
  return out;
}

QString directoryName(const SubjectMaskMode& mode) {
  switch (mode.kind) {
    case SubjectMaskMode::Kind::person:
      return QStringLiteral("person");
    case SubjectMaskMode::Kind::foreground:
      return QStringLiteral("foreground");
    case SubjectMaskMode::Kind::tracked:
      break;
  }
  return QStringLiteral("track-") + slug(mode.prompt) + u'-' + hexOfDigest(mode.prompt.toUtf8(), 4);
}

QString folderName(const Series& series) {
  return directoryName(series.mode) + u'-' +
         (series.subject ? QString::number(*series.subject) : QStringLiteral("all")) +
         QStringLiteral("-v2");
}

QString sourceKey(const QString& path, qint64 size, qint64 modifiedSeconds) {
  const QString text =
      path + u'|' + QString::number(size) + u'|' + QString::number(modifiedSeconds);
  return hexOfDigest(text.toUtf8(), 12);
}

QString sourceKey(const QString& path) {
  const QFileInfo info(path);
  qint64 size = 0;
  qint64 modified = 0;
  if (info.exists()) {
    size = info.size();
    const QDateTime when = info.lastModified();
    if (when.isValid()) modified = when.toSecsSinceEpoch();
  }
  return sourceKey(path, size, modified);
}

QSet<qint64> ticksOf(const QStringList& names, QStringView suffix) {
  QSet<qint64> out;
  for (const QString& name : names) {
    if (!name.endsWith(suffix)) continue;
    const QString stem = name.chopped(suffix.size());
    if (stem.isEmpty()) continue;
    bool ok = false;
    const qint64 t = stem.toLongLong(&ok, 10);
    if (ok) out.insert(t);
  }
  return out;
}

Store::Store(QString root)
    : root_(root.isEmpty() ? AppPaths::dataRoot() + QStringLiteral("/mattes") : std::move(root)) {}

QString Store::directory(const Series& series) const {
  return root_ + u'/' + series.sourceKey + u'/' + folderName(series);
}

QString Store::path(const Series& series, qint64 tick) const {
  return directory(series) + u'/' + QString::number(tick) + QStringLiteral(".png");
}

namespace {

// `name` in `folder` (made when missing) written whole.
Written writeFile(const QString& folder, const QString& name, const QByteArray& bytes) {
  if (!AppPaths::makeFolder(folder)) {
    const int err = errno;
    QString reason =
        AtomicFile::causeOf(err) == AtomicFile::FailureCause::DiskFull
            ? QStringLiteral("the disk is full")
            : QStringLiteral("its folder can't be made (%1)").arg(qt_error_string(err));
    return {QStringLiteral("Couldn't save \"%1\": %2.").arg(name, reason)};
  }
  const AtomicFile::Result r = AtomicFile::write(folder + u'/' + name, bytes);
  return {r.ok() ? QString() : r.errorText};
}

}  // namespace

Written Store::write(const QImage& matte, const Series& series, qint64 tick) const {
  const QString name = QString::number(tick) + QStringLiteral(".png");
  const QString unmade = QStringLiteral("Couldn't save \"%1\": the matte could not be made.");
  if (matte.isNull()) return {unmade.arg(name)};
  const QImage grey = matte.format() == QImage::Format_Grayscale8
                          ? matte
                          : matte.convertToFormat(QImage::Format_Grayscale8);
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(grey)) return {unmade.arg(name)};
  }
  return writeFile(directory(series), name, bytes);
}

QImage Store::read(const Series& series, qint64 tick) const {
  QImageReader reader(path(series, tick), "png");
  QImage image = reader.read();
  if (image.isNull()) return {};
  return image.format() == QImage::Format_Grayscale8
             ? image
             : image.convertToFormat(QImage::Format_Grayscale8);
}

QSet<qint64> Store::list(const Series& series) const {
  const QDir dir(directory(series));
  if (!dir.exists()) return {};
  QStringList names;
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files))
    if (file.size() > 0) names.append(file.fileName());
  return ticksOf(names);
}

Written Store::markEmpty(const Series& series, qint64 tick) const {
  return writeFile(directory(series), QString::number(tick) + QStringLiteral(".none"),
                   QByteArray());
}

QSet<qint64> Store::listEmpty(const Series& series) const {
  const QDir dir(directory(series));
  if (!dir.exists()) return {};
  return ticksOf(dir.entryList(QDir::Files), u".none");
}

}  // namespace MatteStore
