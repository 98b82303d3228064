#include "Platform/Media/LocalFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {

// "scheme:" at the start of the text, as in "http://…", "pipe:0", "concat:a|b".
bool startsWithScheme(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
  return scheme.match(text).hasMatch();
}

}  // namespace

MediaResult<LocalFile> checkLocalFile(const QString& pathOrFileUrl) {
  QString path = pathOrFileUrl;
  if (path.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
    const QUrl url(path);
    const QString host = url.host();
    if (!url.isLocalFile() || !(host.isEmpty() || host == QStringLiteral("localhost")))
      return mediaError(MediaErrorKind::NotLocalFile, pathOrFileUrl);
    path = url.toLocalFile();
  } else if (startsWithScheme(path)) {
    return mediaError(MediaErrorKind::NotLocalFile, pathOrFileUrl);
  }
  if (path.isEmpty() || path.contains(QChar(0)))
    return mediaError(MediaErrorKind::MissingFile, pathOrFileUrl);

  const QFileInfo info(path);
  LocalFile file;
  file.path = info.absoluteFilePath();
  file.name = info.fileName().isEmpty() ? file.path : info.fileName();
  const QByteArray native = QFile::encodeName(file.path);

  struct stat st {};
  if (::stat(native.constData(), &st) != 0) {
    const bool denied = errno == EACCES || errno == EPERM;
    return mediaError(denied ? MediaErrorKind::Unreadable : MediaErrorKind::MissingFile, file.name);
  }
  if (!S_ISREG(st.st_mode)) return mediaError(MediaErrorKind::NotRegularFile, file.name);

  // Opening proves read permission for this process (stat does not).
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return mediaError(errno == ENOENT ? MediaErrorKind::MissingFile : MediaErrorKind::Unreadable,
                      file.name);
  }
  ::close(fd);

  file.size = qint64(st.st_size);
  const QDateTime born = info.birthTime();
  if (born.isValid()) file.birthTime = born.toUTC();
  return file;
}
