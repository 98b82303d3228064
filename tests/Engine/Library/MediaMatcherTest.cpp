// Finding moved media by name in the folder (or beside the file) the user
// picked: case, depth, hidden entries, folders, the walk's bounds and the
// library's sizes telling same-named files apart.

#include "Engine/Library/MediaMatcher.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using MissingMediaMatcher::Missing;

class Place {
 public:
  QUrl file(const QString& relative, int bytes = 0) {
    const QString path = dir_.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    return QUrl::fromLocalFile(path);
  }
  QUrl folder(const QString& relative = {}) {
    QDir().mkpath(dir_.filePath(relative));
    return QUrl::fromLocalFile(relative.isEmpty() ? dir_.path() : dir_.filePath(relative));
  }
  QUrl gone(const QString& name) {
    return QUrl::fromLocalFile(QStringLiteral("/nowhere/old/") + name);
  }

 private:
  QTemporaryDir dir_;
};

struct Case {
  const char* name;
  QStringList files;             // made below the picked folder
  QString missing;               // the missing file's name
  std::optional<QString> found;  // relative path of the match, none for no match
};

TEST(MediaMatcher, FindsFilesByNameWithinTheWalksRules) {
  const Case cases[] = {
      {"case is ignored", {"Clip.MOV"}, "clip.mov", "Clip.MOV"},
      {"six levels down", {"1/2/3/4/5/deep.mov"}, "deep.mov", "1/2/3/4/5/deep.mov"},
      {"seven levels down", {"1/2/3/4/5/6/deep.mov"}, "deep.mov", std::nullopt},
      {"hidden file", {".hidden.mov"}, ".hidden.mov", std::nullopt},
      {"inside a hidden folder", {".cache/a.mov"}, "a.mov", std::nullopt},
      {"a folder of the name", {"a.mov/inner.txt"}, "a.mov", std::nullopt},
      {"first in walk order", {"b/x.mov", "a/x.mov"}, "x.mov", "a/x.mov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place place;
    for (const QString& f : c.files) place.file(f);
    const QUrl missing = place.gone(c.missing);
    const auto match = MissingMediaMatcher::match({{missing, std::nullopt}}, place.folder());
    if (c.found) {
      ASSERT_EQ(match.relinks.size(), 1);
      EXPECT_EQ(match.relinks.value(missing).toLocalFile(),
                QDir(place.folder().toLocalFile()).filePath(*c.found));
    } else {
      EXPECT_TRUE(match.relinks.isEmpty());
    }
  }
}

TEST(MediaMatcher, PickingTheFileItselfWalksNothing) {
  Place place;
  place.file("other/noise.mov");
  const QUrl picked = place.file("clip.mov");
  const QUrl missing = place.gone("CLIP.mov");
  const auto match = MissingMediaMatcher::match({{missing, std::nullopt}}, picked);
  EXPECT_EQ(match.relinks.value(missing), picked);
  EXPECT_EQ(match.examined, 0);

  // An unrelated file beside two missing ones finds both.
  const QUrl a = place.gone("a.mov"), b = place.gone("b.mov");
  place.file("a.mov");
  place.file("b.mov");
  const auto both = MissingMediaMatcher::match({{a, {}}, {b, {}}}, place.file("c.mov"));
  EXPECT_EQ(both.relinks.size(), 2);
}

TEST(MediaMatcher, NothingComesOfNothing) {
  Place place;
  const QUrl file = place.file("a.mov");
  EXPECT_TRUE(MissingMediaMatcher::match({}, place.folder()).relinks.isEmpty());
  EXPECT_TRUE(MissingMediaMatcher::match({{place.gone("a.mov"), {}}},
                                         QUrl::fromLocalFile("/nowhere/at/all"))
                  .relinks.isEmpty());
  // A file that came back where it was is not relinked to itself.
  EXPECT_TRUE(MissingMediaMatcher::match({{file, {}}}, place.folder()).relinks.isEmpty());
}

TEST(MediaMatcher, TheLibrarysSizeChoosesAmongSameNamedFiles) {
  Place place;
  const QUrl small = place.file("a/take.mov", 10);
  const QUrl right = place.file("b/take.mov", 20);
  const QUrl other = place.gone("take.mov");
  EXPECT_EQ(MissingMediaMatcher::match({{other, 20}}, place.folder()).relinks.value(other), right);
  EXPECT_EQ(
      MissingMediaMatcher::match({{other, std::nullopt}}, place.folder()).relinks.value(other),
      small);
  // No file of that size: the first of the name.
  EXPECT_EQ(MissingMediaMatcher::match({{other, 99}}, place.folder()).relinks.value(other), small);
  // Two missing files of one name and two sizes each find their own.
  const QUrl twin = QUrl::fromLocalFile("/elsewhere/take.mov");
  const auto pair = MissingMediaMatcher::match({{other, 10}, {twin, 20}}, place.folder());
  EXPECT_EQ(pair.relinks.value(other), small);
  EXPECT_EQ(pair.relinks.value(twin), right);
}

TEST(MediaMatcher, TheWalkEndsAtFortyThousandEntries) {
  Place place;
  const QString root = place.folder("crowd").toLocalFile();
  for (int i = 0; i < MissingMediaMatcher::kMaxEntries + 5; ++i) {
    QFile f(root + QStringLiteral("/f%1").arg(i, 6, 10, QChar('0')));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  place.file("crowd/zzz.mov");  // the last entry in name order
  const QUrl missing = place.gone("zzz.mov");
  const auto match = MissingMediaMatcher::match({{missing, {}}}, place.folder("crowd"));
  EXPECT_TRUE(match.relinks.isEmpty());
  EXPECT_EQ(match.examined, MissingMediaMatcher::kMaxEntries);
}

TEST(MediaMatcher, ACancelledWalkStops) {
  Place place;
  place.file("x/a.mov");
  CancelFlag cancel;
  cancel.cancel();
  const auto match =
      MissingMediaMatcher::match({{place.gone("a.mov"), {}}}, place.folder(), cancel);
  EXPECT_EQ(match.examined, 0);
  EXPECT_TRUE(match.relinks.isEmpty());
}

}  // namespace
