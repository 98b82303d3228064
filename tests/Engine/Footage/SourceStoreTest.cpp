// The frame store of an attached source: its two files, their repair,
// copies found by name, size and ends, and scoring in blocks.

#include "Engine/Footage/SourceStore.h"

#include "support/FullDisk.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kStoreDim = SourceStore::kDimension;

std::vector<float> storeTimes(int n, float first = 0.5f, float step = 1.0f) {
  std::vector<float> t;
  for (int i = 0; i < n; ++i) t.push_back(first + step * float(i));
  return t;
}

// Rows whose score against the first axis is the given value (exact in
// half precision for the values the tests use).
std::vector<float> storeRowsScoring(const std::vector<float>& scores) {
  std::vector<float> v(scores.size() * kStoreDim, 0.0f);
  for (size_t i = 0; i < scores.size(); ++i) {
    v[i * kStoreDim] = scores[i];
    v[i * kStoreDim + 1 + (i % (kStoreDim - 1))] = 0.25f;  // off the query's axis
  }
  return v;
}

std::vector<float> firstAxis() {
  std::vector<float> q(kStoreDim, 0.0f);
  q[0] = 1.0f;
  return q;
}

bool writeStoreFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray storeBytes(qint64 size, char seed) {
  QByteArray b(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) b[i] = char((i * 31 + seed) & 0xff);
  return b;
}

struct StoreFolder {
  QTemporaryDir dir;
  QString cache() const { return dir.filePath("cache"); }
  QString media(const QString& name) const { return dir.filePath(name); }
};

// On a full disk an append says why in words, for the indexer to pass on,
// and the store keeps what it held.
TEST(SourceStore, AnAppendOntoAFullDiskSaysWhyAndKeepsTheRecords) {
  StoreFolder f;
  ASSERT_TRUE(QDir().mkpath(f.cache()));
  const QString a = f.media("a.mov"), b = f.media("b.mov");
  std::unique_ptr<SourceStore> store;
  QString withVectors, withoutVectors;
  bool appended = true;
  QList<SourceStore::Record> after;
  const QString skipped = FullDisk::run(
      f.cache(),
      [&] {
        store = std::make_unique<SourceStore>(f.cache());
        EXPECT_TRUE(
            store->append(a, 3, 1, storeTimes(3), storeRowsScoring(std::vector<float>(3, 0.5f))));
      },
      [&] {
        appended = store->append(b, 5, 1, storeTimes(5),
                                 storeRowsScoring(std::vector<float>(5, 0.5f)), &withVectors);
        appended = appended || store->append(b, 0, 0, {}, {}, &withoutVectors);
        after = store->records();
        store.reset();
      });
  if (!skipped.isEmpty()) GTEST_SKIP() << skipped.toStdString();
  EXPECT_FALSE(appended);
  EXPECT_EQ(withVectors, "Couldn't save the frames of \"b.mov\": the disk is full.");
  EXPECT_TRUE(withoutVectors.endsWith(": the disk is full.")) << withoutVectors.toStdString();
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].path, a);
}

TEST(SourceStore, AppendsGrowTheVectorFileAndMoveARepeatedFileToTheEnd) {
  StoreFolder f;
  const QString a = f.media("a.mov"), b = f.media("b.mov");
  {
    SourceStore store(f.cache());
    ASSERT_TRUE(
        store.append(a, 10, 1, storeTimes(10), storeRowsScoring(std::vector<float>(10, 0.5f))));
    ASSERT_TRUE(
        store.append(b, 5, 1, storeTimes(5), storeRowsScoring(std::vector<float>(5, 0.5f))));
    EXPECT_EQ(store.record(a)->offset, 0);
    EXPECT_EQ(store.record(b)->offset, 10);
    EXPECT_EQ(store.rows(), 15);
    EXPECT_EQ(QFileInfo(store.vectorsPath()).size(), 15 * 1536);

    ASSERT_TRUE(
        store.append(a, 8, 1, storeTimes(8), storeRowsScoring(std::vector<float>(8, 0.5f))));
    EXPECT_EQ(store.record(a)->offset, 15);
    EXPECT_EQ(store.rows(), 23);
    EXPECT_EQ(QFileInfo(store.vectorsPath()).size(), 23 * 1536);
    const QList<SourceStore::Record> records = store.records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].path, b);
    EXPECT_EQ(records[1].path, a);
  }
  // Loaded again: the same rows, and the old rows 0..9 left in the file.
  SourceStore again(f.cache());
  EXPECT_EQ(again.rows(), 23);
  ASSERT_EQ(again.count(), 2);
  EXPECT_EQ(again.records()[1].times, storeTimes(8));
  EXPECT_EQ(QFileInfo(again.vectorsPath()).size(), 23 * 1536);
}

TEST(SourceStore, AFolderPerRootPath) {
  const QString root = QDir::tempPath() + "/footage-card";
  const QString key = SourceStore::folderKey(root);
  EXPECT_EQ(
      key,
      QString::fromLatin1(
          QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).left(12).toHex()));
  EXPECT_NE(SourceStore::folderKey(root + "/"), key);
  SourceStore& store = SourceStore::store(root);
  EXPECT_EQ(store.directory(), SourceStore::root() + "/" + key);
  EXPECT_TRUE(QFileInfo(store.directory()).isDir());
  EXPECT_EQ(&SourceStore::store(root), &store);
}

TEST(SourceStore, LoadingKeepsTheTwoFilesInStep) {
  struct Case {
    const char* name;
    qint64 extraBytes;  // vector file length beside 15 rows
    bool keepManifest;
    qint64 rows, records;  // after loading
    qint64 vectorBytes;    // -1: no vector file
  };
  const Case cases[] = {
      {"one row longer is cut back", 1536, true, 15, 2, 15 * 1536},
      {"half a row longer is cut back", 700, true, 15, 2, 15 * 1536},
      {"one row shorter empties the folder", -1536, true, 0, 0, -1},
      {"no manifest: the stale rows go", 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFolder f;
    QString vectors, manifest;
    {
      SourceStore store(f.cache());
      // Written out of offset order: rows come from the largest end.
      ASSERT_TRUE(store.append(f.media("a.mov"), 10, 1, storeTimes(10),
                               storeRowsScoring(std::vector<float>(10, 0.5f))));
      ASSERT_TRUE(store.append(f.media("b.mov"), 5, 1, storeTimes(5),
                               storeRowsScoring(std::vector<float>(5, 0.5f))));
      vectors = store.vectorsPath();
      manifest = store.manifestPath();
    }
    QFile file(vectors);
    if (c.extraBytes > 0) {
      ASSERT_TRUE(file.open(QIODevice::Append));
      file.write(QByteArray(c.extraBytes, '\x7f'));
      file.close();
    } else if (c.extraBytes < 0) {
      ASSERT_TRUE(file.resize(15 * 1536 + c.extraBytes));
    }
    if (!c.keepManifest) ASSERT_TRUE(QFile::remove(manifest));

    SourceStore loaded(f.cache());
    EXPECT_EQ(loaded.rows(), c.rows);
    EXPECT_EQ(loaded.count(), c.records);
    if (c.vectorBytes < 0)
      EXPECT_FALSE(QFile::exists(vectors));
    else
      EXPECT_EQ(QFileInfo(vectors).size(), c.vectorBytes);
    // Whatever was repaired, the next file's rows land where its record says.
    ASSERT_TRUE(loaded.append(f.media("c.mov"), 3, 1, storeTimes(3),
                              storeRowsScoring({0.5f, 0.75f, 0.5f})));
    EXPECT_EQ(loaded.record(f.media("c.mov"))->offset, c.rows);
    const QList<VisualSearch::Hit> hits = loaded.search(firstAxis(), 1);
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits.last().url, QUrl::fromLocalFile(f.media("c.mov")));
    EXPECT_FLOAT_EQ(hits.last().score, 0.75f);
  }
}

// A manifest whose size, time or offset is out of range or not whole, or
// whose time a float cannot hold, is damaged: it is dropped whole, never
// cast to a number it can't hold.
TEST(SourceStore, AManifestWithANumberOutOfRangeIsDropped) {
  struct Case {
    const char* name;
    const char* key;
    QJsonValue value;
    qint64 records;  // after loading
  };
  const Case cases[] = {
      {"a real size", "size", 12345, 1},
      {"a real time before 1970", "mtime", -86400, 1},
      {"a size past any file", "size", 1.7e111, 0},
      {"a time past any clock", "mtime", 1.7e111, 0},
      {"a time long before any clock", "mtime", -1.7e111, 0},
      {"a negative size", "size", -1, 0},
      {"half a byte", "size", 2.5, 0},
      // Its rows' bytes would pass what a qint64 holds.
      {"an offset past any vector file", "offset", 8999999999999999.0, 0},
      // Read as a float it would be infinite, and written back as null.
      {"a time a float cannot hold", "times", QJsonArray{0.5, 1e39, 2.5, 3.5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFolder f;
    QString manifest;
    {
      SourceStore store(f.cache());
      ASSERT_TRUE(store.append(f.media("a.mov"), 10, 1, storeTimes(4),
                               storeRowsScoring(std::vector<float>(4, 0.5f))));
      manifest = store.manifestPath();
    }
    QFile file(manifest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
    file.close();
    ASSERT_EQ(records.size(), 1);
    QJsonObject record = records.at(0).toObject();
    record.insert(QLatin1String(c.key), c.value);
    records.replace(0, record);
    ASSERT_TRUE(writeStoreFile(manifest, QJsonDocument(records).toJson()));

    SourceStore loaded(f.cache());
    EXPECT_EQ(loaded.count(), c.records);
    if (c.records == 1) {
      if (QLatin1String(c.key) == QLatin1String("size"))
        EXPECT_EQ(loaded.record(f.media("a.mov"))->size, qint64(c.value.toDouble()));
      else
        EXPECT_EQ(loaded.record(f.media("a.mov"))->mtime, qint64(c.value.toDouble()));
    }
  }
}

TEST(SourceStore, AnUnwritableVectorFileAddsNoRecord) {
  StoreFolder f;
  SourceStore store(f.cache());
  ASSERT_TRUE(QDir().mkpath(store.vectorsPath()));  // a folder where the file goes
  EXPECT_FALSE(store.append(f.media("a.mov"), 2, 1, storeTimes(2), storeRowsScoring({0.5f, 0.5f})));
  EXPECT_EQ(store.count(), 0);
  EXPECT_EQ(store.rows(), 0);
  // A file with no frames needs no vectors and is recorded.
  EXPECT_TRUE(store.append(f.media("broken.mov"), 0, 0, {}, {}));
  EXPECT_EQ(store.count(), 1);
}

TEST(SourceStore, TwinsAgreeInNameSizeAndBothEnds) {
  StoreFolder f;
  ASSERT_TRUE(QDir().mkpath(f.media("a")) && QDir().mkpath(f.media("b")) &&
              QDir().mkpath(f.media("c")) && QDir().mkpath(f.media("d")));
  const qint64 size = 3 * SourceStore::kEndBytes;
  const QByteArray clip = storeBytes(size, 1);
  QByteArray otherEnd = clip;
  otherEnd[size - 10] = char(otherEnd[size - 10] ^ 1);
  const QString original = f.media("a/clip.mov");
  ASSERT_TRUE(writeStoreFile(original, clip));
  ASSERT_TRUE(writeStoreFile(f.media("b/clip.mov"), clip));
  ASSERT_TRUE(writeStoreFile(f.media("c/clip.mov"), otherEnd));
  ASSERT_TRUE(writeStoreFile(f.media("d/clip.mov"), clip + "x"));
  ASSERT_TRUE(writeStoreFile(f.media("b/empty.mov"), clip));
  ASSERT_TRUE(writeStoreFile(f.media("d/empty.mov"), clip));

  SourceStore store(f.cache());
  ASSERT_TRUE(store.append(original, 3, 1, storeTimes(3), storeRowsScoring({0.5f, 0.75f, 0.5f})));
  ASSERT_TRUE(store.append(f.media("b/empty.mov"), 0, 0, {}, {}));

  struct Case {
    const char* name;
    QString path;
    qint64 size;
    bool found;
  };
  const Case cases[] = {
      {"a copy in another folder", f.media("b/clip.mov"), size, true},
      {"another size", f.media("d/clip.mov"), size + 1, false},
      {"the indexed file itself", original, size, false},
      {"same name and size, another last MiB", f.media("c/clip.mov"), size, false},
      {"a record without frames", f.media("d/empty.mov"), size, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SourceStore::Record> twin = store.twin(c.path, c.size, 8);
    EXPECT_EQ(twin.has_value(), c.found);
    if (twin) EXPECT_EQ(twin->path, original);
  }

  // The copy gets the twin's frames as rows of its own.
  ASSERT_TRUE(store.copy(*store.twin(f.media("b/clip.mov"), size, 8), f.media("b/clip.mov")));
  const std::optional<SourceStore::Record> copied = store.record(f.media("b/clip.mov"));
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->offset, 3);
  EXPECT_EQ(copied->times, storeTimes(3));
  EXPECT_EQ(copied->size, size);
  const QList<VisualSearch::Hit> hits = store.search(firstAxis(), 1);
  ASSERT_EQ(hits.size(), 2);
  EXPECT_FLOAT_EQ(hits[1].score, 0.75f);
  EXPECT_DOUBLE_EQ(hits[1].peakTime, 1.5);

  // An indexed file changed since no longer stands for its copies; the
  // copy recorded above does.
  ASSERT_TRUE(writeStoreFile(original, otherEnd));
  ASSERT_TRUE(QDir().mkpath(f.media("e")));
  ASSERT_TRUE(writeStoreFile(f.media("e/clip.mov"), clip));
  const std::optional<SourceStore::Record> later = store.twin(f.media("e/clip.mov"), size, 8);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->path, f.media("b/clip.mov"));
}

TEST(SourceStore, SearchGivesEachFilesBestSpansInManifestOrder) {
  StoreFolder f;
  SourceStore store(f.cache());
  const QString a = f.media("a.mov"), b = f.media("b.mov"), none = f.media("none.mov");
  ASSERT_TRUE(store.append(a, 10, 1, storeTimes(10),
                           storeRowsScoring({0.125f, 0.875f, 0.875f, 0.125f, 0.125f, 0.8515625f,
                                             0.125f, 0.125f, 0.859375f, 0.125f})));
  ASSERT_TRUE(store.append(none, 0, 0, {}, {}));
  ASSERT_TRUE(
      store.append(b, 4.8, 1, storeTimes(5), storeRowsScoring({0.25f, 0.25f, 0.25f, 0.25f, 0.5f})));

  EXPECT_TRUE(store.search(firstAxis(), 0).isEmpty());
  const QList<VisualSearch::Hit> hits = store.search(firstAxis(), 2);
  ASSERT_EQ(hits.size(), 3);
  EXPECT_EQ(hits[0].url, QUrl::fromLocalFile(a));
  EXPECT_FLOAT_EQ(hits[0].score, 0.875f);
  EXPECT_DOUBLE_EQ(hits[0].start, 1.0);  // frames 1.5 and 2.5 joined
  EXPECT_DOUBLE_EQ(hits[0].end, 3.0);
  EXPECT_DOUBLE_EQ(hits[0].peakTime, 1.5);
  EXPECT_FLOAT_EQ(hits[1].score, 0.859375f);
  EXPECT_DOUBLE_EQ(hits[1].peakTime, 8.5);
  EXPECT_EQ(hits[2].url, QUrl::fromLocalFile(b));
  EXPECT_DOUBLE_EQ(hits[2].end, 4.8);  // not past the duration
  EXPECT_DOUBLE_EQ(hits[2].peakTime, 4.5);
}

TEST(SourceStore, ScoresRowsAcrossBlocks) {
  // More rows than one block: a file's best frame beyond the first block
  // and a second file starting inside the second one.
  StoreFolder f;
  SourceStore store(f.cache());
  const int n = int(SourceStore::kBlockRows) + 900;
  std::vector<float> scores(size_t(n), 0.125f);
  scores[size_t(n) - 10] = 0.75f;
  ASSERT_TRUE(
      store.append(f.media("long.mov"), n, 1, storeTimes(n, 0.0f), storeRowsScoring(scores)));
  ASSERT_TRUE(store.append(f.media("short.mov"), 3, 1, storeTimes(3),
                           storeRowsScoring({0.25f, 0.625f, 0.25f})));
  const QList<VisualSearch::Hit> hits = store.search(firstAxis(), 1);
  ASSERT_EQ(hits.size(), 2);
  EXPECT_FLOAT_EQ(hits[0].score, 0.75f);
  EXPECT_DOUBLE_EQ(hits[0].peakTime, double(n - 10));
  EXPECT_FLOAT_EQ(hits[1].score, 0.625f);
  EXPECT_DOUBLE_EQ(hits[1].peakTime, 1.5);
}

}  // namespace
