#include "Engine/Effects/CubeLUT.h"

#include "Engine/Effects/CubeLUTReader.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileRead.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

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

// Parses the file at `path`, handing each piece read to `copy` as well when
// one is given (false from it stops the read).
CubeLUT::LUT parseFile(const QString& path,
                       const std::function<bool(QByteArrayView)>& copy = nullptr) {
  QString name = QFileInfo(path).completeBaseName();
  if (name.isEmpty()) name = QFileInfo(path).fileName();
  std::optional<CubeLUTReader> reader;
  const FileRead::Result read =
      FileRead::readPieces(path, CubeLUT::kMaxCubeBytes, [&](QByteArrayView piece, qint64 size) {
        if (!reader) reader.emplace(name, size);
        reader->feed(piece);
        return !copy || copy(piece);
      });
  if (!read.ok()) fail(read.errorText);
  if (!reader) reader.emplace(name, 0);  // an empty file
  return reader->finish();
}

}  // namespace

CubeLUT::LUT CubeLUT::readCube(const QString& path) { return parseFile(path); }

QString CubeLUT::userFolder() { return AppPaths::dataFolder(QStringLiteral("luts")); }

CubeLUT::LUT CubeLUT::importCube(const QString& path) {
  const QString target = userFolder() + QLatin1Char('/') + QFileInfo(path).fileName();
  if (QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
    LUT lut = readCube(path);
    put(lut);
    return lut;
  }
  // One read parses the file and writes its copy; the copy replaces the old
  // one only when the whole file parsed.
  std::optional<LUT> lut;
  std::optional<ReadError> refused;
  bool copyFailed = false;  // then `written` says why
  const AtomicFile::Result written =
      AtomicFile::writeWith(target, [&](const AtomicFile::Writer& writer) {
        try {
          lut = parseFile(path, [&](QByteArrayView piece) {
            copyFailed = !writer(piece);
            return !copyFailed;
          });
          return true;
        } catch (const ReadError& e) {
          if (!copyFailed) refused = e;
          return false;
        }
      });
  if (refused) throw *refused;
  if (!written.ok() || !lut) fail(written.errorText);
  put(*lut);
  return *lut;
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
