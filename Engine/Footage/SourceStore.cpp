#include "Engine/Footage/SourceStore.h"

#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/Blas.h"
#include "Platform/CacheKey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFloat16>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace {

constexpr auto kManifest = "manifest.json";
constexpr auto kVectors = "vectors.f16";

std::mutex& storesLock() {
  static std::mutex m;
  return m;
}

std::map<QString, std::unique_ptr<SourceStore>>& stores() {
  static auto* s = new std::map<QString, std::unique_ptr<SourceStore>>;  // lives for the process
  return *s;
}

// Half-precision rows as little-endian bytes.
QByteArray narrow(const std::vector<float>& values) {
  const qsizetype n = qsizetype(values.size());
  QByteArray bytes(n * 2, Qt::Uninitialized);
  std::vector<qfloat16> halves(static_cast<size_t>(n));
  qFloatToFloat16(halves.data(), values.data(), n);
  if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    std::memcpy(bytes.data(), halves.data(), size_t(n) * 2);
  } else {
    for (qsizetype i = 0; i < n; ++i) {
      quint16 bits;
      std::memcpy(&bits, &halves[size_t(i)], 2);
      qToLittleEndian(bits, bytes.data() + 2 * i);
    }
  }
  return bytes;
}

void widen(const uchar* from, qsizetype n, float* out) {
  if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    qFloatFromFloat16(out, reinterpret_cast<const qfloat16*>(from), n);
  } else {
    for (qsizetype i = 0; i < n; ++i) {
      const quint16 bits = qFromLittleEndian<quint16>(from + 2 * i);
      qfloat16 h;
      std::memcpy(&h, &bits, 2);
      out[i] = float(h);
    }
  }
}

QJsonObject toJson(const SourceStore::Record& r) {
  QJsonArray times;
  for (float t : r.times) times.append(double(t));
  return QJsonObject{{"path", r.path},
                     {"size", double(r.size)},
                     {"mtime", double(r.mtime)},
                     {"duration", r.duration},
                     {"interval", r.interval},
                     {"times", times},
                     {"offset", double(r.offset)}};
}

// A whole number of magnitude below 9e15 (exact in a double), else nothing:
// a damaged manifest's 1.7e111 must not reach a cast to qint64.
std::optional<qint64> wholeNumber(const QJsonValue& value, double lowest) {
  const double v = value.toDouble();
  if (!(v >= lowest && v < 9e15) || v != std::floor(v)) return std::nullopt;
  return qint64(v);
}

// Far more rows than any vector file holds, yet their bytes stay well
// inside a qint64.
constexpr qint64 kMostRows = qint64(1) << 40;

// Every key required, of its type; sizes, offsets and counts whole and not
// negative, offsets below kMostRows, times a float holds.
std::optional<SourceStore::Record> fromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  for (const char* key : {"size", "mtime", "duration", "interval", "offset"})
    if (!o.value(QLatin1String(key)).isDouble()) return std::nullopt;
  if (!o.value("path").isString() || !o.value("times").isArray()) return std::nullopt;
  SourceStore::Record r;
  r.path = o.value("path").toString();
  const std::optional<qint64> size = wholeNumber(o.value("size"), 0);
  const std::optional<qint64> mtime = wholeNumber(o.value("mtime"), -9e15);
  const std::optional<qint64> offset = wholeNumber(o.value("offset"), 0);
  if (!size || !mtime || !offset || *offset >= kMostRows) return std::nullopt;
  r.size = *size;
  r.mtime = *mtime;
  r.duration = o.value("duration").toDouble();
  r.interval = o.value("interval").toDouble();
  r.offset = *offset;
  for (const QJsonValue& t : o.value("times").toArray()) {
    // A float would hold a larger one as infinity, which JSON cannot carry.
    if (!t.isDouble() || !(std::fabs(t.toDouble()) <= std::numeric_limits<float>::max()))
      return std::nullopt;
    r.times.push_back(float(t.toDouble()));
  }
  return r;
}

qint64 rowsOf(const QList<SourceStore::Record>& records) {
  qint64 rows = 0;
  for (const SourceStore::Record& r : records)
    rows = std::max(rows, r.offset + qint64(r.times.size()));
  return rows;
}

}  // namespace

struct SourceStore::Mapping {
  QFile file;
  const uchar* data = nullptr;
  qint64 size = 0;
  ~Mapping() {
    if (data) file.unmap(const_cast<uchar*>(data));
  }
};

SourceStore& SourceStore::store(const QString& rootPath) {
  std::lock_guard guard(storesLock());
  std::unique_ptr<SourceStore>& slot = stores()[rootPath];
  if (!slot) slot = std::make_unique<SourceStore>(root() + QLatin1Char('/') + folderKey(rootPath));
  return *slot;
}

QString SourceStore::root() { return AppPaths::dataFolder(QStringLiteral("source-index")); }

QString SourceStore::folderKey(const QString& rootPath) {
  return CacheKey::forParts({rootPath}, 24);
}

SourceStore::Stamp SourceStore::stamp(const QString& path) {
  const CacheKey::FileStamp s = CacheKey::stamp(path);
  return {s.size, qint64(std::trunc(s.modified))};
}

SourceStore::SourceStore(const QString& directory) : directory_(directory) {
  QDir().mkpath(directory_);
  load();
}

SourceStore::~SourceStore() = default;

QString SourceStore::manifestPath() const { return directory_ + QLatin1Char('/') + kManifest; }
QString SourceStore::vectorsPath() const { return directory_ + QLatin1Char('/') + kVectors; }

void SourceStore::load() {
  QList<Record> records;
  QFile manifest(manifestPath());
  if (manifest.open(QIODevice::ReadOnly)) {
    const QJsonDocument doc = QJsonDocument::fromJson(manifest.readAll());
    bool whole = doc.isArray();
    for (const QJsonValue& v : doc.array()) {
      std::optional<Record> r = fromJson(v);
      if (!r) {
        whole = false;
        break;
      }
      records.append(std::move(*r));
    }
    if (!whole) records.clear();
  }
  // A later row of a path replaces an earlier one.
  QHash<QString, qsizetype> last;
  for (qsizetype i = 0; i < records.size(); ++i) last[records[i].path] = i;
  QList<Record> kept;
  for (qsizetype i = 0; i < records.size(); ++i)
    if (last.value(records[i].path) == i) kept.append(records[i]);
  const qint64 rows = rowsOf(kept);

  // Keep the vector file in step with the records.
  QFile vectors(vectorsPath());
  const qint64 length = vectors.exists() ? vectors.size() : 0;
  if (length < rows * kRowBytes) {
    emptyFolder();
    return;
  }
  if (length > rows * kRowBytes) vectors.resize(rows * kRowBytes);
  setRecords(std::move(kept));
  rows_ = rows;
}

void SourceStore::setRecords(QList<Record> records) {
  records_ = std::move(records);
  byPath_.clear();
  for (qsizetype i = 0; i < records_.size(); ++i) byPath_.insert(records_[i].path, i);
}

void SourceStore::emptyFolder() {
  QFile::remove(manifestPath());
  QFile::remove(vectorsPath());
  setRecords({});
  rows_ = 0;
}

std::optional<QString> SourceStore::writeManifest(const QList<Record>& records) const {
  QJsonArray array;
  for (const Record& r : records) array.append(toJson(r));
  const AtomicFile::Result r =
      AtomicFile::write(manifestPath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
  if (r.ok()) return std::nullopt;
  return r.errorText;
}

bool SourceStore::append(const QString& path, double duration, double interval,
                         const std::vector<float>& times, const std::vector<float>& vectors,
                         QString* why) {
  const auto failed = [&](const QString& reason) {
    if (why)
      *why = QStringLiteral("Couldn't save the frames of \"%1\": %2.")
                 .arg(QFileInfo(path).fileName(), reason);
    return false;
  };
  if (vectors.size() != times.size() * size_t(kDimension))
    return failed(QStringLiteral("their vectors do not match their times"));
  const Stamp s = stamp(path);
  std::lock_guard guard(lock_);
  if (!vectors.empty()) {
    const QByteArray bytes = narrow(vectors);
    QFile file(vectorsPath());
    // Append mode makes the file when it is missing and never rewrites one.
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Append);
    int err = errno;
    if (written) {
      const bool whole = file.size() == rows_ * kRowBytes;
      written = whole && file.write(bytes) == bytes.size();
      written = file.flush() && written;
      err = errno;
      if (!written) {
        if (!whole) err = 0;
        file.resize(rows_ * kRowBytes);
      }
      file.close();
    }
    mapped_.reset();
    if (!written) {
      if (AtomicFile::causeOf(err) == AtomicFile::FailureCause::DiskFull)
        return failed(QStringLiteral("the disk is full"));
      return failed(err != 0 ? qt_error_string(err).toLower()
                             : QStringLiteral("the vectors file is damaged"));
    }
  }
  Record r{path, s.size, s.mtime, duration, interval, times, rows_};
  QList<Record> next;
  next.reserve(records_.size() + 1);
  for (const Record& old : std::as_const(records_))
    if (old.path != path) next.append(old);
  next.append(r);
  rows_ += qint64(times.size());
  // Without its manifest the new rows are stale ones at the end: harmless.
  if (const std::optional<QString> error = writeManifest(next)) {
    if (why) *why = *error;
    return false;
  }
  setRecords(std::move(next));
  return true;
}

std::shared_ptr<const SourceStore::Mapping> SourceStore::vectorData() const {
  if (mapped_) return mapped_;
  auto m = std::make_shared<Mapping>();
  m->file.setFileName(vectorsPath());
  if (!m->file.open(QIODevice::ReadOnly)) return nullptr;
  m->size = m->file.size();
  if (m->size == 0) {
    mapped_ = m;
    return mapped_;
  }
  m->data = m->file.map(0, m->size);
  if (!m->data) return nullptr;
  mapped_ = m;
  return mapped_;
}

std::optional<SourceStore::Record> SourceStore::twin(const QString& path, qint64 size,
                                                     int frames) const {
  Q_UNUSED(frames);  // a copy sampled at another density still serves
  const QString name = QFileInfo(path).fileName();
  QList<Record> candidates;
  {
    std::lock_guard guard(lock_);
    for (const Record& r : records_)
      if (r.path != path && r.size == size && !r.times.empty() &&
          QFileInfo(r.path).fileName() == name)
        candidates.append(r);
  }
  if (candidates.isEmpty()) return std::nullopt;
  const QByteArray ends = SourceStoreEnds::digest(path);
  if (ends.isEmpty()) return std::nullopt;
  for (const Record& r : std::as_const(candidates)) {
    // The indexed file must still be what was indexed, and the same bytes
    // at both ends as the new one.
    if (stamp(r.path) != Stamp{r.size, r.mtime}) continue;
    if (SourceStoreEnds::digest(r.path) == ends) return r;
  }
  return std::nullopt;
}

bool SourceStore::copy(const Record& record, const QString& path) {
  std::shared_ptr<const Mapping> data;
  {
    std::lock_guard guard(lock_);
    data = vectorData();
  }
  const qint64 n = qint64(record.times.size());
  if (!data || data->size < (record.offset + n) * kRowBytes) return false;
  std::vector<float> vectors(size_t(n) * kDimension);
  if (n > 0) widen(data->data + record.offset * kRowBytes, n * kDimension, vectors.data());
  return append(path, record.duration, record.interval, record.times, vectors);
}

QList<VisualSearch::Hit> SourceStore::search(const std::vector<float>& query, int perFile) const {
  QList<Record> records;
  qint64 rows = 0;
  std::shared_ptr<const Mapping> data;
  {
    std::lock_guard guard(lock_);
    records = records_;
    rows = rows_;
    if (rows > 0) data = vectorData();
  }
  if (rows <= 0 || perFile <= 0 || query.size() != size_t(kDimension)) return {};
  if (!data || data->size < rows * kRowBytes) return {};
  std::vector<float> scores(static_cast<size_t>(rows));
  std::vector<float> block(size_t(std::min<qint64>(rows, kBlockRows)) * kDimension);
  for (qint64 from = 0; from < rows; from += kBlockRows) {
    const qint64 n = std::min<qint64>(kBlockRows, rows - from);
    widen(data->data + from * kRowBytes, n * kDimension, block.data());
    Blas::rowDots(block.data(), n, kDimension, query.data(), scores.data() + from);
  }
  QList<VisualSearch::Hit> hits;
  for (const Record& r : std::as_const(records)) {
    if (r.times.empty()) continue;
    hits.append(VisualSearch::spans(scores.data() + r.offset, r.times.data(),
                                    qsizetype(r.times.size()), r.interval, r.duration,
                                    QUrl::fromLocalFile(r.path), perFile));
  }
  return hits;
}

QList<SourceStore::Record> SourceStore::records() const {
  std::lock_guard guard(lock_);
  return records_;
}

std::optional<SourceStore::Record> SourceStore::record(const QString& path) const {
  std::lock_guard guard(lock_);
  const auto at = byPath_.constFind(path);
  if (at == byPath_.cend()) return std::nullopt;
  return records_[*at];
}

qsizetype SourceStore::count() const {
  std::lock_guard guard(lock_);
  return records_.size();
}

qint64 SourceStore::rows() const {
  std::lock_guard guard(lock_);
  return rows_;
}

namespace SourceStoreEnds {

QByteArray digest(const QString& path, qint64 endBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 size = file.size();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  auto take = [&](qint64 from, qint64 length) {
    if (!file.seek(from)) return false;
    const QByteArray bytes = file.read(length);
    if (bytes.size() != length) return false;
    hash.addData(bytes);
    return true;
  };
  const bool ok =
      size <= 2 * endBytes ? take(0, size) : take(0, endBytes) && take(size - endBytes, endBytes);
  if (!ok) return {};
  return hash.result();
}

}  // namespace SourceStoreEnds
