#include "Platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace Volumes {

namespace {

struct Shared {
  std::mutex lock;
  std::optional<Layout> layout;  // none: the system's
};

Shared& shared() {
  static Shared* s = new Shared;  // reached from workers; never destroyed
  return *s;
}

QString userName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
    return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

// The table's fields escape space, tab, newline and backslash as \ooo.
QString decodeField(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '\\' && i + 3 < field.size()) {
      const QByteArray digits = field.mid(i + 1, 3);
      bool ok = digits.size() == 3;
      for (char d : digits) ok = ok && d >= '0' && d <= '7';
      if (ok) {
        out.append(char(digits.toInt(nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.append(c);
  }
  return QString::fromUtf8(out);
}

constexpr qint64 kTableLimit = 4 * 1024 * 1024;

}  // namespace

Layout systemLayout() {
  const QString user = userName();
  Layout l;
  if (!user.isEmpty())
    l.roots << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
  l.roots << QStringLiteral("/mnt");
  l.mountTable = QStringLiteral("/proc/self/mounts");
  return l;
}

Layout layout() {
  Shared& s = shared();
  std::lock_guard g(s.lock);
  if (!s.layout) s.layout = systemLayout();
  return *s.layout;
}

ScopedLayout::ScopedLayout(Layout replacement) : old_(layout()) {
  for (QString& root : replacement.roots) root = QDir::cleanPath(root);
  Shared& s = shared();
  std::lock_guard g(s.lock);
  s.layout = std::move(replacement);
}

ScopedLayout::~ScopedLayout() {
  Shared& s = shared();
  std::lock_guard g(s.lock);
  s.layout = old_;
}

std::optional<Location> locate(const QString& path) {
  if (!path.startsWith(u'/')) return std::nullopt;
  const QString clean = QDir::cleanPath(path);
  for (const QString& root : layout().roots) {
    if (!clean.startsWith(root + u'/')) continue;
    const qsizetype from = root.size() + 1;
    const qsizetype slash = clean.indexOf(u'/', from);
    const QString name = clean.mid(from, slash < 0 ? -1 : slash - from);
    if (!name.isEmpty()) return Location{root, name};
  }
  return std::nullopt;
}

std::optional<QString> volumeName(const QString& path) {
  const auto where = locate(path);
  if (!where) return std::nullopt;
  qsizetype a = 0, b = where->name.size();
  auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (a < b && blank(where->name[a])) ++a;
  while (b > a && blank(where->name[b - 1])) --b;
  return where->name.mid(a, b - a);
}

QSet<QString> parseMountTable(const QByteArray& table) {
  QSet<QString> points;
  for (const QByteArray& line : table.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() >= 2 && !fields[1].isEmpty()) points.insert(decodeField(fields[1]));
  }
  return points;
}

QList<Mount> parseMounts(const QByteArray& table) {
  QList<Mount> out;
  for (const QByteArray& line : table.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 3 || fields[1].isEmpty()) continue;
    out.append({decodeField(fields[0]), decodeField(fields[1]), decodeField(fields[2])});
  }
  return out;
}

QList<Mount> mounts() {
  QFile file(layout().mountTable);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return parseMounts(file.read(kTableLimit));
}

QSet<QString> mountPoints() {
  QFile file(layout().mountTable);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The kernel's tables report a size of 0: read until the end.
  return parseMountTable(file.read(kTableLimit));
}

bool isMounted(const QString& folder) {
  const QSet<QString> points = mountPoints();
  if (points.isEmpty()) return QFileInfo::exists(folder);
  return points.contains(QDir::cleanPath(folder));
}

}  // namespace Volumes
