// Folder expansion, the import report's sentences and pasted paths.

#include "Engine/Sources/MediaScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// `count` media files named clip<n>.mp4 in `folder`.
void fill(const QString& folder, int count, int first = 0) {
  for (int i = first; i < first + count; ++i) touch(folder + QStringLiteral("/clip%1.mp4").arg(i));
}

QStringList names(const MediaScan::Expansion& e) {
  QStringList out;
  for (const QUrl& u : e.urls) out << QFileInfo(u.toLocalFile()).fileName();
  return out;
}

TEST(MediaScan, CapsEachFolderAndTheWholeResult) {
  QTemporaryDir dir;
  const QString exact = dir.filePath("exact"), over = dir.filePath("over"),
                huge = dir.filePath("huge"), more = dir.filePath("more");
  fill(exact, 2000);
  fill(over, 2001);
  fill(huge, 2500);
  fill(more, 3);

  const auto a = MediaScan::expand({QUrl::fromLocalFile(exact)}, true);
  EXPECT_EQ(a.urls.size(), 2000);
  EXPECT_FALSE(a.hitCap);

  const auto b = MediaScan::expand({QUrl::fromLocalFile(over)}, true);
  EXPECT_EQ(b.urls.size(), 2000);
  EXPECT_TRUE(b.hitCap);

  // The second folder meets a full result and adds nothing.
  const auto c = MediaScan::expand({QUrl::fromLocalFile(huge), QUrl::fromLocalFile(more)}, true);
  EXPECT_EQ(c.urls.size(), 2000);
  EXPECT_TRUE(c.hitCap);
  EXPECT_EQ(c.folders, 2);
  for (const QUrl& u : c.urls) EXPECT_TRUE(u.toLocalFile().startsWith(huge));
}

TEST(MediaScan, OrdersLikeAFileBrowserAndListsEachFileOnce) {
  QTemporaryDir dir;
  const QString f = dir.filePath("f");
  for (const char* name : {"clip10.mov", "Clip2.mov", "clip1.mov", "b/a.wav", "notes.txt",
                           ".hidden.mov", ".cache/x.mov", "photo.PNG", "scan.tif"})
    touch(f + "/" + name);
  const QUrl direct = QUrl::fromLocalFile(f + "/clip10.mov");
  const QUrl viaDots = QUrl::fromLocalFile(f + "/b/../clip1.mov");
  const QUrl text = QUrl::fromLocalFile(f + "/notes.txt");
  const QUrl missing = QUrl::fromLocalFile(f + "/gone.mov");

  const auto e = MediaScan::expand({direct, viaDots, text, missing, QUrl::fromLocalFile(f)}, true);
  EXPECT_EQ(names(e), (QStringList{"clip10.mov", "clip1.mov", "notes.txt", "a.wav", "Clip2.mov",
                                   "photo.PNG"}));
  EXPECT_EQ(e.urls[1], viaDots);  // kept in the form it was given
  EXPECT_EQ(e.folders, 1);
  EXPECT_EQ(e.skipped, 2);  // notes.txt and scan.tif inside the folder; hidden ones not counted
  EXPECT_FALSE(e.hitCap);

  const auto flat = MediaScan::expand({QUrl::fromLocalFile(f)}, false);
  EXPECT_EQ(names(flat), (QStringList{"clip1.mov", "Clip2.mov", "clip10.mov", "photo.PNG"}));

  const auto onlyNested = MediaScan::expand({QUrl::fromLocalFile(f + "/b")}, true);
  EXPECT_EQ(names(onlyNested), QStringList{"a.wav"});
  const auto nestedFlat = MediaScan::expand({QUrl::fromLocalFile(f)}, false);
  EXPECT_FALSE(names(nestedFlat).contains("a.wav"));
}

TEST(MediaScan, EntriesAreJudgedWhereTheirLinksLead) {
  QTemporaryDir dir;
  const QString f = dir.filePath("f"), elsewhere = dir.filePath("elsewhere");
  touch(f + "/own.mov");
  touch(elsewhere + "/kept.mov");
  touch(elsewhere + "/refused.mov");
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(elsewhere + "/kept.mov", f + "/a.mov"));
  ASSERT_TRUE(QFile::link(elsewhere + "/refused.mov", f + "/b.mov"));
  ASSERT_TRUE(QFile::link(dir.filePath("pipe"), f + "/pipe.mov"));
  ASSERT_TRUE(QFile::link("/dev/zero", f + "/zero.mov"));
  ASSERT_TRUE(QFile::link(dir.filePath("gone.mov"), f + "/dangling.mov"));

  // Without a rule: links to files are kept as given; the rest are skipped.
  const auto all = MediaScan::expand({QUrl::fromLocalFile(f)}, true);
  EXPECT_EQ(names(all), (QStringList{"a.mov", "b.mov", "own.mov"}));
  EXPECT_EQ(all.skipped, 3);  // the pipe, the device and the dangling link
  EXPECT_EQ(all.refused, 0);

  // With one: each file as the rule judged it, where its link leads.
  QStringList judged;
  const auto ruled = MediaScan::expand({QUrl::fromLocalFile(f)}, true, [&](const QString& path) {
    judged << path;
    return !path.endsWith("refused.mov");
  });
  const QString real = QFileInfo(dir.path()).canonicalFilePath();
  EXPECT_EQ(ruled.urls, (QList<QUrl>{QUrl::fromLocalFile(real + "/elsewhere/kept.mov"),
                                     QUrl::fromLocalFile(real + "/f/own.mov")}));
  EXPECT_EQ(ruled.refused, 1);
  EXPECT_EQ(ruled.skipped, 3);
  EXPECT_FALSE(judged.contains(QStringLiteral("/dev/zero")));
}

TEST(MediaScan, FilesResolveThroughTheirFoldersLinks) {
  // The folder is reached through a link, and one of its files is a link
  // into a nested folder: a rule sees every file where it really lies.
  QTemporaryDir dir;
  const QString f = dir.filePath("f");
  touch(f + "/top.mov");
  touch(f + "/sub/deep.mov");
  touch(f + "/sub/deeper/deepest.wav");
  ASSERT_TRUE(QFile::link(f + "/sub/deep.mov", f + "/shortcut.mov"));
  ASSERT_TRUE(QFile::link(f, dir.filePath("via")));
  const QString real = QFileInfo(dir.path()).canonicalFilePath();

  QStringList judged;
  const auto ruled =
      MediaScan::expand({QUrl::fromLocalFile(dir.filePath("via"))}, true, [&](const QString& p) {
        judged << p;
        return true;
      });
  // The link is judged as its target.
  const QStringList expected = {real + "/f/sub/deep.mov", real + "/f/top.mov",
                                real + "/f/sub/deep.mov", real + "/f/sub/deeper/deepest.wav"};
  QStringList listed;
  for (const QUrl& u : ruled.urls) listed << u.toLocalFile();
  QStringList sortedJudged = judged, sortedExpected = expected, sortedListed = listed;
  sortedJudged.sort();
  sortedExpected.sort();
  sortedListed.sort();
  EXPECT_EQ(sortedJudged, sortedExpected);
  // The link and its target are one file, listed once.
  EXPECT_EQ(sortedListed, (QStringList{real + "/f/sub/deep.mov", real + "/f/sub/deeper/deepest.wav",
                                       real + "/f/top.mov"}));

  // Without a rule the files keep the path they were found by.
  const auto plain = MediaScan::expand({QUrl::fromLocalFile(dir.filePath("via"))}, true);
  for (const QUrl& u : plain.urls) EXPECT_TRUE(u.toLocalFile().startsWith(dir.filePath("via")));
  EXPECT_EQ(plain.urls.size(), 4);
}

TEST(MediaScan, ExtensionsAreTheListedOnes) {
  const auto& set = MediaScan::mediaExtensions();
  EXPECT_EQ(set.size(), 24);
  for (const char* out : {"aif", "tif", "3gp", "mpg", ""}) EXPECT_FALSE(set.contains(out)) << out;
  EXPECT_EQ(MediaScan::extensionOf("A.Final.MOV"), "mov");
  EXPECT_EQ(MediaScan::extensionOf("README"), "");
}

TEST(MediaScan, ReportMessages) {
  using R = MediaScan::Report;
  auto report = [](qint64 imported, qint64 folders, qint64 skipped, qint64 unreadable,
                   bool hitCap) {
    R r;
    r.imported = imported;
    r.folders = folders;
    r.skipped = skipped;
    r.unreadable = unreadable;
    r.hitCap = hitCap;
    return r;
  };
  R disk = report(5, 1, 1, 1, true);
  disk.diskFailure = QStringLiteral("The disk is full.");
  const auto damaged = [](R r, QStringList clauses) {
    r.damaged = clauses;
    return r;
  };
  const auto hdr = [](R r, QStringList names) {
    r.hdr = names;
    return r;
  };
  const auto refused = [](R r, QStringList refusals) {
    r.refusals = refusals;
    return r;
  };
  const QString opening = QStringLiteral("the first 8 s of clip.mp4 don't decode");
  struct Case {
    const char* name;
    R report;
    std::optional<QString> want;
  };
  const Case cases[] = {
      {"disk failure wins", disk, "The disk is full."},
      {"hit the cap", report(2000, 1, 0, 3, true),
       "Imported the first 2000 files — that folder holds more than qor takes in one go."},
      {"one unreadable", report(12, 0, 0, 1, false), "Imported 12; 1 file couldn't be read."},
      {"some unreadable", report(9, 0, 0, 3, false), "Imported 9; 3 files couldn't be read."},
      {"all went well", report(5, 0, 0, 0, false), std::nullopt},
      {"two folders, other files", report(0, 2, 7, 0, false),
       "No video, audio, or images in there — qor looked through 2 folders and found 7 other "
       "files."},
      {"one folder, one other file", report(0, 1, 1, 0, false),
       "No video, audio, or images in there — qor looked through that folder and found 1 other "
       "file."},
      {"a folder of one unreadable file names it",
       refused(report(0, 1, 0, 1, false), {"\"clip.mp4\" has no picture that could be decoded."}),
       "qor couldn't read the one file it found in that folder. It may be damaged, or in a format "
       "qor can't open on Linux. \"clip.mp4\" has no picture that could be decoded."},
      {"folders of unreadable and other files", report(0, 2, 4, 3, false),
       "qor couldn't read any of the 3 files it found in those 2 folders. They may be damaged, or "
       "in a format qor can't open on Linux."},
      {"a damaged opening", damaged(report(1, 0, 0, 0, false), {opening}),
       "Imported 1 file, but the first 8 s of clip.mp4 don't decode."},
      {"damaged openings beside unreadable files",
       damaged(report(3, 0, 0, 1, false), {opening, "the first 2 s of b.mov don't decode"}),
       "Imported 3; 1 file couldn't be read. The first 8 s of clip.mp4 don't decode; the first 2 s "
       "of b.mov don't decode."},
      {"more than three damaged openings",
       damaged(report(5, 0, 0, 0, false), {opening, opening, opening, opening, opening}),
       "Imported 5 files, but the first 8 s of clip.mp4 don't decode; the first 8 s of clip.mp4 "
       "don't decode; the first 8 s of clip.mp4 don't decode; and 2 more files start with "
       "pictures that don't decode."},
      {"one HDR file, said once", hdr(report(2, 0, 0, 0, false), {"sunset.mov"}),
       "sunset.mov is HDR footage: qor shows and exports it in SDR."},
      {"HDR files beside an unreadable one", hdr(report(3, 0, 0, 1, false), {"a.mov", "b.mov"}),
       "Imported 3; 1 file couldn't be read. 2 files are HDR footage: qor shows and exports them "
       "in SDR."},
      {"one unreadable file", report(0, 0, 0, 1, false),
       "qor couldn't read that file. It may be damaged, or in a format qor can't open on "
       "Linux."},
      {"three unreadable files", report(0, 0, 0, 3, false),
       "qor couldn't read those 3 files. They may be damaged, or in a format qor can't open on "
       "Linux."},
      {"nothing at all", report(0, 0, 0, 0, false), "Nothing there qor could import."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.report.message(), c.want);
  }
}

TEST(MediaScan, PastedLocationNamesOnlyExistingLocalPaths) {
  QTemporaryDir dir;
  const QString path = dir.filePath("my clip.mov");
  touch(path);
  QString escaped = path;
  escaped.replace(" ", "\\ ");
  const QUrl want = QUrl::fromLocalFile(path);
  struct Case {
    const char* name;
    QString text;
    bool found;
  };
  const Case cases[] = {
      {"plain path", path, true},
      {"with blanks around", "  " + path + "\n", true},
      {"quoted", '"' + path + '"', true},
      {"escaped spaces", escaped, true},
      {"quoted and escaped", '"' + escaped + '"', true},
      {"file URL", want.toString(), true},
      {"folder", dir.path(), true},
      {"missing file", dir.filePath("gone.mov"), false},
      {"a sentence with a path", "cut " + path, false},
      {"two lines", path + "\n" + path, false},
      {"relative", "clip.mov", false},
      {"bare tilde", "~", false},
      {"web URL", "https://example.com/a.mov", false},
      {"too long", "/" + QString(4095, 'a'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = MediaScan::pastedLocation(c.text);
    EXPECT_EQ(got.has_value(), c.found);
    if (c.found && got && c.text != dir.path()) {
      EXPECT_EQ(*got, want);
    }
  }
  QTemporaryDir home(QDir::homePath() + "/qor-paste-XXXXXX");
  touch(home.filePath("a.mp4"));
  const QString tilde = "~" + home.filePath("a.mp4").mid(QDir::homePath().size());
  EXPECT_EQ(MediaScan::pastedLocation(tilde), QUrl::fromLocalFile(home.filePath("a.mp4")));
}

}  // namespace
