// The files search by picture reads: a file's picture index (".kvix"), an
// attached source's manifest beside its vector file, and the text
// encoder's tokenizer.json with the phrase it encodes.
//
// An index decodes to a whole index, the mark of nothing to index or
// damage; a whole one encodes back to what it read and scores to spans
// inside the file. A manifest loads to records that the vector file holds,
// each whole and finite, which search to spans inside their files and,
// written back by the store, load again equal. A tokenizer reads or is
// refused with its reason, and its rows have exactly the length asked,
// each the start of the longest row closed by the end id.

#include "Engine/Footage/GemmaTokenizer.h"
#include "Engine/Footage/SourceStore.h"
#include "Engine/Footage/VisualIndexFile.h"
#include "Engine/Footage/VisualSearch.h"
#include "fuzz/FuzzTargets.h"
#include "Platform/Vision/VisualSearchError.h"

#include <QDir>
#include <QFile>
#include <QFloat16>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

using QorFuzz::check;

constexpr int kDim = VisualFileIndex::kDimension;

// Every value equal, NaN equal to NaN.
bool sameValues(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A unit query whose values lean on the input's bytes.
std::vector<float> queryOf(const QByteArray& bytes) {
  std::vector<float> q(kDim, 1.0f);
  for (qsizetype i = 0; i < bytes.size() && i < kDim; ++i) q[size_t(i)] += float(quint8(bytes[i]));
  double sum = 0;
  for (float v : q) sum += double(v) * v;
  for (float& v : q) v = float(v / std::sqrt(sum));
  return q;
}

void checkHits(const QList<VisualSearch::Hit>& hits, int perFile) {
  check(hits.size() <= perFile, "at most the spans asked for a file");
  for (const VisualSearch::Hit& h : hits) {
    check(std::isfinite(h.start) && std::isfinite(h.end) && std::isfinite(h.peakTime),
          "a span's times are finite");
    check(h.start >= 0 && h.start + VisualSearch::kShortestSpan <= h.end,
          "a span starts in the file and lasts its shortest");
    check(std::isfinite(h.score), "a span's score is finite");
  }
  const QList<VisualSearch::Hit> ranked = VisualSearch::rank(hits, 10);
  for (qsizetype i = 1; i < ranked.size(); ++i)
    check(ranked[i - 1].score >= ranked[i].score, "ranked spans are best first");
}

// ---- source manifests ------------------------------------------------------

const QString& scratchFolder() {
  static QTemporaryDir* dir = new QTemporaryDir(QDir::tempPath() + "/qor-fuzz-source-XXXXXX");
  static const QString folder = dir->path() + "/store";
  return folder;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(bytes) == bytes.size() && file.flush();
}

// `rows` rows of one small finite half-precision value.
QByteArray vectorRows(int rows) {
  QByteArray bytes(qsizetype(rows) * SourceStore::kRowBytes, Qt::Uninitialized);
  const qfloat16 value(0.036f);
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) std::memcpy(bytes.data() + i, &value, 2);
  return bytes;
}

void checkRecords(const SourceStore& store) {
  const QList<SourceStore::Record> records = store.records();
  check(records.size() == store.count(), "the count is the records'");
  QSet<QString> paths;
  for (const SourceStore::Record& r : records) {
    check(!paths.contains(r.path), "one record a path");
    paths.insert(r.path);
    check(r.size >= 0 && r.offset >= 0, "sizes and offsets are not negative");
    check(r.offset + qint64(r.times.size()) <= store.rows(),
          "a record's rows lie in the vector file");
    check(std::isfinite(r.duration) && std::isfinite(r.interval), "a record's lengths are finite");
    for (float t : r.times) check(std::isfinite(t), "a record's times are finite");
  }
}

}  // namespace

int QorFuzz::visualIndexFile(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  const VisualIndexFile::Decoded decoded = VisualIndexFile::decode(bytes);
  using Kind = VisualIndexFile::Decoded::Kind;
  if (decoded.kind == Kind::empty)
    check(decoded.index.count() == 0, "the mark of nothing to index holds no index");
  if (decoded.kind != Kind::index) return 0;
  const VisualFileIndex& index = decoded.index;
  check(index.count() > 0 && index.vectors.size() == size_t(index.count()) * kDim,
        "a whole index has a row of values for each of its times");

  const QByteArray written = VisualIndexFile::encode(index);
  check(
      written.size() == VisualIndexFile::kHeaderBytes + VisualIndexFile::kRowBytes * index.count(),
      "a written index is as long as its count says");
  check(written.left(VisualIndexFile::kHeaderBytes + 4 * index.count()) ==
            bytes.left(VisualIndexFile::kHeaderBytes + 4 * index.count()),
        "a written index keeps the header and times it read");
  const VisualIndexFile::Decoded again = VisualIndexFile::decode(written);
  check(again.kind == Kind::index, "a written index reads");
  check(again.index.count() == index.count() && sameBits(again.index.interval, index.interval) &&
            sameBits(again.index.duration, index.duration) &&
            std::memcmp(again.index.times.data(), index.times.data(),
                        index.times.size() * sizeof(float)) == 0,
        "a written index reads back the same times");
  check(sameValues(again.index.vectors, index.vectors),
        "a written index reads back the same values");
  check(VisualIndexFile::encode(again.index) == written, "a reread index writes the same bytes");

  constexpr int kPerFile = 4;
  checkHits(VisualSearch::spans(queryOf(bytes), index, QUrl::fromLocalFile("/f.mp4"), kPerFile),
            kPerFile);
  return 0;
}

int QorFuzz::sourceManifest(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString folder = scratchFolder();
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  // A vector file of up to four rows, so records that name more are damage.
  const int vectorFileRows = int(size % 5);
  if (!writeFile(folder + "/manifest.json", bytes) ||
      !writeFile(folder + "/vectors.f16", vectorRows(vectorFileRows)))
    return 0;

  QList<SourceStore::Record> loaded;
  {
    SourceStore store(folder);
    checkRecords(store);
    check(store.rows() <= vectorFileRows, "the records name only rows the vector file holds");
    const qint64 vectorBytes = QFileInfo(store.vectorsPath()).size();
    check(vectorBytes == store.rows() * SourceStore::kRowBytes,
          "the vector file is cut back to the records' rows");
    constexpr int kPerFile = 3;
    for (const VisualSearch::Hit& h : store.search(queryOf(bytes), kPerFile))
      checkHits({h}, kPerFile);
    loaded = store.records();
    // The store's own write: every record again, and one more without rows.
    if (!store.append(folder + "/written-back.mp4", 1, 0.5, {}, {})) return 0;
  }
  SourceStore reopened(folder);
  QList<SourceStore::Record> back = reopened.records();
  check(!back.isEmpty() && back.last().path == folder + "/written-back.mp4",
        "a written manifest reads with its new record");
  back.removeLast();
  check(back == loaded, "a written manifest reads back its records equal");
  return 0;
}

int QorFuzz::tokenizer(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  // The file, then after a NUL the phrases, one a line.
  const qsizetype cut = bytes.indexOf('\0');
  const QByteArray json = cut < 0 ? bytes : bytes.left(cut);
  QStringList phrases{QStringLiteral("a dog on a beach"), QStringLiteral("  Ünïcødé 🎬 clip  ")};
  if (cut >= 0) phrases = QString::fromUtf8(bytes.mid(cut + 1)).split(u'\n');

  std::optional<GemmaTokenizer> tokenizer;
  try {
    tokenizer = GemmaTokenizer::fromBytes(json);
  } catch (const VisualSearchError& e) {
    check(e.kind() == VisualSearchError::Kind::io || e.kind() == VisualSearchError::Kind::tokenizer,
          "a refused tokenizer is a file or tokenizer problem");
    check(!e.payload().isEmpty(), "a refused tokenizer says why");
    return 0;
  }
  // Eight phrases of a search box's length at most: the merges cost the
  // square of a phrase's symbols.
  for (const QString& typed : phrases.mid(0, 8)) {
    const QString phrase = typed.left(512);
    // Room for every symbol (at most three UTF-8 bytes a unit of the
    // lower-cased phrase), then the end id.
    const int room = 3 * int(phrase.toLower().size()) + 2;
    const std::vector<int32_t> full = tokenizer->encode(phrase, room);
    check(full.size() == size_t(room), "a row has the length asked");
    check(full.back() == tokenizer->pad() || full.back() == tokenizer->eos(),
          "a row with room ends closed");
    check(tokenizer->encode(phrase, room) == full, "a phrase encodes the same every time");
    for (const int length : {-3, 1, 2, 5, 16, 64}) {
      const std::vector<int32_t> row = tokenizer->encode(phrase, length);
      const size_t n = size_t(std::max(length, 1));
      check(row.size() == n, "a row has the length asked");
      if (n > full.size()) continue;
      check(std::equal(row.begin(), row.end() - 1, full.begin()),
            "a short row begins as the longest does");
      check(row.back() == tokenizer->eos() || row.back() == full[n - 1],
            "a short row ends with the end id or as the longest does");
    }
  }
  return 0;
}
