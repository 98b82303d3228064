#include "Platform/FileRead.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>
#include <vector>

namespace FileRead {

namespace {

Result failure(int errorNumber, const QString& reason = {}) {
  Result r;
  r.errorNumber = errorNumber;
  r.errorText = errorNumber != 0
                    ? QString::fromStdString(std::generic_category().message(errorNumber))
                    : reason;
  return r;
}

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result readAll(const QString& path, qint64 maxBytes) {
  QByteArray bytes;
  Result r = readPieces(path, maxBytes, [&](QByteArrayView piece, qint64 fileSize) {
    if (bytes.isEmpty()) bytes.reserve(qsizetype(fileSize));
    bytes.append(piece);
    return true;
  });
  if (r.ok()) r.bytes = std::move(bytes);
  return r;
}

Result readPieces(const QString& path, qint64 maxBytes, const Sink& sink) {
  // O_NONBLOCK: opening a named pipe must not wait for a writer; the type
  // check below refuses it before any read.
  const Descriptor file{
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return failure(errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return failure(errno);
  if (S_ISDIR(info.st_mode)) return failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return failure(0, QStringLiteral("Not a regular file"));
  if (info.st_size > maxBytes) return failure(EFBIG);

  // The file may grow while it is read: the bound holds for what is read,
  // not only for the size seen at open.
  std::vector<char> buffer(size_t(1) << 16);
  qint64 total = 0;
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    if (total + n > maxBytes) return failure(EFBIG);
    total += n;
    if (!sink(QByteArrayView(buffer.data(), n), qint64(info.st_size))) return {};
  }
  return {};
}

}  // namespace FileRead
