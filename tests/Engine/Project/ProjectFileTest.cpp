#include "Engine/Project/DiskGuard.h"
#include "Engine/Project/FileWrites.h"
#include "Engine/Project/ProjectFile.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>
#include <cerrno>
#include <cmath>

namespace {

QJsonObject padded(qsizetype n) { return QJsonObject{{"pad", QString(n, QLatin1Char('x'))}}; }

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ProjectFileText, KeysSortedAndSlashesEscaped) {
  const QJsonObject doc{
      {"zeta", 1}, {"alpha", QJsonObject{{"url", "file:///a/b.mov"}, {"b", 2}, {"a/k", true}}}};
  const QByteArray text = ProjectFile::encode(doc);
  EXPECT_LT(text.indexOf("\"state\""), text.indexOf("\"version\""));
  EXPECT_LT(text.indexOf("\"alpha\""), text.indexOf("\"zeta\""));
  EXPECT_LT(text.indexOf("\"a\\/k\""), text.indexOf("\"b\""));
  EXPECT_TRUE(text.contains("file:\\/\\/\\/a\\/b.mov"));
  EXPECT_FALSE(text.contains("/a/b"));
  EXPECT_EQ(ProjectFile::decodeEnvelope(text), doc);
}

TEST(ProjectFileText, CompactOnlyAboveOneMillionBytes) {
  const qsizetype base = ProjectFile::encode(padded(0)).size();
  const QByteArray atLimit = ProjectFile::encode(padded(ProjectFile::kPrettyLimit - base));
  EXPECT_EQ(atLimit.size(), ProjectFile::kPrettyLimit);
  EXPECT_TRUE(atLimit.contains('\n'));

  const QByteArray above = ProjectFile::encode(padded(ProjectFile::kPrettyLimit - base + 1));
  EXPECT_FALSE(above.contains('\n'));
  EXPECT_LT(above.size(), ProjectFile::kPrettyLimit);
  EXPECT_EQ(ProjectFile::decodeEnvelope(above), padded(ProjectFile::kPrettyLimit - base + 1));
}

TEST(ProjectFileText, NonFiniteNumbersAreRefused) {
  const QJsonObject doc{{"clips", QJsonArray{QJsonObject{{"speed", std::nan("")}}}}};
  try {
    ProjectFile::encode(doc);
    FAIL() << "encoded a NaN";
  } catch (const ProjectFile::Error& e) {
    EXPECT_TRUE(e.description.contains(QStringLiteral("clips[0].speed"))) << e.what();
  }
}

TEST(ProjectFileText, EnvelopeRules) {
  struct Case {
    const char* name;
    QByteArray text;
    bool ok;
  };
  const Case cases[] = {
      {"version 1", R"({"version":1,"state":{"name":"A"}})", true},
      {"version 7 reads the same", R"({"version":7,"state":{"name":"A"}})", true},
      {"unknown members ignored", R"({"version":1,"state":{"name":"A"},"extra":[1]})", true},
      {"missing version", R"({"state":{"name":"A"}})", false},
      {"version as text", R"({"version":"1","state":{"name":"A"}})", false},
      {"fractional version", R"({"version":1.5,"state":{"name":"A"}})", false},
      {"missing state", R"({"version":1})", false},
      {"state not an object", R"({"version":1,"state":[]})", false},
      {"not an object", R"([1,2])", false},
      {"not JSON", "{\"version\":1,", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ok) {
      EXPECT_EQ(ProjectFile::decodeEnvelope(c.text), (QJsonObject{{"name", "A"}}));
    } else {
      EXPECT_THROW(ProjectFile::decodeEnvelope(c.text), ProjectFile::Error);
    }
  }
}

TEST(ProjectFileWrite, FailedWriteLeavesTheFileByteForByte) {
  QTemporaryDir root;
  const QString file = root.path() + QStringLiteral("/Trip.qor");
  ProjectVersions versions;
  ProjectFile::writeBytes("original bytes", file, versions);
  for (const int code : {ENOSPC, EROFS}) {
    SCOPED_TRACE(code);
    FileWrites::setFaultHook([code](const QString& path) -> std::optional<DiskGuard::SystemError> {
      if (path.endsWith(QStringLiteral("Trip.qor")))
        return DiskGuard::SystemError{code, FileWrites::describe(code)};
      return std::nullopt;
    });
    try {
      ProjectFile::writeBytes("replacement", file, versions);
      ADD_FAILURE() << "write succeeded";
    } catch (const ProjectFile::Error& e) {
      EXPECT_EQ(e.code, code);
      const auto failure = DiskGuard::translate({e.code, e.description}, e.path);
      ASSERT_TRUE(failure);
      EXPECT_TRUE(failure->message().contains(
          code == ENOSPC ? QStringLiteral("Your disk is full.")
                         : QStringLiteral("Check the folder's permissions")));
    }
    FileWrites::setFaultHook({});
    EXPECT_EQ(fileBytes(file), "original bytes");
  }
  EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Trip.qor"});
}

TEST(ProjectFileRead, OnlyARegularFileIsRead) {
  QTemporaryDir root;
  const QString pipe = root.path() + QStringLiteral("/Pipe.qor");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  struct Case {
    const char* name;
    QString path;
    int code;
  };
  const Case cases[] = {
      {"missing file", QStringLiteral("/nonexistent/Trip.qor"), ENOENT},
      {"a folder named like a project", root.path(), EISDIR},
      {"a named pipe, refused without waiting for a writer", pipe, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ProjectFile::load(c.path);
      ADD_FAILURE() << "loaded";
    } catch (const ProjectFile::Error& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.path, c.path);
      EXPECT_FALSE(e.description.isEmpty());
    }
  }
}

// The door other modules read a file through answers the failure the
// readers throw, with the same sentence.
TEST(ProjectFileRead, EnvelopeAnswersTheReadersFailureAsItsSentence) {
  QTemporaryDir root;
  const QString notes = root.path() + QStringLiteral("/Notes.qor");
  const QString good = root.path() + QStringLiteral("/Good.qor");
  {
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("shopping list");
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(ProjectFile::encode(QJsonObject{{"name", "A"}}));
  }
  for (const QString& path : {QStringLiteral("/nonexistent/Trip.qor"), root.path(), notes}) {
    SCOPED_TRACE(path.toStdString());
    QString thrown;
    try {
      ProjectFile::decodeEnvelope(ProjectFile::readBytes(path), path);
    } catch (const ProjectFile::Error& e) {
      thrown = e.description;
    }
    ASSERT_FALSE(thrown.isEmpty());
    const Result<QJsonObject> read = ProjectFile::readEnvelope(path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, QorError::Kind::projectFailed);
    EXPECT_EQ(read.error().errorDescription(), thrown);
  }
  const Result<QJsonObject> read = ProjectFile::readEnvelope(good);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, (QJsonObject{{"name", "A"}}));
}

TEST(ProjectFileDocument, RoundTripsAndListsOfflineMediaWithoutFailing) {
  QTemporaryDir root;
  const QString present = root.path() + QStringLiteral("/here.mov");
  QFile(present).open(QIODevice::WriteOnly);
  ProjectState doc;
  doc.name = QStringLiteral("Trip / Day 1");
  for (const auto& [name, path] :
       {std::pair{"here", present}, std::pair{"gone", root.path() + "/a.mov"},
        std::pair{"gone", root.path() + "/b.mov"}}) {
    MediaAsset asset;
    asset.name = QString::fromLatin1(name);
    asset.url = QUrl::fromLocalFile(path);
    doc.library.append(asset);
  }
  const QString file = root.path() + QStringLiteral("/Trip.qor");
  ProjectFile::save(doc, file);
  const ProjectFile::Loaded loaded = ProjectFile::load(file);
  EXPECT_EQ(loaded.state.toJson(), doc.toJson());
  EXPECT_EQ(loaded.missing, (QStringList{"gone", "gone"}));

  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"version":1,"state":{"clips":[{"name":"c"}]}})");
  f.close();
  try {
    ProjectFile::load(file);
    FAIL() << "read a clip without its required keys";
  } catch (const ProjectFile::Error& e) {
    EXPECT_TRUE(e.description.startsWith(QStringLiteral("state.clips[0]."))) << e.what();
  }
}
