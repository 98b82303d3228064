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
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace {

struct Snapshot {
  QList<CubeLUT::LUT> tables;  // registration order
};

// Readers load the current snapshot without a lock; writers, one at a
// time, copy it, change the copy and publish it.
struct Registry {
  std::atomic<std::shared_ptr<const Snapshot>> current{std::make_shared<const Snapshot>()};
  QMutex writers;
  bool builtInsRegistered = false;  // under `writers`
  std::atomic<int> generated{0};
};

Registry& registry() {
  static Registry r;
  return r;
}

// Adds `lut`, replacing a table of the same name.
void put(CubeLUT::LUT lut) {
  Registry& reg = registry();
  QMutexLocker lock(&reg.writers);
  auto next = std::make_shared<Snapshot>(*reg.current.load());
  auto same = std::find_if(next->tables.begin(), next->tables.end(),
                           [&](const CubeLUT::LUT& t) { return t.name == lut.name; });
  if (same != next->tables.end())
    *same = std::move(lut);
  else
    next->tables.append(std::move(lut));
  reg.current.store(std::move(next));
}

float unitChannel(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

float luma(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

CubeLUT::RGB warmFilm(CubeLUT::RGB c) {
  auto curve = [](float x) { return (0.45f * x + 0.55f * x * x * (3 - 2 * x)) * 0.96f + 0.02f; };
  const float r = curve(c[0]);
  const float g = curve(c[1]);
  const float b = curve(c[2]);
  const float t = 1 - 2 * std::abs(luma(r, g, b) - 0.5f);
  return {unitChannel(r + 0.035f * t), unitChannel(g + 0.008f * t), unitChannel(b - 0.03f * t)};
}

CubeLUT::RGB tealOrange(CubeLUT::RGB c) {
  const float y = luma(c[0], c[1], c[2]);
  const float s = unitChannel(1 - 2 * y);
  const float h = unitChannel(2 * y - 1);
  return {unitChannel(c[0] - 0.05f * s + 0.06f * h), unitChannel(c[1] + 0.01f * s + 0.015f * h),
          unitChannel(c[2] + 0.07f * s - 0.05f * h)};
}

CubeLUT::RGB silver(CubeLUT::RGB c) {
  const float v = luma(c[0], c[1], c[2]) * 0.94f + 0.03f;
  return {unitChannel(v + 0.012f), unitChannel(v + 0.004f), unitChannel(v - 0.01f)};
}

// Parses the file at `path` as `name`, handing each piece read to `copy`
// as well when one is given (false from it stops the read).
CubeLUT::LUT parseFile(const QString& path, const QString& name,
                       const std::function<bool(QByteArrayView)>& copy = nullptr) {
  CubeLUTReader reader(name, 0);
  const FileRead::Result read =
      FileRead::readPieces(path, CubeLUT::kMaxCubeBytes, [&](QByteArrayView piece, qint64) {
        reader.feed(piece);
        return !copy || copy(piece);
      });
  if (!read.ok()) throw QorError::readFailed(read.errorText);
  return reader.finish();
}

QString baseName(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.completeBaseName();
  return name.isEmpty() ? info.fileName() : name;
}

// Whether the files hold the same bytes (both readable within the limit).
bool sameContent(const QString& a, const QString& b) {
  if (QFileInfo(a).size() != QFileInfo(b).size()) return false;
  const FileRead::Result x = FileRead::readAll(a, CubeLUT::kMaxCubeBytes);
  const FileRead::Result y = FileRead::readAll(b, CubeLUT::kMaxCubeBytes);
  return x.ok() && y.ok() && x.bytes == y.bytes;
}

}  // namespace

const QStringList& CubeLUT::builtInNames() {
  static const QStringList names{QStringLiteral("Warm Film"), QStringLiteral("Teal & Orange"),
                                 QStringLiteral("Silver")};
  return names;
}

QString CubeLUT::userName(const QString& name) {
  return builtInNames().contains(name) ? name + QStringLiteral(" (user)") : name;
}

void CubeLUT::generate(const QString& name, int size, const Transform& transform) {
  LUT lut{name, std::max(size, 2), {}, true};
  const qsizetype n = qsizetype(lut.size) * lut.size * lut.size;
  lut.data.resize(n * 4);
  float* out = lut.data.data();
  const float step = 1.0f / float(lut.size - 1);
  for (int b = 0; b < lut.size; ++b)
    for (int g = 0; g < lut.size; ++g)
      for (int r = 0; r < lut.size; ++r) {
        const RGB c = transform({float(r) * step, float(g) * step, float(b) * step});
        *out++ = unitChannel(c[0]);
        *out++ = unitChannel(c[1]);
        *out++ = unitChannel(c[2]);
        *out++ = 1.0f;
      }
  registry().generated += 1;
  put(std::move(lut));
}

void CubeLUT::registerBuiltIns() {
  {
    Registry& reg = registry();
    QMutexLocker lock(&reg.writers);
    if (reg.builtInsRegistered) return;
    reg.builtInsRegistered = true;
  }
  generate(builtInNames().at(0), 33, warmFilm);
  generate(builtInNames().at(1), 33, tealOrange);
  generate(builtInNames().at(2), 33, silver);
}

CubeLUT::LUT CubeLUT::parse(const QByteArray& text, const QString& fallbackName) {
  CubeLUTReader reader(fallbackName, text.size());
  reader.feed(text);
  LUT lut = reader.finish();
  put(lut);
  return lut;
}

CubeLUT::LUT CubeLUT::readCube(const QString& path) {
  return parseFile(path, userName(baseName(path)));
}

QString CubeLUT::userFolder() { return AppPaths::dataFolder(QStringLiteral("luts")); }

CubeLUT::LUT CubeLUT::importCube(const QString& path) {
  const QFileInfo source(path);
  const QString folder = userFolder();
  if (QFileInfo(folder + QLatin1Char('/') + source.fileName()).absoluteFilePath() ==
      source.absoluteFilePath()) {
    LUT lut = readCube(path);
    put(lut);
    return lut;
  }
  // Imports choose their file name one at a time, so two never take the
  // same free name.
  static QMutex naming;
  QMutexLocker lock(&naming);
  const QString base = baseName(path);
  const QString suffix = source.fileName().mid(source.completeBaseName().size());
  QString name = base;
  QString target = folder + QLatin1Char('/') + source.fileName();
  for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
    if (QFileInfo(target).isFile() && sameContent(target, path)) {
      LUT lut = parseFile(path, userName(name));
      put(lut);
      return lut;
    }
    name = base + QStringLiteral(" %1").arg(n);
    target = folder + QLatin1Char('/') + name + suffix;
  }
  // One read parses the file and writes its copy; the copy is kept only
  // when the whole file parsed.
  std::optional<LUT> lut;
  std::optional<QorError> refused;
  bool copyFailed = false;  // then `written` says why
  const AtomicFile::Result written =
      AtomicFile::writeWith(target, [&](const AtomicFile::Writer& writer) {
        try {
          lut = parseFile(path, userName(name), [&](QByteArrayView piece) {
            copyFailed = !writer(piece);
            return !copyFailed;
          });
          return true;
        } catch (const QorError& e) {
          if (!copyFailed) refused = e;
          return false;
        }
      });
  if (refused) throw *refused;
  if (!written.ok() || !lut) throw QorError::readFailed(written.errorText);
  put(*lut);
  return *lut;
}

void CubeLUT::loadUserLUTs() {
  const QDir folder(userFolder());
  for (const QFileInfo& file :
       folder.entryInfoList(QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name)) {
    if (file.suffix().compare(QStringLiteral("cube"), Qt::CaseInsensitive) != 0) continue;
    try {
      put(readCube(file.absoluteFilePath()));
    } catch (const QorError&) {
      // skipped: a broken file stays where it is and registers nothing
    }
  }
}

std::optional<CubeLUT::LUT> CubeLUT::named(const QString& name) {
  const std::shared_ptr<const Snapshot> now = registry().current.load();
  for (const LUT& t : now->tables)
    if (t.name == name) return t;
  return std::nullopt;
}

QStringList CubeLUT::names() {
  const std::shared_ptr<const Snapshot> now = registry().current.load();
  QStringList out;
  for (const LUT& t : now->tables) out << t.name;
  return out;
}

int CubeLUT::generatedCount() { return registry().generated.load(); }
