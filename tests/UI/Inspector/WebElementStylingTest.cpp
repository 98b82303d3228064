// Styling a pointed-at web element: the style from the bake's sidecar and
// the overrides, the element row's controls and their undo steps, what
// values an override accepts, and where the sidecar is looked for.

#include "MotionFixture.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/WebMotion/WebBake.h"
#include "Engine/WebMotion/WebSlots.h"
#include "Platform/NotificationHub.h"
#include "UI/Inspector/MotionContentCard.h"
#include "UI/Inspector/MotionMicroButton.h"
#include "UI/Inspector/WebElementStyling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

using namespace MotionTest;
using InspectorTest::doubleClickLabel;
using InspectorTest::dragSlider;
using InspectorTest::motion;
using Element = WebMotionBaker::Elements::Element;

// A document of its own per test: the elements cache lives for the process.
QString document() {
  return QStringLiteral(
             "<!-- %1 --><h1 data-qor-text=\"Title\">Hi</h1><div data-qor=\"card\"></div>")
      .arg(QUuid::createUuid().toString());
}

void writeSidecar(const MotionLayer& layer, QSize canvas, double duration,
                  const QList<Element>& elements) {
  WebMotionBaker::Elements record;
  record.elements = elements;
  const QString path =
      WebMotionBaker::Elements::sidecar(WebMotionBaker::Job(layer, canvas, duration));
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(record.toJson()).toJson());
}

const Element kTitle{QStringLiteral("Title"), true, QStringLiteral("rgb(241, 236, 229)"),
                     QStringLiteral("rgba(0, 0, 0, 0)"), 48};

struct Web {
  Inspector w;
  MotionClip clip;
  MotionInspector* in = nullptr;

  // Opens a clip of one web layer, its sidecar holding `elements`, focused
  // on `label`.
  Web(const QString& label, QList<Element> elements = {kTitle}) {
    clip = motion({webLayer(document())}, 4);
    if (!elements.isEmpty()) writeSidecar(clip.spec.layers[0], {1920, 1080}, 4, elements);
    in = &w.open(clip);
    w.s.ui.setMotionFocus(MotionFocusTarget{clip.id, {0}, label});
    w.settle();
  }
  WebElementControls* controls() const {
    ContentRowView* row =
        in->contentCard()->row(QStringLiteral("e0:") + w.s.ui.motionFocus()->element.value());
    return row ? row->element() : nullptr;
  }
  QString html() const { return w.clip().spec.layers[0].html.value_or(QString()); }
  QMap<QString, QString> overrides(const QString& label) const {
    return WebSlots::overrides(html(), label);
  }
};

TEST(WebElementStyling, SidecarStyleShowsColourAndSize) {
  Web web(QStringLiteral("Title"));
  const WebElementStyle s =
      web.in->elementStyle(web.w.clip().spec.layers[0], {0}, QStringLiteral("Title"));
  EXPECT_EQ(s.color, QStringLiteral("#F1ECE5"));
  EXPECT_EQ(s.background, std::nullopt);
  EXPECT_EQ(s.fontSize, 48);
  EXPECT_TRUE(s.isText);
  // The slot's text row, then the element row.
  ASSERT_EQ(web.in->contentCard()->rows().size(), 2);
  EXPECT_NE(web.in->contentCard()->row(QStringLiteral("w0#0")), nullptr);
  WebElementControls* c = web.controls();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->colourKnob(), nullptr);
  EXPECT_EQ(c->backgroundKnob(), nullptr);
  ASSERT_NE(c->sizeRow(), nullptr);
  EXPECT_EQ(c->sizeRow()->valueText(), QStringLiteral("48px"));
  EXPECT_EQ(c->resetButton(), nullptr);
}

TEST(WebElementStyling, StyleFromOverrides) {
  const Element measured{QStringLiteral("Title"), false, QStringLiteral("#000"),
                         QStringLiteral("#123456"), 40};
  const auto styleWith = [&](const QString& property, const QString& value) {
    const QString html =
        WebSlots::settingOverride(document(), QStringLiteral("Title"), property, value);
    return WebElementStyling::style(html, QStringLiteral("Title"), measured);
  };
  EXPECT_EQ(styleWith("font-size", "36px").fontSize, 36);
  EXPECT_EQ(styleWith("font-size", "2em").fontSize, 40);
  EXPECT_EQ(styleWith("color", "#ff8800").color, QStringLiteral("#FF8800"));
  EXPECT_EQ(styleWith("color", "nonsense").color, QStringLiteral("#000000"));
  EXPECT_EQ(styleWith("background", "rgba(1, 2, 3, 0)").background, QStringLiteral("#123456"));
  // A text slot makes it text even when the bake says otherwise.
  EXPECT_TRUE(styleWith("color", "#ff8800").isText);
  // Nothing measured: only the overrides.
  const QString html = WebSlots::settingOverride(document(), "card", "background", "#00ff00");
  const WebElementStyle card = WebElementStyling::style(html, "card", std::nullopt);
  EXPECT_EQ(card, (WebElementStyle{std::nullopt, QStringLiteral("#00FF00"), std::nullopt, false}));
}

TEST(WebElementStyling, OnlyTheThreePropertiesWithSoundValuesAreWritten) {
  const struct {
    const char* name;
    QString property, value;
    std::optional<QString> written;
  } cases[] = {
      {"hex colour", "color", "#abc", QString("#AABBCC")},
      {"rgb background", "background", "rgb(1, 2, 3)", QString("#010203")},
      {"transparent", "background", "rgba(0,0,0,0)", std::nullopt},
      {"a rule break-out", "color", "#fff; } body { display: none", std::nullopt},
      {"not hex digits", "color", "#zzzzzz", std::nullopt},
      {"pixels", "font-size", "36px", QString("36px")},
      {"pixels rounded", "font-size", "36.6px", QString("37px")},
      {"em", "font-size", "2em", std::nullopt},
      {"pixels and more", "font-size", "12px; color: red", std::nullopt},
      {"another property", "display", "none", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WebElementStyling::validOverride(c.property, c.value), c.written);
  }
  Web web(QStringLiteral("Title"));
  const qsizetype before = web.w.steps();
  web.in->override({0}, "Title", "display", QString("none"));
  web.in->override({0}, "Title", "color", QString("red; } h1 { color: blue"));
  web.in->override({0}, "Title", "position", std::nullopt);
  EXPECT_EQ(web.w.steps(), before);
  EXPECT_TRUE(web.overrides("Title").isEmpty());
}

TEST(WebElementStyling, ColourKnobWritesAnOverrideAndResetDropsThemAll) {
  Web web(QStringLiteral("Title"));
  const qsizetype before = web.w.steps();
  pickSwatch(*web.controls()->colourKnob(), QStringLiteral("#DC2626"));
  EXPECT_EQ(web.w.steps(), before + 1);
  EXPECT_EQ(web.overrides("Title").value("color"), QStringLiteral("#DC2626"));
  // The document changed, so its bake key did: the style rests on the
  // override and the text slot until it is baked again.
  const WebElementStyle s =
      web.in->elementStyle(web.w.clip().spec.layers[0], {0}, QStringLiteral("Title"));
  EXPECT_EQ(s.color, QStringLiteral("#DC2626"));
  EXPECT_EQ(s.fontSize, std::nullopt);
  web.w.refresh();
  ASSERT_NE(web.controls(), nullptr);
  EXPECT_EQ(web.controls()->sizeRow(), nullptr);
  ASSERT_NE(web.controls()->resetButton(), nullptr);

  web.in->override({0}, "Title", "font-size", QString("30px"));
  ASSERT_EQ(web.overrides("Title").size(), 2);
  const QString withOverrides = web.html();
  const qsizetype beforeReset = web.w.steps();
  web.w.refresh();
  QTest::mouseClick(web.controls()->resetButton(), Qt::LeftButton);
  EXPECT_EQ(web.w.steps(), beforeReset + 1);
  EXPECT_TRUE(web.overrides("Title").isEmpty());
  EXPECT_TRUE(web.html().contains(QStringLiteral(">Hi</h1>")));
  web.w.s.store.undo();
  EXPECT_EQ(web.html(), withOverrides);
}

TEST(WebElementStyling, SizeDragIsADraftUntilRelease) {
  Web web(QStringLiteral("Title"));
  QorSliderRow* size = web.controls()->sizeRow();
  ASSERT_NE(size, nullptr);
  const QString html = web.html();
  const qsizetype before = web.w.steps();
  const QRectF band = size->bandRect();
  const double y = band.center().y();
  QTest::mousePress(size, Qt::LeftButton, Qt::NoModifier, QPoint(int(band.center().x()), int(y)));
  QMouseEvent move(QEvent::MouseMove, QPointF(band.right() - 20, y),
                   size->mapToGlobal(QPointF(band.right() - 20, y)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(size, &move);
  EXPECT_EQ(web.html(), html);  // the document waits
  EXPECT_TRUE(web.in->fontSizeDraft().contains("Title"));
  const double drafted = web.in->fontSizeDraft().value("Title");
  EXPECT_EQ(size->valueText(), WebElementStyling::pixels(drafted));
  QTest::mouseRelease(size, Qt::LeftButton, Qt::NoModifier, QPoint(int(band.right() - 20), int(y)));
  EXPECT_EQ(web.w.steps(), before + 1);
  EXPECT_EQ(web.overrides("Title").value("font-size"), QString::asprintf("%.0fpx", drafted));
  EXPECT_TRUE(web.in->fontSizeDraft().isEmpty());
}

TEST(WebElementStyling, SizeDoubleClickWritesTheCurrentSize) {
  Web web(QStringLiteral("Title"));
  const qsizetype before = web.w.steps();
  doubleClickLabel(*web.controls()->sizeRow());
  EXPECT_EQ(web.w.steps(), before + 1);
  EXPECT_EQ(web.overrides("Title").value("font-size"), QStringLiteral("48px"));
  web.w.refresh();
  EXPECT_NE(web.controls()->resetButton(), nullptr);
  // Another size written meanwhile (by the agent, say) is drawn at once.
  QorSliderRow* size = web.controls()->sizeRow();
  PaintCount paints;
  size->installEventFilter(&paints);
  web.in->override({0}, "Title", "font-size", QString("60px"));
  web.w.refresh();
  ASSERT_EQ(web.controls()->sizeRow(), size);
  EXPECT_EQ(size->valueText(), QStringLiteral("60px"));
  EXPECT_GT(paints.paints, 0);
}

TEST(WebElementStyling, ElementWithoutTextOrBackground) {
  const Element card{QStringLiteral("card"), false, QStringLiteral("rgb(0, 0, 0)"),
                     QStringLiteral("rgba(0, 0, 0, 0)"), 16};
  Web web(QStringLiteral("card"), {kTitle, card});
  ASSERT_EQ(web.in->contentCard()->rows().size(), 1);  // no slot row
  WebElementControls* c = web.controls();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->colourKnob(), nullptr);
  EXPECT_EQ(c->backgroundKnob(), nullptr);
  EXPECT_EQ(c->sizeRow(), nullptr);
  EXPECT_EQ(c->resetButton(), nullptr);
  // With an override only the reset row shows.
  web.in->override({0}, "card", "font-size", QString("20px"));
  web.w.refresh();
  c = web.controls();
  EXPECT_EQ(c->sizeRow(), nullptr);
  EXPECT_NE(c->resetButton(), nullptr);
}

TEST(WebElementStyling, SidecarIsLookedUpByTheCanvasAndAMissIsRemembered) {
  // No sidecar yet: overrides and slots only.
  Web web(QStringLiteral("Title"), {});
  const MotionLayer layer = web.w.clip().spec.layers[0];
  EXPECT_EQ(web.in->elementStyle(layer, {0}, "Title").fontSize, std::nullopt);
  // The sidecar appears: the miss stays remembered for that key.
  writeSidecar(layer, {1920, 1080}, 4, {kTitle});
  EXPECT_EQ(web.in->elementStyle(layer, {0}, "Title").fontSize, std::nullopt);
  // A finished bake makes it look again.
  NotificationHub::shared().post(WebMotionBaker::didBakeNotification(),
                                 QVariant::fromValue(QUrl::fromLocalFile("/x.mov")));
  EXPECT_EQ(web.in->elementStyle(layer, {0}, "Title").fontSize, 48);

  // A vertical canvas is another key: nothing baked for it yet.
  ProjectState s = web.w.s.store.state();
  s.ratio = CanvasRatio::vertical;
  web.w.s.store.load(s);
  EXPECT_EQ(web.in->elementStyle(layer, {0}, "Title").fontSize, std::nullopt);
  writeSidecar(layer, {1080, 1920}, 4, {{QStringLiteral("Title"), true, "#fff", "#000", 60}});
  NotificationHub::shared().post(WebMotionBaker::didBakeNotification(),
                                 QVariant::fromValue(QUrl::fromLocalFile("/x.mov")));
  EXPECT_EQ(web.in->elementStyle(layer, {0}, "Title").fontSize, 60);
  EXPECT_EQ(web.in->elementStyle(layer, {0}, "Title").background, QStringLiteral("#000000"));
  EXPECT_NE(WebElementStyling::canvas(CanvasRatio::vertical),
            WebElementStyling::canvas(CanvasRatio::wide));
}

}  // namespace
