#include "Engine/Effects/CubeLUT.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileRead.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

struct Registry {
  QMutex mutex;  // guards everything below
  QList<CubeLUT::LUT> tables;
  bool builtInsRegistered = false;
  int generated = 0;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Adds `lut`, replacing a table of the same name.
void put(CubeLUT::LUT lut) {
  Registry& reg = registry();
  QMutexLocker lock(&reg.mutex);
  auto same = std::find_if(reg.tables.begin(), reg.tables.end(),
                           [&](const CubeLUT::LUT& t) { return t.name == lut.name; });
  if (same != reg.tables.end())
    *same = std::move(lut);
  else
    reg.tables.append(std::move(lut));
}

float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

[[noreturn]] void fail(const QString& reason) { throw CubeLUT::ReadError{reason}; }

// Three finite numbers, or nothing.
std::optional<QVector3D> triple(const QList<QByteArray>& fields, int from) {
  if (fields.size() != from + 3) return std::nullopt;
  float v[3];
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    v[i] = fields.at(from + i).toFloat(&ok);
    if (!ok || !std::isfinite(v[i])) return std::nullopt;
  }
  return QVector3D(v[0], v[1], v[2]);
}

}  // namespace

void CubeLUT::generate(const QString& name, int size, const Transform& transform) {
  LUT lut{name, std::max(size, 2), {}, true};
  const float step = 1.0f / static_cast<float>(lut.size - 1);
  lut.data.reserve(lut.size * lut.size * lut.size);
  for (int b = 0; b < lut.size; ++b)
    for (int g = 0; g < lut.size; ++g)
      for (int r = 0; r < lut.size; ++r) lut.data.append(transform(QVector3D(r, g, b) * step));
  {
    QMutexLocker lock(&registry().mutex);
    registry().generated += 1;
  }
  put(std::move(lut));
}

void CubeLUT::registerBuiltIns() {
  {
    Registry& reg = registry();
    QMutexLocker lock(&reg.mutex);
    if (reg.builtInsRegistered) return;
    reg.builtInsRegistered = true;
  }
  generate(QStringLiteral("Warm Film"), 33, [](QVector3D c) {
    return QVector3D(unit(c.x() * 1.06f + 0.02f), unit(c.y() * 1.01f), unit(c.z() * 0.9f));
  });
  generate(QStringLiteral("Teal & Orange"), 33, [](QVector3D c) {
    const float luma = 0.2126f * c.x() + 0.7152f * c.y() + 0.0722f * c.z();
    const float warm = luma - 0.5f;  // highlights to orange, shadows to teal
    return QVector3D(unit(c.x() + 0.08f * warm), unit(c.y() + 0.01f * warm),
                     unit(c.z() - 0.1f * warm));
  });
  generate(QStringLiteral("Silver"), 33, [](QVector3D c) {
    const float luma = 0.2126f * c.x() + 0.7152f * c.y() + 0.0722f * c.z();
    const QVector3D grey(luma, luma, luma);
    const QVector3D out = grey * 0.85f + c * 0.15f;
    return QVector3D(unit(out.x()), unit(out.y()), unit(out.z() * 1.02f));
  });
}

namespace {

QByteArray readBytes(const QString& path) {
  FileRead::Result read = FileRead::readAll(path, CubeLUT::kMaxCubeBytes);
  if (!read.ok()) fail(read.errorText);
  return std::move(read.bytes);
}

CubeLUT::LUT parse(const QByteArray& bytes, const QString& path) {
  CubeLUT::LUT lut;
  lut.name = QFileInfo(path).completeBaseName();
  if (lut.name.isEmpty()) lut.name = QFileInfo(path).fileName();
  qint64 expected = -1;
  for (QByteArray line : bytes.split('\n')) {
    const int hash = line.indexOf('#');
    if (hash >= 0) line.truncate(hash);
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith("TITLE")) continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    const QByteArray& key = fields.first();
    if (key == "LUT_3D_SIZE") {
      bool ok = false;
      const int size = fields.size() == 2 ? fields.at(1).toInt(&ok) : 0;
      if (!ok || size < 2 || size > CubeLUT::kMaxCubeSize || expected >= 0)
        fail(QStringLiteral("bad LUT_3D_SIZE"));
      lut.size = size;
      expected = qint64(size) * size * size;
      lut.data.reserve(expected);
    } else if (key == "LUT_1D_SIZE") {
      fail(QStringLiteral("a 1-D table, not a 3-D one"));
    } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
      const auto v = triple(fields, 1);
      const QVector3D want = key == "DOMAIN_MIN" ? QVector3D(0, 0, 0) : QVector3D(1, 1, 1);
      if (!v || *v != want) fail(QStringLiteral("unsupported domain"));
    } else if (key.front() == '-' || key.front() == '.' || std::isdigit(uchar(key.front()))) {
      const auto v = triple(fields, 0);
      if (!v || expected < 0 || lut.data.size() >= expected)
        fail(QStringLiteral("malformed table row"));
      lut.data.append(*v);
    } else {
      fail(QStringLiteral("unknown keyword ") + QString::fromLatin1(key));
    }
  }
  if (expected < 0 || lut.data.size() != expected) fail(QStringLiteral("incomplete table"));
  return lut;
}

}  // namespace

CubeLUT::LUT CubeLUT::readCube(const QString& path) { return parse(readBytes(path), path); }

QString CubeLUT::userFolder() { return AppPaths::dataFolder(QStringLiteral("luts")); }

CubeLUT::LUT CubeLUT::importCube(const QString& path) {
  const QByteArray bytes = readBytes(path);
  LUT lut = parse(bytes, path);
  const QString target = userFolder() + QLatin1Char('/') + QFileInfo(path).fileName();
  if (QFileInfo(target).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
    const AtomicFile::Result written = AtomicFile::write(target, bytes);
    if (!written.ok()) fail(written.errorText);
  }
  put(lut);
  return lut;
}

void CubeLUT::loadUserLUTs() {
  const QDir folder(userFolder());
  for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
    if (file.suffix().compare(QStringLiteral("cube"), Qt::CaseInsensitive) != 0) continue;
    try {
      put(readCube(file.absoluteFilePath()));
    } catch (const ReadError&) {
      // skipped: a broken file stays where it is and registers nothing
    }
  }
}

std::optional<CubeLUT::LUT> CubeLUT::named(const QString& name) {
  QMutexLocker lock(&registry().mutex);
  for (const LUT& t : registry().tables)
    if (t.name == name) return t;
  return std::nullopt;
}

QStringList CubeLUT::names() {
  QMutexLocker lock(&registry().mutex);
  QStringList out;
  for (const LUT& t : registry().tables) out << t.name;
  return out;
}

int CubeLUT::generatedCount() {
  QMutexLocker lock(&registry().mutex);
  return registry().generated;
}
