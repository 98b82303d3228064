#include "Engine/Project/RecentProjects.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

namespace {

struct RecentFixture : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};

  QString touch(const QString& name) {
    const QString path = root.path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return path;
  }
  QList<QString> paths(const RecentProjects& list) const {
    QList<QString> out;
    for (const auto& e : list.entries()) out << QFileInfo(e.path).fileName();
    return out;
  }
  void store(const QByteArray& json) { defaults.setData(RecentProjects::kDefaultsKey, json); }
};

QImage waitFor(QFuture<QImage> future) { return future.result(); }

}  // namespace

TEST_F(RecentFixture, RememberMovesToFrontWithoutDuplicates) {
  RecentProjects list(defaults);
  const QString a = touch("A.qor");
  touch("B.qor");
  QThread::msleep(2);
  list.remember(a);
  const QDateTime first = list.entries().first().openedAt;
  list.remember(root.path() + QStringLiteral("/B.qor"));
  QThread::msleep(2);
  list.remember(root.path() + QStringLiteral("/sub/../A.qor"));
  EXPECT_EQ(paths(list), (QList<QString>{"A.qor", "B.qor"}));
  EXPECT_GT(list.entries().first().openedAt, first);

  RecentProjects reread(defaults);
  EXPECT_EQ(reread.entries(), list.entries());
}

TEST_F(RecentFixture, KeepsTwelveNewest) {
  RecentProjects list(defaults);
  for (int i = 0; i < 13; ++i) list.remember(touch(QStringLiteral("P%1.qor").arg(i)));
  ASSERT_EQ(list.entries().size(), RecentProjects::kMaxEntries);
  EXPECT_EQ(QFileInfo(list.entries().first().path).fileName(), QStringLiteral("P12.qor"));
  EXPECT_EQ(QFileInfo(list.entries().last().path).fileName(), QStringLiteral("P1.qor"));
}

TEST_F(RecentFixture, ReadingSkipsMissingFilesAndTolerantlyReadsDates) {
  const QString kept = touch("Kept.qor");
  const QByteArray stored =
      QJsonDocument(QJsonArray{
                        QJsonObject{{"path", root.path() + "/Gone.qor"}, {"at", 100.0}},
                        QJsonObject{{"path", kept}},
                        QJsonObject{{"path", 42}, {"at", 5.0}},
                        QJsonObject{{"path", kept + ".x"}, {"at", 1.0}},
                    })
          .toJson(QJsonDocument::Compact);
  store(stored);
  RecentProjects list(defaults);
  ASSERT_EQ(list.entries().size(), 1);
  EXPECT_EQ(list.entries()[0].path, kept);
  EXPECT_EQ(list.entries()[0].openedAt, RecentProjects::distantPast());
  EXPECT_LT(RecentProjects::distantPast(), QDateTime::fromSecsSinceEpoch(-62135596800LL));
  EXPECT_EQ(defaults.data(RecentProjects::kDefaultsKey),
            stored);  // rewritten only on the next store

  store(R"([{"path":"x"}, 3])");
  EXPECT_TRUE(RecentProjects(defaults).entries().isEmpty());
}

TEST_F(RecentFixture, PruneWritesOnlyWhenSomethingWent) {
  RecentProjects list(defaults);
  const QString a = touch("A.qor");
  const QString b = touch("B.qor");
  list.remember(a);
  list.remember(b);
  store("marker");
  list.prune();
  EXPECT_EQ(defaults.data(RecentProjects::kDefaultsKey), "marker");
  QFile::remove(a);
  list.prune();
  EXPECT_EQ(paths(list), QList<QString>{"B.qor"});
  EXPECT_NE(defaults.data(RecentProjects::kDefaultsKey), "marker");
  list.forget(b);
  EXPECT_TRUE(list.entries().isEmpty());
}

TEST_F(RecentFixture, PosterSourceFollowsEarliestClipThenLibrary) {
  const QString clipMedia = touch("clip.mov");
  const QString spaced = touch("my clip.mov");
  const QString libraryMedia = touch("lib.mov");
  auto project = [](QJsonObject state) { return QJsonObject{{"version", 1}, {"state", state}}; };
  const QJsonObject lib{{"url", QUrl::fromLocalFile(libraryMedia).toString()}};
  struct Case {
    const char* name;
    QJsonObject file;
    std::optional<RecentProjects::PosterSource> want;
  };
  const Case cases[] = {
      {"earliest clip at its source start",
       project({{"clips",
                 QJsonArray{QJsonObject{{"timelineStart", 20.0}, {"sourceURL", "file:///nope.mov"}},
                            QJsonObject{{"timelineStart", 12.0},
                                        {"sourceStart", 4.5},
                                        {"sourceURL", QUrl::fromLocalFile(clipMedia).toString()}}}},
                {"library", QJsonArray{lib}}}),
       RecentProjects::PosterSource{clipMedia, 4.7}},
      {"missing timelineStart counts as 0, ties keep the first",
       project(
           {{"clips",
             QJsonArray{QJsonObject{{"sourceURL", QUrl::fromLocalFile(clipMedia).toString()}},
                        QJsonObject{{"timelineStart", 0.0}, {"sourceURL", "file:///nope.mov"}}}}}),
       RecentProjects::PosterSource{clipMedia, 0.2}},
      {"no clips: first library file", project({{"library", QJsonArray{lib}}}),
       RecentProjects::PosterSource{libraryMedia, 0.2}},
      {"clip without sourceURL falls back to the library",
       project({{"clips", QJsonArray{QJsonObject{{"sourceStart", 3.0}}}},
                {"library", QJsonArray{lib}}}),
       RecentProjects::PosterSource{libraryMedia, 3.2}},
      {"plain path that is no strict URL",
       project({{"library", QJsonArray{QJsonObject{{"url", spaced}}}}}),
       RecentProjects::PosterSource{spaced, 0.2}},
      {"neither clips nor library", project({}), std::nullopt},
      {"media file missing",
       project({{"library", QJsonArray{QJsonObject{{"url", "file:///gone.mov"}}}}}), std::nullopt},
      {"state not an object", QJsonObject{{"state", 3}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecentProjects::posterSource(c.file), c.want);
  }
}

TEST_F(RecentFixture, PosterIsExtractedOnceThenServedFromCache) {
  const QString media = touch("clip.mov");
  const QString project = root.path() + QStringLiteral("/P.qor");
  {
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(
                QJsonObject{
                    {"version", 1},
                    {"state", QJsonObject{{"library", QJsonArray{QJsonObject{{"url", media}}}}}}})
                .toJson());
  }
  std::atomic<int> grabs = 0;
  auto grab = [&grabs](const QString&, double seconds) {
    ++grabs;
    EXPECT_DOUBLE_EQ(seconds, 0.2);
    QImage image(32, 18, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
  };
  EXPECT_FALSE(waitFor(RecentProjects::poster(project, grab)).isNull());
  // The cached poster shows the user's footage: the user's only.
  EXPECT_EQ(QFile::permissions(RecentProjects::posterCacheFile(project)),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                QFileDevice::WriteUser);
  QFile::remove(project);  // the cache alone must answer now
  const QImage cached = waitFor(RecentProjects::poster(project, grab));
  EXPECT_EQ(cached.size(), QSize(32, 18));
  EXPECT_EQ(grabs.load(), 1);

  EXPECT_TRUE(
      waitFor(RecentProjects::poster(root.path() + QStringLiteral("/none.qor"), grab)).isNull());
}

TEST_F(RecentFixture, PosterOfRealMediaFitsTheBox) {
  const QString media = root.path() + QStringLiteral("/wide.mp4");
  if (!TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=10:duration=1",
                               "-pix_fmt", "yuv420p", media}))
    GTEST_SKIP() << "ffmpeg is not available";
  const QString project = root.path() + QStringLiteral("/Real.qor");
  QFile f(project);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      QJsonDocument(
          QJsonObject{{"state", QJsonObject{{"library", QJsonArray{QJsonObject{{"url", media}}}}}}})
          .toJson());
  f.close();
  const QImage poster = waitFor(RecentProjects::poster(project));
  EXPECT_EQ(poster.size(), QSize(320, 180));
  EXPECT_FALSE(QImage(RecentProjects::posterCacheFile(project)).isNull());
}
