// The desktop entry and the project file type, checked with the desktop's own
// tools in a private XDG data folder.

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QString packaging(const QString& name) {
  // The source folder of the tests, set by the build (a relative __FILE__
  // would depend on the folder the test runs in).
  return QStringLiteral(QT_TESTCASE_SOURCEDIR "/../packaging/") + name;
}

struct ToolRun {
  int exitCode = -1;
  QString out;
};

ToolRun run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(TestSupport::hangGuardMs())) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError())
              .trimmed()};
}

QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

TEST(DesktopEntry, IsAValidEntryForTheProjectTypeAndBothSchemes) {
  const QString validate = tool("desktop-file-validate");
  if (validate.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
  const ToolRun result = run(validate, {packaging(QStringLiteral("qor-video.desktop"))});
  EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
  EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();

  QFile entry(packaging(QStringLiteral("qor-video.desktop")));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  for (const char* type :
       {"application/x-qor-project", "x-scheme-handler/qor;", "x-scheme-handler/qor-video;"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(type))) << type;
  EXPECT_TRUE(text.contains(QStringLiteral("Exec=qor-video %U")));
}

TEST(DesktopEntry, ProjectFilesAndLinksReachTheApplication) {
  const QString xdgMime = tool("xdg-mime");
  const QString updateMime = tool("update-mime-database");
  if (xdgMime.isEmpty() || updateMime.isEmpty() || tool("gio").isEmpty())
    GTEST_SKIP() << "xdg-mime, update-mime-database or gio is not installed";

  // The files as the install target lays them out, in a private data folder.
  QTemporaryDir data;
  ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("mime/packages"))));
  ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("applications"))));
  ASSERT_TRUE(QFile::copy(packaging(QStringLiteral("qor-video-mime.xml")),
                          data.filePath(QStringLiteral("mime/packages/qor-video.xml"))));
  ASSERT_TRUE(QFile::copy(packaging(QStringLiteral("qor-video.desktop")),
                          data.filePath(QStringLiteral("applications/qor-video.desktop"))));
  ASSERT_EQ(run(updateMime, {data.filePath(QStringLiteral("mime"))}).exitCode, 0);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
  env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));

  const struct {
    const char* name;
    const char* file;
    const char* type;
  } files[] = {
      {"a project", "Cut.qor", "application/x-qor-project"},
      {"a project in capitals", "CUT.QOR", "application/x-qor-project"},
      {"plain JSON is not a project", "notes.json", "application/json"},
  };
  for (const auto& c : files) {
    SCOPED_TRACE(c.name);
    QFile file(data.filePath(QString::fromLatin1(c.file)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"name\": \"Cut\"}\n");
    file.close();
    const ToolRun result =
        run(xdgMime, {QStringLiteral("query"), QStringLiteral("filetype"), file.fileName()}, env);
    EXPECT_EQ(result.out.toStdString(), c.type);
  }

  for (const char* type :
       {"application/x-qor-project", "x-scheme-handler/qor", "x-scheme-handler/qor-video"}) {
    SCOPED_TRACE(type);
    const ToolRun result =
        run(xdgMime,
            {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(type)}, env);
    EXPECT_EQ(result.out, QStringLiteral("qor-video.desktop"));
  }
}

}  // namespace
