// Web layers written by the motion tools are baked in the headless browser
// once per unchanged document; later calls read the framing sidecar only.

#include "Agent/Executor/Tools/MotionToolFixture.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/NotificationHub.h"
#include "Platform/Web/DevToolsBrowser.h"
#include "support/TestSupport.h"

#include <QObject>

namespace {

using namespace motiontest;

TEST(MotionToolsWeb, AnUnchangedWebLayerBakesOnceAndKeepsItsFramingNote) {
  if (Web::DevToolsBrowser::findProgram().isEmpty()) GTEST_SKIP() << "no headless browser";
  Harness h;
  QObject listening;
  int bakes = 0;
  NotificationHub::shared().addObserver(WebMotionBaker::didBakeNotification(), &listening,
                                        [&bakes](const QVariant&) { ++bakes; });

  // No web layer: nothing is baked and there are no notes.
  QJsonObject r = h.run("create_motion_clip", motionClipInput("Card", goodSpec()));
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
  EXPECT_FALSE(r.contains("webBake"));
  const QString id = r.value("clipId").toString();

  // The web layer sits inside a group.
  const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QJsonObject web = webSpec(tag);
  const QJsonObject layer = web.value("layers").toArray().at(0).toObject();
  QJsonObject group{{"kind", "group"}, {"children", QJsonArray{layer}}};
  group.insert("animations", layer.value("animations"));
  web.insert("layers", QJsonArray{group});

  QStringList notes;
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    r = h.run("update_motion_clip", {{"clipId", id}, {"spec", web}});
    ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
    QStringList lines;
    for (const QJsonValue& v : r.value("webBake").toArray()) lines.append(v.toString());
    ASSERT_EQ(lines.size(), 1) << r.value("webBake").toString().toStdString();
    EXPECT_TRUE(lines.at(0).startsWith("FRAMING: at its midpoint the document fills a box"))
        << lines.at(0).toStdString();
    if (call == 0) notes = lines;
    EXPECT_EQ(lines, notes);
  }
  TestSupport::waitUntil([&] { return bakes > 0; });
  EXPECT_EQ(bakes, 1);
  EXPECT_EQ(h.undoSteps(), 2);  // the second update changes nothing
}

TEST(MotionToolsWeb, AFailedBakeIsANoteAndTheClipStays) {
  if (Web::DevToolsBrowser::findProgram().isEmpty()) GTEST_SKIP() << "no headless browser";
  Harness h;
  QJsonObject spec = webSpec(QUuid::createUuid().toString(QUuid::WithoutBraces));
  QJsonObject layer = spec.value("layers").toArray().at(0).toObject();
  layer.insert("html",
               "<html><body><div data-qor-text=\"Label\">Hi</div><script>"
               "window.onQorFrame = function () { throw new Error('broken hook'); };"
               "</script></body></html>");
  spec.insert("layers", QJsonArray{layer});
  const QJsonObject r = h.run("create_motion_clip", motionClipInput("Broken", spec));
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << errorOf(r).toStdString();
  const QJsonArray notes = r.value("webBake").toArray();
  ASSERT_EQ(notes.size(), 1);
  EXPECT_TRUE(notes.at(0).toString().startsWith("web layer could not be baked: "))
      << notes.at(0).toString().toStdString();
  EXPECT_EQ(h.store.state().motions.size(), 1);
  EXPECT_EQ(h.undoSteps(), 1);
}

}  // namespace
