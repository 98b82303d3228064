// The canvas overlays driven with real mouse and key events: text clips and
// motion layers picked, dragged (one undo step a drag) and retyped in place;
// boxes from the renderer's layout and hit test; locked tracks, the razor
// tool and presses that reach the overlay beneath.

#include "UI/Canvas/MotionCanvasOverlay.h"
#include "UI/Canvas/TextCanvasOverlay.h"

#include "CanvasShotWindow.h"
#include "Design/QorColors.h"
#include "Engine/Composition/FrameComposer.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "Engine/MotionRenderer/TextLayout.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/WebMotion/Elements.h"
#include "Engine/WebMotion/WebSlots.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kW = 960;
constexpr int kH = 540;

MotionLayer textLayer(const QString& text, double x = 0.5, double y = 0.5) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::text;
  l.text = text;
  l.x = x;
  l.y = y;
  l.sizeRel = 0.08;
  return l;
}

MotionLayer rectLayer(double x, double y) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::rect;
  l.x = x;
  l.y = y;
  l.sizeRel = 0.2;
  l.colorHex = QStringLiteral("#FFFFFF");
  return l;
}

MotionClip motion(QList<MotionLayer> layers, double start = 0, double duration = 4) {
  MotionClip m;
  m.name = QStringLiteral("Clip");
  m.spec.durationSeconds = duration;
  m.spec.background = QStringLiteral("transparent");
  m.spec.layers = std::move(layers);
  m.timelineStart = start;
  return m;
}

// Both overlays over a 960 × 540 picture of a 16:9 project, the text one
// beneath, as the preview stacks them.
class CanvasOverlays : public ::testing::Test {
 protected:
  CanvasOverlays()
      : defaults(root.path() + QStringLiteral("/defaults.conf")),
        ui(defaults, ShortcutPreset::qor) {}

  void show(const ProjectState& doc) {
    store.load(doc);
    const auto clock = [this] { return time; };
    text = new TextCanvasOverlay(store, ui, engine, clock, &window);
    overlay = new MotionCanvasOverlay(store, ui, engine, clock, text);
    window.resize(kW, kH);
    text->setGeometry(0, 0, kW, kH);
    overlay->setGeometry(0, 0, kW, kH);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  const MotionClip& clip(int i) const { return store.state().motions.at(i); }
  qsizetype undoSteps() const { return store.undoStack().size(); }

  // A press at `from`, moves in steps to `to`, and a release there, on the
  // widget that takes the press (as the window system would route it).
  void drag(QPoint from, QPoint to) {
    QWidget* target = window.childAt(from);
    ASSERT_NE(target, nullptr);
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&window, from));
    for (int step = 1; step <= 4; ++step) {
      const QPoint at = from + (to - from) * step / 4;
      QMouseEvent move(QEvent::MouseMove, target->mapFrom(&window, at),
                       target->mapToGlobal(target->mapFrom(&window, at)), Qt::NoButton,
                       Qt::LeftButton, {});
      QApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&window, to));
  }

  void click(QPoint at) {
    QWidget* target = window.childAt(at);
    ASSERT_NE(target, nullptr) << "nothing takes the press at " << at.x() << "," << at.y();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
  }

  void doubleClick(QPoint at) {
    click(at);
    QWidget* target = window.childAt(at);
    ASSERT_NE(target, nullptr);
    QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
  }

  QTemporaryDir root;
  UserDefaults defaults;
  ProjectStore store;
  EditorUIState ui;
  PreviewEngine engine{PreviewEngine::Options{.renderThread = false}};
  double time = 1;
  QWidget window;
  TextCanvasOverlay* text = nullptr;
  MotionCanvasOverlay* overlay = nullptr;
};

TEST_F(CanvasOverlays, TextBoxesFollowTheLayoutAnchorAndTime) {
  const MotionLayer centred = textLayer(QStringLiteral("Harbour"));
  MotionLayer left = centred;
  left.anchor = QStringLiteral("left");
  const std::optional<MotionRenderer::TextMetrics> m =
      MotionRenderer::textMetrics(centred, QSizeF(1920, 1080));
  ASSERT_TRUE(m);
  const double bw = m->widthFrac * kW, bh = m->heightFrac * kH;
  ProjectState doc;
  doc.motions = {motion({centred})};
  QList<TextCanvasOverlay::Hit> hits = TextCanvasOverlay::hitsOf(doc, QSizeF(kW, kH), 1);
  ASSERT_EQ(hits.size(), 1);
  EXPECT_NEAR(hits[0].rect.width(), bw + 16, 1e-9);
  EXPECT_NEAR(hits[0].rect.height(), bh + 16, 1e-9);
  EXPECT_NEAR(hits[0].rect.center().x(), 480, 1e-9);
  EXPECT_NEAR(hits[0].rect.center().y(), 270, 1e-9);
  EXPECT_EQ(hits[0].layerText, QStringLiteral("Harbour"));

  doc.motions = {motion({left})};
  hits = TextCanvasOverlay::hitsOf(doc, QSizeF(kW, kH), 1);
  ASSERT_EQ(hits.size(), 1);
  EXPECT_NEAR(hits[0].rect.left(), 480 - 8, 1e-9) << "a left anchor starts the box at x";

  // The box in figures: a text 0.25 × 0.1 of the frame centred on 960 × 540.
  const QSizeF quarter(0.25, 0.1);
  EXPECT_EQ(TextCanvasOverlay::boxOf(quarter, {0.5, 0.5}, false, QSizeF(kW, kH)),
            QRectF(352, 235, 256, 70));
  EXPECT_EQ(TextCanvasOverlay::boxOf(quarter, {0.5, 0.5}, true, QSizeF(kW, kH)),
            QRectF(472, 235, 256, 70));

  struct Case {
    const char* name;
    MotionClip clip;
    double time;
    bool hit;
  } cases[] = {
      {"a 0.1 s clip 0.15 s in", motion({centred}, 0, 0.1), 0.15, true},
      {"a 0.1 s clip 0.2 s in", motion({centred}, 0, 0.1), 0.2, false},
      {"before its start", motion({centred}, 2), 1.99, false},
      {"text beside a rectangle", motion({centred, rectLayer(0.2, 0.2)}), 1, false},
      {"an empty text", motion({textLayer(QString())}), 1, false},
      {"no layers", motion({}), 1, false},
  };
  for (const Case& c : cases) {
    doc.motions = {c.clip};
    EXPECT_EQ(TextCanvasOverlay::hitsOf(doc, QSizeF(kW, kH), c.time).size(), c.hit ? 1 : 0)
        << c.name;
  }
  doc.motions = {motion({centred})};
  EXPECT_TRUE(TextCanvasOverlay::hitsOf(doc, QSizeF(0, kH), 1).isEmpty()) << "zero width";
}

TEST_F(CanvasOverlays, ATextDragIsLiveAndOneUndoStepMovingEveryLayerAlike) {
  ProjectState doc;
  doc.motions = {motion(
      {textLayer(QStringLiteral("Top"), 0.5, 0.5), textLayer(QStringLiteral("Under"), 0.5, 0.62)})};
  show(doc);
  const qsizetype before = undoSteps();
  drag(QPoint(480, 270), QPoint(480 + 96, 270 + 27));
  EXPECT_EQ(undoSteps(), before + 1);
  EXPECT_NEAR(clip(0).spec.layers[0].x, 0.6, 1e-9);
  EXPECT_NEAR(clip(0).spec.layers[0].y, 0.55, 1e-9);
  EXPECT_NEAR(clip(0).spec.layers[1].x, 0.6, 1e-9);
  EXPECT_NEAR(clip(0).spec.layers[1].y, 0.67, 1e-9) << "the second layer keeps its offset";
  EXPECT_EQ(ui.selectedIDs(), QSet<QUuid>{clip(0).id});
  store.undo();
  EXPECT_NEAR(clip(0).spec.layers[0].x, 0.5, 1e-9);
  EXPECT_NEAR(clip(0).spec.layers[1].y, 0.62, 1e-9);

  // Far past the right edge and the top: clamped to the frame.
  drag(QPoint(480, 270), QPoint(kW + 400, -300));
  EXPECT_NEAR(clip(0).spec.layers[0].x, 1, 1e-9);
  EXPECT_NEAR(clip(0).spec.layers[0].y, 0, 1e-9);

  // Under 2 points is a click: nothing moves, nothing is recorded.
  store.undo();
  const qsizetype steps = undoSteps();
  drag(QPoint(480, 270), QPoint(481, 270));
  EXPECT_EQ(undoSteps(), steps);
  EXPECT_NEAR(clip(0).spec.layers[0].x, 0.5, 1e-9);
}

TEST_F(CanvasOverlays, RetypingATitleInPlace) {
  MotionClip title =
      motion({textLayer(QStringLiteral("Old words")), textLayer(QStringLiteral("Kept"), 0.5, 0.9)});
  ProjectState doc;
  doc.motions = {title};
  show(doc);
  doubleClick(QPoint(480, 270));
  ASSERT_NE(text->editor(), nullptr);
  EXPECT_TRUE(text->editor()->isVisible());
  EXPECT_EQ(text->editor()->text(), QStringLiteral("Old words"));

  // Losing the keyboard leaves the field open; Return with the same or a
  // blank text writes nothing.
  QLineEdit elsewhere(&window);
  elsewhere.setFocus();
  EXPECT_NE(text->editor(), nullptr);
  const qsizetype before = undoSteps();
  text->editor()->setFocus();
  QTest::keyClick(text->editor(), Qt::Key_Return);
  EXPECT_EQ(text->editor(), nullptr);
  EXPECT_EQ(undoSteps(), before);
  doubleClick(QPoint(480, 270));
  ASSERT_NE(text->editor(), nullptr);
  text->editor()->clear();
  QTest::keyClicks(text->editor(), QStringLiteral("   "));
  QTest::keyClick(text->editor(), Qt::Key_Return);
  EXPECT_EQ(undoSteps(), before);

  // Escape drops the draft; the next double click starts from the clip.
  doubleClick(QPoint(480, 270));
  QTest::keyClicks(text->editor(), QStringLiteral(" more"));
  QTest::keyClick(text->editor(), Qt::Key_Escape);
  EXPECT_EQ(text->editor(), nullptr);
  EXPECT_EQ(clip(0).spec.layers[0].text, QStringLiteral("Old words"));

  doubleClick(QPoint(480, 270));
  ASSERT_NE(text->editor(), nullptr);
  EXPECT_EQ(text->editor()->text(), QStringLiteral("Old words"));
  text->editor()->clear();
  QTest::keyClicks(text->editor(),
                   QStringLiteral("  Harbour lights at dawn, seen from the pier  "));
  QTest::keyClick(text->editor(), Qt::Key_Return);
  EXPECT_EQ(undoSteps(), before + 1);
  EXPECT_EQ(clip(0).spec.layers[0].text,
            QStringLiteral("Harbour lights at dawn, seen from the pier"));
  EXPECT_EQ(clip(0).spec.layers[1].text, QStringLiteral("Kept")) << "only the first text layer";
  EXPECT_EQ(clip(0).prompt, QStringLiteral("Harbour lights at dawn, seen from the pier"));
  EXPECT_EQ(clip(0).name, QStringLiteral("Harbour lights at dawn, "));
}

// While a text is retyped in place the preview leaves its old words out,
// so only the field's words show; Escape and Return bring the clip's back.
TEST_F(CanvasOverlays, RetypingShowsOnlyTheWordsBeingTyped) {
  // The top-level texts the preview is drawing, clip by clip.
  const auto previewTexts = [this] {
    QStringList out;
    for (const QorMotionPlacement& m : engine.timeline().motions)
      for (const MotionLayer& l : m.spec->layers)
        if (l.kind == MotionLayer::Kind::text) out << l.text.value_or(QString());
    return out;
  };
  struct Case {
    const char* name;
    QList<MotionLayer> layers;  // a title, or a motion clip with a text layer
    bool title;
  } cases[] = {
      {"a title", {textLayer(QStringLiteral("Hello monkey"))}, true},
      {"a motion clip's text layer",
       {rectLayer(0.2, 0.2), textLayer(QStringLiteral("Hello monkey"))},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    doc.motions = {motion(c.layers)};
    show(doc);
    text->show();  // made after the window first showed
    overlay->show();
    engine.update(store.state());
    ASSERT_TRUE(previewTexts().contains(QStringLiteral("Hello monkey")));
    const auto field = [&]() -> CanvasOverlayEditor* {
      return c.title ? text->editor() : overlay->editor();
    };

    doubleClick(QPoint(480, 270));
    ASSERT_NE(field(), nullptr);
    EXPECT_FALSE(previewTexts().contains(QStringLiteral("Hello monkey")));
    field()->end(false);
    for (int i = 0; i < 6; ++i) QTest::keyClick(field(), Qt::Key_Backspace);
    QTest::keyClicks(field(), QStringLiteral("ab"));
    EXPECT_EQ(field()->text(), QStringLiteral("Hello ab"));
    EXPECT_FALSE(previewTexts().contains(QStringLiteral("Hello monkey")));
    // An edit elsewhere while the field is open keeps the words out.
    store.mutate([](ProjectState& s) { s.frameRate = 25; });
    EXPECT_FALSE(previewTexts().contains(QStringLiteral("Hello monkey")));

    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(field(), nullptr);
    EXPECT_TRUE(previewTexts().contains(QStringLiteral("Hello monkey")));

    doubleClick(QPoint(480, 270));
    ASSERT_NE(field(), nullptr);
    field()->end(false);
    QTest::keyClicks(field(), QStringLiteral("!"));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(field(), nullptr);
    EXPECT_TRUE(previewTexts().contains(QStringLiteral("Hello monkey!")));
    delete overlay;
    delete text;
    overlay = nullptr;
    text = nullptr;
  }
}

TEST_F(CanvasOverlays, LockedTracksRazorAndPressesBetweenBoxes) {
  MotionClip title = motion({textLayer(QStringLiteral("Locked title"), 0.5, 0.8)});
  title.track = 1;
  MotionClip shapes = motion({rectLayer(0.25, 0.3)});
  ProjectState doc;
  doc.videoTrackCount = 2;
  doc.motions = {shapes, title};
  doc.lockedVideoTracks = {1};
  show(doc);

  // The title lies beneath the motion overlay, clear of any motion box:
  // a click there selects it.
  click(QPoint(480, 432));
  EXPECT_EQ(ui.selectedIDs(), QSet<QUuid>{title.id});
  // Locked: no drag, no field.
  const qsizetype before = undoSteps();
  drag(QPoint(480, 432), QPoint(300, 200));
  EXPECT_EQ(undoSteps(), before);
  EXPECT_NEAR(clip(1).spec.layers[0].y, 0.8, 1e-9);
  doubleClick(QPoint(480, 432));
  EXPECT_EQ(text->editor(), nullptr);

  // Under the razor neither overlay takes the pointer.
  ui.setTool(EditorUIState::Tool::razor);
  EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(text->testAttribute(Qt::WA_TransparentForMouseEvents));
  ui.setTool(EditorUIState::Tool::select);
  EXPECT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(CanvasOverlays, ALockedLayerIsOutlinedUnderThePointerButStaysPut) {
  MotionClip shapes = motion({rectLayer(0.25, 0.3)});
  shapes.track = 1;
  ProjectState doc;
  doc.videoTrackCount = 2;
  doc.motions = {shapes};
  doc.lockedVideoTracks = {1};
  show(doc);
  ASSERT_EQ(overlay->targets().size(), 1);
  const QRectF box = overlay->box(overlay->targets()[0]);
  const QPoint centre = box.center().toPoint();
  // The most opaque pixel on the box's top edge (the outline is a 1 pt line).
  const auto edgeAlpha = [&] {
    const QImage g = overlay->grab().toImage();
    int alpha = 0;
    for (int y = int(box.top()) - 1; y <= int(box.top()) + 2; ++y)
      alpha = std::max(alpha, g.pixelColor(centre.x(), y).alpha());
    return alpha;
  };
  EXPECT_EQ(edgeAlpha(), 0) << "no outline before the pointer comes";
  QMouseEvent move(QEvent::MouseMove, QPointF(centre), overlay->mapToGlobal(QPointF(centre)),
                   Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(overlay, &move);
  ASSERT_TRUE(overlay->hoveredID()) << "a locked layer is hovered like any other";
  EXPECT_GT(edgeAlpha(), 60) << "the hover outline at the box's top edge";
  click(centre);
  EXPECT_EQ(ui.selectedIDs(), QSet<QUuid>{shapes.id}) << "it can be picked";
  const qsizetype steps = undoSteps();
  drag(centre, centre + QPoint(200, 100));
  EXPECT_EQ(undoSteps(), steps);
  EXPECT_NEAR(clip(0).spec.layers[0].x, 0.25, 1e-9) << "but not moved";
}

TEST_F(CanvasOverlays, MotionLayersArePickedAndDraggedLive) {
  MotionClip titled = motion({textLayer(QStringLiteral("Only text"))});
  MotionClip mixed = motion({rectLayer(0.25, 0.3), textLayer(QStringLiteral("Label"), 0.75, 0.7)});
  ProjectState doc;
  doc.motions = {titled, mixed};
  show(doc);
  // The text-only clip belongs to the text overlay; the mixed one gives a
  // target for the rectangle and one for its text.
  ASSERT_EQ(overlay->targets().size(), 2);
  for (const MotionHitTest::Target& t : overlay->targets()) EXPECT_EQ(t.motionID, mixed.id);

  const QPoint rectCentre(240, 162);
  click(rectCentre);
  EXPECT_EQ(ui.selectedIDs(), QSet<QUuid>{mixed.id});
  ASSERT_TRUE(ui.motionFocus());
  EXPECT_EQ(ui.motionFocus()->path, QList<int>{0});
  EXPECT_FALSE(ui.motionFocus()->element);
  // The focused box is outlined in the accent colour.
  const QRectF box = overlay->box(overlay->targets()[0]);
  const QImage shot = overlay->grab().toImage();
  const QColor edge = shot.pixelColor(int(box.center().x()), int(box.top()) + 1);
  EXPECT_GT(edge.green(), 150) << "an accent outline at the box's top edge";

  // A drag far outside the picture stops at −0.2 and 1.2; one undo returns.
  const qsizetype before = undoSteps();
  drag(rectCentre, QPoint(-2000, 4000));
  EXPECT_EQ(undoSteps(), before + 1);
  EXPECT_NEAR(clip(1).spec.layers[0].x, -0.2, 1e-9);
  EXPECT_NEAR(clip(1).spec.layers[0].y, 1.2, 1e-9);
  store.undo();
  EXPECT_NEAR(clip(1).spec.layers[0].x, 0.25, 1e-9);
  EXPECT_NEAR(clip(1).spec.layers[0].y, 0.3, 1e-9);

  // Under 2 points is a click: nothing moves, nothing is recorded; 3 moves.
  drag(rectCentre, rectCentre + QPoint(1, 1));
  EXPECT_EQ(undoSteps(), before);
  EXPECT_NEAR(clip(1).spec.layers[0].x, 0.25, 1e-9);
  drag(rectCentre, rectCentre + QPoint(3, 0));
  EXPECT_EQ(undoSteps(), before + 1);
  EXPECT_NEAR(clip(1).spec.layers[0].x, 0.25 + 3.0 / kW, 1e-9);
  store.undo();

  // A rectangle has no field; its text layer does, and an unchanged text
  // records nothing.
  doubleClick(rectCentre);
  EXPECT_EQ(overlay->editor(), nullptr);
  const QPoint labelCentre(720, 378);
  doubleClick(labelCentre);
  ASSERT_NE(overlay->editor(), nullptr);
  const qsizetype steps = undoSteps();
  QTest::keyClick(overlay->editor(), Qt::Key_Return);
  EXPECT_EQ(undoSteps(), steps);
  doubleClick(labelCentre);
  ASSERT_NE(overlay->editor(), nullptr);
  overlay->editor()->clear();
  QTest::keyClicks(overlay->editor(), QStringLiteral("   "));
  QTest::keyClick(overlay->editor(), Qt::Key_Return);
  EXPECT_EQ(undoSteps(), steps) << "a blank text records nothing";
  EXPECT_EQ(clip(1).spec.layers[1].text, QStringLiteral("Label"));
  doubleClick(labelCentre);
  ASSERT_NE(overlay->editor(), nullptr);
  overlay->editor()->clear();
  QTest::keyClicks(overlay->editor(), QStringLiteral(" New label "));
  QTest::keyClick(overlay->editor(), Qt::Key_Return);
  EXPECT_EQ(undoSteps(), steps + 1);
  EXPECT_EQ(clip(1).spec.layers[1].text, QStringLiteral("New label"));

  // Hover outlines the layer; a new coarse time clears it.
  QMouseEvent move(QEvent::MouseMove, QPointF(rectCentre),
                   overlay->mapToGlobal(QPointF(rectCentre)), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(overlay, &move);
  ASSERT_TRUE(overlay->hoveredID());
  time = 1.5;
  overlay->coarseTimeChanged();
  EXPECT_FALSE(overlay->hoveredID());
}

// A web layer filling the 1920 × 1080 canvas whose movie and elements are
// made by hand for each document it will have: "headline" is a 320 × 80
// box at (800, 500) in every frame, (400, 250) on the 960 × 540 overlay.
struct HandBakedWebLayer {
  QStringList movies;
  HandBakedWebLayer() {
    VideoFrameCache::clear();
    VideoFrameCache::setStillDecode([](const QString&, double, CancelFlag) -> MediaResult<QImage> {
      QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      return image;
    });
  }
  ~HandBakedWebLayer() {
    TestSupport::waitUntil([] { return VideoFrameCache::pendingCount() == 0; });
    VideoFrameCache::setStillDecode({});
    VideoFrameCache::clear();
    for (const QString& m : movies) QFile::remove(m);
  }
  void bake(const MotionLayer& layer) {
    const WebMotionBaker::Job job(layer, QSize(1920, 1080), 4);
    movies.append(WebMotionBaker::moviePath(job));
    QFile(movies.last()).open(QIODevice::WriteOnly);
    WebMotionBaker::Elements record;
    for (int f = 0; f < 120; ++f)
      record.add({{{"label", "headline"},
                   {"isText", true},
                   {"x", 800},
                   {"y", 500},
                   {"w", 320},
                   {"h", 80}}},
                 f == 60);
    WebMotionBaker::Elements::store(job.key(), record);
  }
};

TEST_F(CanvasOverlays, AWebElementDragWritesItsTranslateOnRelease) {
  const MotionRenderer::ExactFramesScope exact(true);
  HandBakedWebLayer baked;
  MotionLayer web;
  web.kind = MotionLayer::Kind::web;
  web.sizeRel = 1;
  web.html = QStringLiteral("<html><body><h1 data-qor-text=\"headline\">Hi</h1></body></html>");
  // The documents the drags will make, baked beforehand so that no real bake starts.
  MotionLayer moved = web;
  moved.html = WebSlots::settingOverride(*web.html, "headline", "translate", QString("12px -40px"));
  MotionLayer back = moved;
  back.html = WebSlots::settingOverride(*moved.html, "headline", "translate", std::nullopt);
  for (const MotionLayer& l : {web, moved, back}) baked.bake(l);
  ProjectState doc;
  doc.motions = {motion({web})};
  show(doc);
  ASSERT_EQ(overlay->targets().size(), 1);
  ASSERT_EQ(overlay->targets()[0].element, QString("headline"));
  EXPECT_EQ(overlay->box(overlay->targets()[0]).center(), QPointF(480, 270));

  // 6 × −20 points on the half-size overlay are 12 × −40 document pixels,
  // written once, on release.
  const qsizetype steps = undoSteps();
  drag(QPoint(480, 270), QPoint(486, 250));
  EXPECT_EQ(undoSteps(), steps + 1);
  const QString html = clip(0).spec.layers[0].html.value_or(QString());
  EXPECT_EQ(WebSlots::overrides(html, "headline").value("translate"), "12px -40px");
  EXPECT_TRUE(html.contains("translate:12px -40px")) << html.toStdString();
  ASSERT_EQ(overlay->targets().size(), 1);
  EXPECT_EQ(overlay->currentTranslate(overlay->targets()[0]), QPointF(12, -40));

  // Dragged back to within half a pixel of its place: the property goes.
  drag(QPoint(480, 270), QPoint(474, 290));
  EXPECT_EQ(undoSteps(), steps + 2);
  const QString restored = clip(0).spec.layers[0].html.value_or(QString());
  EXPECT_FALSE(WebSlots::overrides(restored, "headline").contains("translate"))
      << restored.toStdString();
  EXPECT_EQ(restored, *back.html);
  store.undo();
  EXPECT_EQ(clip(0).spec.layers[0].html, moved.html);
}

TEST_F(CanvasOverlays, AWebElementsTranslateIsReadFromItsOverride) {
  MotionLayer web;
  web.kind = MotionLayer::Kind::web;
  const QString page =
      QStringLiteral("<html><body><h1 data-qor=\"headline\">Hi</h1></body></html>");
  MotionClip clip = motion({web});
  ProjectState doc;
  doc.motions = {clip};
  show(doc);
  MotionHitTest::Target t;
  t.motionID = clip.id;
  t.path = {0};
  t.element = QStringLiteral("headline");
  struct Case {
    const char* value;
    QPointF expected;
  } cases[] = {{"12px -4px", {12, -4}}, {"12px", {12, 0}}, {"sideways", {0, 0}}};
  for (const Case& c : cases) {
    store.mutate([&](ProjectState& s) {
      s.motions[0].spec.layers[0].html =
          WebSlots::settingOverride(page, QStringLiteral("headline"), QStringLiteral("translate"),
                                    QString::fromUtf8(c.value));
    });
    EXPECT_EQ(overlay->currentTranslate(t), c.expected) << c.value;
  }
  t.element.reset();
  EXPECT_EQ(overlay->currentTranslate(t), QPointF()) << "a whole layer has no translate";
}

}  // namespace

// Pictures of the overlays on the live preview, saved in
// <build>/tests/screenshots/ (scripts/screenshot-canvas.sh runs them under
// Xvfb): a picked text layer of a motion clip with its chip beside a hovered
// rectangle (canvas-overlay-pick.png), and a title being retyped in place
// (canvas-overlay-edit.png).
TEST(CanvasScreenshot, OverlaysPickAndRetype) {
  QTemporaryDir root;
  UserDefaults defaults(root.path() + QStringLiteral("/defaults.conf"));
  ProjectStore store;
  EditorUIState ui(defaults, ShortcutPreset::qor);
  PreviewEngine engine;
  PlaybackController playback;

  MotionClip card =
      motion({rectLayer(0.27, 0.32), textLayer(QStringLiteral("Lower third"), 0.7, 0.3)});
  card.spec.background = QStringLiteral("#2B4A66");
  card.spec.layers[0].colorHex = QStringLiteral("#E0A040");
  MotionClip title = motion({textLayer(QStringLiteral("Harbour at dawn"), 0.5, 0.75)});
  title.track = 1;
  ProjectState doc;
  doc.motions = {card, title};
  store.load(doc);
  engine.update(store.state());
  engine.clock().pin(1.0);

  CanvasShotWindow window(store, ui, engine, QSize(900, 560));
  window.preview->attachOverlays(playback);
  ASSERT_TRUE(window.show());
  EXPECT_TRUE(window.waitForPicture([](const QImage& g) {
    const QColor c = g.pixelColor(g.width() / 2, g.height() / 2);
    return c.blue() > 80 && c.red() < 80;
  }));
  MotionCanvasOverlay* motionOverlay = window.preview->motionOverlay();
  ASSERT_EQ(motionOverlay->targets().size(), 2);
  const QRectF label = motionOverlay->box(motionOverlay->targets()[1]);
  QTest::mouseClick(motionOverlay, Qt::LeftButton, {}, label.center().toPoint());
  const QPointF rect = motionOverlay->box(motionOverlay->targets()[0]).center();
  QMouseEvent move(QEvent::MouseMove, rect, motionOverlay->mapToGlobal(rect), Qt::NoButton,
                   Qt::NoButton, {});
  QApplication::sendEvent(motionOverlay, &move);
  ASSERT_TRUE(motionOverlay->hoveredID());
  QTest::qWait(100);
  EXPECT_TRUE(window.save(QStringLiteral("canvas-overlay-pick.png")));

  TextCanvasOverlay* textOverlay = window.preview->textOverlay();
  ASSERT_EQ(textOverlay->hits().size(), 1);
  // The press lands on the motion overlay on top and goes on to the text one.
  const QPoint titleCentre = textOverlay->hits()[0].rect.center().toPoint();
  QTest::mouseClick(motionOverlay, Qt::LeftButton, {}, titleCentre);
  QTest::mouseDClick(motionOverlay, Qt::LeftButton, {}, titleCentre);
  ASSERT_NE(textOverlay->editor(), nullptr);
  QTest::keyClicks(textOverlay->editor(), QStringLiteral(", from the pier"));
  QTest::qWait(100);
  EXPECT_TRUE(window.save(QStringLiteral("canvas-overlay-edit.png")));
}
