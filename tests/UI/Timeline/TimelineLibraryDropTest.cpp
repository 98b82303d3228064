// A library item dragged from a widget of this process onto the timeline
// body lands under the pointer; the same payload from another program is
// refused.

#include "Engine/Library/LibraryDrop.h"
#include "UI/Timeline/TimelineBody.h"

#include "support/TestSupport.h"
#include "TimelineFixture.h"

#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using namespace TimelineTest;

struct LibraryDropBody : ::testing::Test {
  Services s;
  QWidget window;
  QWidget* source = new QWidget(&window);
  TimelineBody* body =
      new TimelineBody(s.store, s.ui, s.playhead, TimelineBody::kRailWidth, &window);
  MediaAsset asset;

  void SetUp() override {
    asset.name = QStringLiteral("shot");
    asset.url = QUrl::fromLocalFile(QStringLiteral("/m/shot.mov"));
    asset.duration = 4;
    asset.hasAudio = false;
    ProjectState doc;
    doc.library = {asset};
    s.store.load(doc);
    s.ui.setPixelsPerSecond(100);
    window.resize(1000, 340);
    source->setGeometry(0, 300, 1000, 40);
    body->setGeometry(0, 0, 1000, 300);
    LibraryDrop::Services none;  // the file is in the library: nothing to import
    body->setLibraryDropServices(none);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }

  // A widget point over V1 at `seconds`.
  QPoint overV1(double seconds) const {
    const QPointF lanes(seconds * body->metrics().pps, body->metrics().videoTrackTop(0) + 10);
    const QPointF origin = body->toLanes(QPointF(0, 0));
    return (lanes - origin).toPoint();
  }
};

// The offscreen platform runs no drag loop (QDrag::exec returns at once),
// so the drag's events are delivered as the platform would deliver them.
bool deliver(QWidget* body, QMimeData* mime, QPoint at) {
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(body, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(body, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(body, &drop);
  return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

TEST_F(LibraryDropBody, ADragFromThisProcessPlacesTheClip) {
  const QPoint target = overV1(2);
  ASSERT_TRUE(body->rect().contains(target));
  std::unique_ptr<QMimeData> mime(LibraryDragItem{asset.url.toLocalFile(), 1.0, 3.0}.mimeData());
  ASSERT_TRUE(deliver(body, mime.get(), target));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return s.store.state().clips.size() == 1; }));
  const VideoClip clip = s.store.state().clips.at(0);
  EXPECT_EQ(clip.track, 0);
  EXPECT_NEAR(clip.timelineStart, 2, 0.02);
  EXPECT_DOUBLE_EQ(clip.sourceStart, 1);
  EXPECT_DOUBLE_EQ(clip.sourceDuration, 2);
  EXPECT_EQ(s.ui.selectedIDs(), QSet<QUuid>{clip.id});
}

TEST_F(LibraryDropBody, APayloadFromAnotherProgramIsRefused) {
  // Another program's drag: no drag source here, and no token or a wrong one.
  for (const QByteArray& token : {QByteArray(), QByteArray("0f1e2d3c-guessed")}) {
    std::unique_ptr<QMimeData> mime(new QMimeData);
    mime->setData(LibraryDragItem::kMimeType,
                  LibraryDragItem{asset.url.toLocalFile(), std::nullopt, std::nullopt}.encode());
    if (!token.isEmpty()) mime->setData(LibraryDragItem::kOriginType, token);
    EXPECT_FALSE(deliver(body, mime.get(), overV1(1)));
    QDropEvent drop(QPointF(overV1(1)), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(body, &drop);
    EXPECT_FALSE(drop.isAccepted());
  }
  settle();
  EXPECT_TRUE(s.store.state().clips.isEmpty());
}

}  // namespace
