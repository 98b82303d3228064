#include "App/QorVideoApp.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/AppPaths.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QUrl>

namespace {

TEST(ProjectStartup, RestoresTheLastDocumentAndSavesItAtQuit) {
  // No project remembered (an earlier test of the process may have left
  // one, and a remembered project comes before the autosave).
  UserDefaults::standard().remove(ProjectPersistence::kLastProjectPathKey);
  ProjectState saved;
  saved.name = QStringLiteral("Left open");
  VideoClip clip;
  clip.name = QStringLiteral("clip");
  clip.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/clip.mov"));
  clip.sourceDuration = 3;
  saved.clips.append(clip);
  const QString autosave = AppPaths::dataFile(QStringLiteral("autosave.qor"));
  ProjectFile::save(saved, autosave);

  QorVideoApp app(*qApp);
  // The document is read off the main thread and arrives a little later.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return app.store().loadCount() > 0; }));
  EXPECT_EQ(app.store().state().name, QStringLiteral("Left open"));
  EXPECT_EQ(app.store().state().clips.size(), 1);

  app.store().mutate([](ProjectState& s) { s.name = QStringLiteral("Edited before quitting"); });
  ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
  EXPECT_EQ(ProjectFile::load(autosave).state.name, QStringLiteral("Edited before quitting"));
}

}  // namespace
