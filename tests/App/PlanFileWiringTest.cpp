// The plan file beside an open project follows the document's plan through
// the menus' undo and redo, not only through the agent's tools.

#include "App/QorVideoApp.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(PlanFileWiring, MenuUndoAndRedoRewriteThePlanFileAndALoadWritesNone) {
  QorVideoApp app(*qApp);
  QTemporaryDir dir;
  ProjectState trip;
  trip.name = QStringLiteral("Trip");
  EditPlan opened;
  opened.markdown = QStringLiteral("# Opened plan");
  trip.plan = opened;
  const QString path = dir.filePath(QStringLiteral("Trip.qor"));
  ProjectFile::save(trip, path);
  const QString planFile = dir.filePath(QStringLiteral("Trip.plan.md"));

  app.open(path, dir.path());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return app.store().state().name == "Trip"; }));
  QApplication::processEvents();
  // Opening a project with a plan writes no file of its own.
  EXPECT_FALSE(QFile::exists(planFile));

  ProjectStore& store = app.store();
  store.mutate([](ProjectState& s) { s.plan.reset(); });
  QApplication::processEvents();
  EXPECT_FALSE(QFile::exists(planFile));

  store.undo();  // what Edit › Undo does
  QApplication::processEvents();
  QFile file(planFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("# Opened plan"));
  file.close();

  store.redo();
  QApplication::processEvents();
  EXPECT_FALSE(QFile::exists(planFile));
}

}  // namespace
