#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QtEndian>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>

namespace TestSupport {

QString sandboxRoot() { return qEnvironmentVariable("QOR_TEST_SANDBOX"); }

double timeScale() {
  static const double scale = [] {
    bool ok = false;
    const double v = qEnvironmentVariable("QOR_TEST_TIME_SCALE").toDouble(&ok);
    return ok && v > 0 && v < 1000 ? v : 1.0;
  }();
  return scale;
}

int hangGuardMs(int ms) {
  const double scaled = std::max(ms, kHangGuardMs) * timeScale();
  return static_cast<int>(std::min(scaled, 24.0 * 3600 * 1000));
}

namespace {

// Runs the event loop until `done` holds or `ms` pass; returns `done`.
bool runUntil(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  return runUntil(done, hangGuardMs(timeoutMs));
}

void pump(int ms) {
  runUntil([] { return false; }, ms);
}

bool staysFalse(const std::function<bool()>& done, int ms) { return !runUntil(done, ms); }

QString ffmpegPath() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

bool runFfmpeg(const QStringList& args) {
  const QString program = ffmpegPath();
  if (program.isEmpty()) return false;
  QProcess p;
  QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y")};
  all += args;
  p.start(program, all);
  if (!p.waitForFinished(120000)) return false;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

namespace {

std::optional<qint64> statusBytes(const QByteArray& key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(key.size()).trimmed().split(' ').first().toLongLong() * 1024;
  return std::nullopt;
}

}  // namespace

std::optional<qint64> resetResidentPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return std::nullopt;
  clear.close();
  return statusBytes("VmHWM:");
}

std::optional<qint64> residentPeak() { return statusBytes("VmHWM:"); }

Umask::Umask(mode_t mask) : old(::umask(mask)) {}
Umask::~Umask() { ::umask(old); }

unsigned fileMode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

bool zeroSampleTables(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = f.readAll();
  QSet<QByteArray> zeroed;
  // Walks the boxes of [from, to), entering the containers on the way to
  // the sample tables.
  const auto walk = [&](const auto& self, qsizetype from, qsizetype to) -> void {
    while (from + 8 <= to) {
      const qint64 size = qFromBigEndian<quint32>(bytes.constData() + from);
      const QByteArray type = bytes.mid(from + 4, 4);
      if (size < 8 || from + size > to) return;
      if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl")
        self(self, from + 8, from + size);
      if (type == "stsz" || type == "stco" || type == "stts") {
        std::fill(bytes.begin() + from + 8, bytes.begin() + from + size, '\0');
        zeroed.insert(type);
      }
      from += size;
    }
  };
  walk(walk, 0, bytes.size());
  if (zeroed.size() != 3) return false;
  return f.seek(0) && f.write(bytes) == bytes.size();
}

bool zeroPictures(const QString& path, int count) {
  const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
  if (ffprobe.isEmpty()) return false;
  QProcess p;
  p.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"),
                    QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                    QStringLiteral("-show_entries"), QStringLiteral("packet=pos,size"),
                    QStringLiteral("-of"), QStringLiteral("compact=p=0"), path});
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return false;
  int zeroed = 0;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    if (count >= 0 && zeroed >= count) break;
    // "size=3467|pos=48", in ffprobe's own order of the keys.
    bool sized = false, placed = false;
    qint64 size = 0, pos = 0;
    for (const QByteArray& field : line.trimmed().split('|')) {
      if (field.startsWith("size=")) size = field.mid(5).toLongLong(&sized);
      if (field.startsWith("pos=")) pos = field.mid(4).toLongLong(&placed);
    }
    if (line.trimmed().isEmpty()) continue;
    if (!sized || !placed || size <= 0 || pos < 0) return false;
    if (!f.seek(pos) || f.write(QByteArray(size, '\0')) != size) return false;
    ++zeroed;
  }
  return zeroed > 0 && (count < 0 || zeroed == count);
}

}  // namespace TestSupport
