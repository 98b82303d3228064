#include "App/OpenRequest.h"
#include "App/QorVideoApp.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

namespace {

using Route = OpenRequest::Route;

TEST(OpenRequest, RoutesByUrlSchemeThenProjectExtension) {
  const QString cwd = QStringLiteral("/home/ana/work");
  const struct {
    const char* argument;
    Route route;
    const char* url;
  } cases[] = {
      // Sign-in callbacks win even when the path looks like a project.
      {"qor://auth/callback#access_token=x", Route::signInCallback,
       "qor://auth/callback#access_token=x"},
      {"qor-video:/auth/cut.qor", Route::signInCallback, "qor-video:/auth/cut.qor"},
      {"QOR://auth/done.qor", Route::signInCallback, "qor://auth/done.qor"},
      // Projects in any letter case, as paths or file URLs.
      {"/home/ana/Trip.qor", Route::project, "file:///home/ana/Trip.qor"},
      {"X.QOR", Route::project, "file:///home/ana/work/X.QOR"},
      {"../old/cut.Qor", Route::project, "file:///home/ana/old/cut.Qor"},
      {"file:///home/ana/a%20b.qor", Route::project, "file:///home/ana/a%20b.qor"},
      // Everything else is media.
      {"/home/ana/edit.json", Route::importMedia, "file:///home/ana/edit.json"},
      {"/home/ana/footage/", Route::importMedia, "file:///home/ana/footage"},
      {"clip.mov", Route::importMedia, "file:///home/ana/work/clip.mov"},
      {"/home/ana/cut.qor.mov", Route::importMedia, "file:///home/ana/cut.qor.mov"},
      {"https://example.com/cut.qor", Route::importMedia, "https://example.com/cut.qor"},
  };
  for (const auto& c : cases) {
    const OpenRequest request = OpenRequest::classify(QString::fromUtf8(c.argument), cwd);
    EXPECT_EQ(request.route, c.route) << c.argument;
    EXPECT_EQ(request.url, QUrl(QString::fromUtf8(c.url))) << c.argument;
  }
}

TEST(OpenRequest, AppOpensProjectsAndImportsOnlyLocalMedia) {
  QTemporaryDir dir;
  ProjectState state;
  state.name = QStringLiteral("From the command line");
  ProjectFile::save(state, dir.filePath(QStringLiteral("Cut.QOR")));
  QStringList lines;
  Log::setSink([&](const QString& line) { lines << line; });

  QorVideoApp app(*qApp);
  app.open(QStringLiteral("Cut.QOR"), dir.path());
  // Read off the main thread, loaded when ready.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return app.store().loadCount() > 0; }));
  EXPECT_EQ(app.store().state().name, QStringLiteral("From the command line"));
  EXPECT_EQ(app.persistence().currentURL(), std::optional(dir.filePath(QStringLiteral("Cut.QOR"))));

  // A media path goes to the importer: nothing there, nothing changes.
  const qint64 revision = app.store().revision();
  app.open(QStringLiteral("clip.mov"), dir.path());
  TestSupport::pump(300);
  EXPECT_EQ(app.store().revision(), revision);
  // A web address is not a file to import.
  app.open(QStringLiteral("https://example.com/clip.mov"), dir.path());
  Log::setSink(nullptr);
  EXPECT_EQ(app.store().revision(), revision);
  EXPECT_TRUE(lines.contains(
      QStringLiteral("qor: not importing https://example.com/clip.mov: not a local file")))
      << lines.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
