// In the real window the selection and its readouts hold only items of the
// open document: after an edit that removes a selected item and after
// another project opens, which also opens at its own start.

#include "AppInEditor.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectFile.h"
#include "UI/Timeline/TimelineToolbar.h"

#include "support/TestSupport.h"

#include <QLabel>
#include <QTemporaryDir>

namespace {

QString selectionReadout(TimelineToolbar& toolbar) {
  for (const QLabel* label : toolbar.findChildren<QLabel*>())
    if (label->text().endsWith(QStringLiteral(" selected"))) return label->text();
  return {};
}

TEST(SelectionFollowsDocument, ReadoutsAndThePlayheadFollowTheOpenDocument) {
  AppInEditor fixture;
  ASSERT_TRUE(fixture.show());
  EditorUIState& ui = *fixture.app.uiState();
  ProjectStore& store = fixture.app.store();
  TimelineToolbar* toolbar = fixture.window().findChild<TimelineToolbar*>();
  ASSERT_NE(toolbar, nullptr);

  // A clip with its own sound beside it, both selected by a click.
  ProjectState doc;
  VideoClip picture;
  picture.name = QStringLiteral("Harbour at dusk");
  picture.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/harbour.mov"));
  picture.sourceDuration = 4;
  picture.isMuted = true;
  AudioClip sound;
  sound.name = picture.name;
  sound.sourceURL = picture.sourceURL;
  sound.sourceDuration = 4;
  picture.linkID = sound.linkID = QUuid::createUuid();
  doc.clips = {picture};
  doc.audio = {sound};
  store.load(doc);
  ui.select({picture.id, sound.id}, picture.id);
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return selectionReadout(*toolbar) == QStringLiteral("2 selected"); }));

  // Twice the speed folds the sound into the picture: one item is left.
  ASSERT_TRUE(EditorOps::setSpeed(picture.id, 2, store));
  EXPECT_EQ(ui.selectedIDs(), QSet<QUuid>{picture.id});
  EXPECT_EQ(ui.primaryClipID(), picture.id);
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    return selectionReadout(*toolbar) == QStringLiteral("1 selected");
  })) << selectionReadout(*toolbar).toStdString();

  // Another project opens with nothing selected, at its start.
  fixture.app.playback().seek(1.5);
  ASSERT_GT(fixture.app.playback().currentTime(), 1);
  QTemporaryDir dir;
  ProjectState other;
  other.name = QStringLiteral("Other");
  VideoClip long_;
  long_.sourceURL = picture.sourceURL;
  long_.sourceDuration = 8;
  other.clips = {long_};
  const QString path = dir.filePath(QStringLiteral("Other.qor"));
  ProjectFile::save(other, path);
  ASSERT_TRUE(fixture.app.persistence().open(path));
  EXPECT_TRUE(ui.selectedIDs().isEmpty());
  EXPECT_FALSE(ui.primaryClipID().has_value());
  EXPECT_EQ(fixture.app.playback().currentTime(), 0);
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    return selectionReadout(*toolbar) == QStringLiteral("0 selected");
  })) << selectionReadout(*toolbar).toStdString();
}

}  // namespace
