// The look store: file names from ids, what reload skips, names for new
// looks, replacing a look, and saves the disk guard refuses.

#include "Engine/StyleProfile/StyleProfileStore.h"

#include "Platform/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <limits>

#include <gtest/gtest.h>

namespace {

StyleProfile look(const QString& id, const QString& name, qint64 createdSecs = 1'700'000'000) {
  StyleProfile p;
  p.id = id;
  p.name = name;
  p.createdAt = QDateTime::fromSecsSinceEpoch(createdSecs, Qt::UTC);
  return p;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(StyleProfileStore, FileNamesKeepOnlyLettersNumbersAndDashes) {
  EXPECT_EQ(StyleProfileStore::fileName(QStringLiteral("../x/y")), QStringLiteral("xy.json"));
  EXPECT_EQ(StyleProfileStore::fileName(QStringLiteral("AB-12_é")), QStringLiteral("AB-12é.json"));
  // Ids with nothing left get names of their own, stable per id.
  const QString a = StyleProfileStore::fileName(QString());
  const QString b = StyleProfileStore::fileName(QStringLiteral("../"));
  EXPECT_NE(a, b);
  EXPECT_NE(a, QStringLiteral("profile.json"));
  EXPECT_EQ(b, StyleProfileStore::fileName(QStringLiteral("../")));

  QTemporaryDir dir;
  StyleProfileStore store(dir.filePath(QStringLiteral("looks")));
  ASSERT_TRUE(store.save(look(QStringLiteral("../x/y"), QStringLiteral("one"))));
  ASSERT_TRUE(store.save(look(QStringLiteral("///"), QStringLiteral("two"))));
  ASSERT_TRUE(store.save(look(QStringLiteral("..."), QStringLiteral("three"))));
  EXPECT_EQ(filesIn(store.folder()).size(), 3);
  EXPECT_TRUE(QFile::exists(store.folder() + QStringLiteral("/xy.json")));
  ASSERT_EQ(store.profiles().size(), 3);
  EXPECT_EQ(store.profile(QStringLiteral("../x/y"))->name, QStringLiteral("one"));
}

TEST(StyleProfileStore, SavingAgainReplacesAndTheListIsNewestFirst) {
  QTemporaryDir dir;
  StyleProfileStore store(dir.path());
  QSignalSpy changed(&store, &StyleProfileStore::profilesChanged);
  ASSERT_TRUE(store.save(look(QStringLiteral("A"), QStringLiteral("old"), 100)));
  ASSERT_TRUE(store.save(look(QStringLiteral("B"), QStringLiteral("newer"), 200)));
  ASSERT_TRUE(store.save(look(QStringLiteral("A"), QStringLiteral("renamed"), 50)));
  EXPECT_EQ(changed.count(), 3);
  ASSERT_EQ(store.profiles().size(), 2);
  EXPECT_EQ(store.profiles()[0].name, QStringLiteral("newer"));
  EXPECT_EQ(store.profiles()[1].name, QStringLiteral("renamed"));
  EXPECT_FALSE(store.profile(QStringLiteral("a")));  // ids match exactly

  // A second store on the same folder reads the same looks back.
  StyleProfileStore again(dir.path());
  EXPECT_EQ(again.profiles(), store.profiles());
}

TEST(StyleProfileStore, ReloadSkipsWhatIsNotALookAndKeepsALookWithABrokenMeasurement) {
  QTemporaryDir dir;
  const QByteArray good =
      QJsonDocument(look(QStringLiteral("G"), QStringLiteral("good")).toJson()).toJson();
  writeFile(dir.filePath(QStringLiteral("G.json")), good);
  writeFile(dir.filePath(QStringLiteral("caps.JSON")), good);
  writeFile(dir.filePath(QStringLiteral("text.txt")), good);
  writeFile(dir.filePath(QStringLiteral(".hidden.json")), good);
  writeFile(dir.filePath(QStringLiteral("broken.json")), "{ not json");
  writeFile(dir.filePath(QStringLiteral("nopacing.json")),
            R"({"id":"N","pacing":{"targetShotSeconds":1,"shortestShotSeconds":1,)"
            R"("longestShotSeconds":1,"cutsPerMinute":1}})");
  writeFile(dir.filePath(QStringLiteral("measured.json")),
            R"({"id":"M","name":"kept","measured":{"sourceName":7}})");

  QStringList lines;
  Log::setSink([&](const QString& line) { lines << line; });
  StyleProfileStore store(dir.path());
  Log::setSink(nullptr);

  QStringList ids;
  for (const StyleProfile& p : store.profiles()) ids << p.id;
  ids.sort();
  EXPECT_EQ(ids, (QStringList{QStringLiteral("G"), QStringLiteral("M")}));
  EXPECT_FALSE(store.profile(QStringLiteral("M"))->measured);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("measured.json"))) << lines[0].toStdString();
  EXPECT_FALSE(store.profile(QStringLiteral("N")));

  StyleProfileStore missing(dir.filePath(QStringLiteral("nowhere")));
  EXPECT_TRUE(missing.profiles().isEmpty());
}

TEST(StyleProfileStore, NewNamesAvoidTakenOnes) {
  QTemporaryDir dir;
  StyleProfileStore store(dir.path());
  EXPECT_EQ(store.uniqueName(QStringLiteral("reference.mp4")), QStringLiteral("reference"));
  ASSERT_TRUE(store.save(look(QStringLiteral("1"), QStringLiteral("reference"))));
  EXPECT_EQ(store.uniqueName(QStringLiteral("reference.mp4")), QStringLiteral("reference 2"));
  ASSERT_TRUE(store.save(look(QStringLiteral("2"), QStringLiteral("reference 2"))));
  EXPECT_EQ(store.uniqueName(QStringLiteral("reference.mp4")), QStringLiteral("reference 3"));
  EXPECT_EQ(store.uniqueName(QStringLiteral("   ")), QStringLiteral("Look"));
  EXPECT_EQ(store.uniqueName(QStringLiteral("a.b.c")), QStringLiteral("a.b"));
  EXPECT_EQ(store.uniqueName(QStringLiteral("no.ext.here")), QStringLiteral("no.ext"));
  ASSERT_TRUE(store.save(look(QStringLiteral("3"), QStringLiteral("Look"))));
  EXPECT_EQ(store.uniqueName(QString()), QStringLiteral("Look 2"));
}

TEST(StyleProfileStore, ARefusedOrUnwritableSaveLeavesNoFile) {
  QTemporaryDir dir;
  DiskGuard::Probe lowSpace;
  lowSpace.available = [](const QString&) { return std::optional<qint64>(1000); };
  StyleProfileStore store(dir.filePath(QStringLiteral("looks")), lowSpace);
  EXPECT_FALSE(store.save(look(QStringLiteral("A"), QStringLiteral("a"))));
  EXPECT_TRUE(filesIn(store.folder()).isEmpty());
  EXPECT_TRUE(store.profiles().isEmpty());

  StyleProfileStore roomy(dir.filePath(QStringLiteral("looks")));
  StyleProfile infinite = look(QStringLiteral("B"), QStringLiteral("b"));
  infinite.grade.exposure = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(roomy.save(infinite));
  EXPECT_TRUE(filesIn(roomy.folder()).isEmpty());
}

}  // namespace
