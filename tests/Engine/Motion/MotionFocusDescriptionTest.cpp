// The sentence naming what the user pointed at in a motion clip.

#include "Engine/Motion/MotionFocusDescription.h"

#include <gtest/gtest.h>

namespace {

using MotionFocusDescription::describe;

const QUuid kId("{0f8fad5b-d9cb-469f-a165-70867728950e}");
const QString kClip = QStringLiteral(
    " of the motion clip \u201CLaunch\u201D (id 0F8FAD5B-D9CB-469F-A165-70867728950E)");

MotionLayer layer(MotionLayer::Kind kind, std::optional<QString> name = std::nullopt) {
  MotionLayer l;
  l.kind = kind;
  l.name = name;
  return l;
}

// [image "Backdrop", scene group "Intro" 0.5…2.8 s (text "Hello", web), text
//  without a name or text, group without a window]
MotionClip clip() {
  MotionLayer scene = layer(MotionLayer::Kind::group, "Intro");
  scene.childTimeOffsetSec = 0.5;
  scene.childDurationSec = 2.3;
  MotionLayer hello = layer(MotionLayer::Kind::text, "Headline");
  hello.text = QStringLiteral("Hello");
  MotionLayer web = layer(MotionLayer::Kind::web, "Card");
  web.html = QStringLiteral("<p data-qor-text=\"title\">Big news</p>");
  scene.children = QList<MotionLayer>{hello, web};
  MotionClip c;
  c.id = kId;
  c.name = QStringLiteral("Launch");
  c.spec.durationSeconds = 6;
  c.spec.layers = {layer(MotionLayer::Kind::image, "Backdrop"), scene,
                   layer(MotionLayer::Kind::text), layer(MotionLayer::Kind::group)};
  return c;
}

MotionFocusTarget focus(QList<int> path, std::optional<QString> element = std::nullopt) {
  return {kId, path, element};
}

QList<MotionFocusDescription::WebTextSlot> titleSlot(const QString& html) {
  if (!html.contains("data-qor-text=\"title\"")) return {};
  return {{"title", "Big news"}};
}

}  // namespace

TEST(MotionFocusDescription, NamesTheLayerAndThePathsToPatch) {
  struct Case {
    const char* name;
    MotionFocusTarget target;
    QString want;
  };
  const QString q = "\"";
  const Case cases[] = {
      {"image layer with a name", focus({0}),
       "the image layer \u201CBackdrop\u201D at /layers/0" + kClip +
           ". Change only that layer (patch its fields under /layers/0)."},
      {"scene with its window", focus({1}),
       "the scene \u201CIntro\u201D (0.5s\u20132.8s of the clip) at /layers/1" + kClip +
           ". Change only that scene's children (patch under /layers/1/children); the other "
           "scenes stay as they are."},
      {"group without a window", focus({3}),
       "the scene at /layers/3" + kClip +
           ". Change only that scene's children (patch under /layers/3/children); the other "
           "scenes stay as they are."},
      {"nested text", focus({1, 0}),
       "the text layer \u201CHeadline\u201D \u201CHello\u201D at /layers/1/children/0" + kClip +
           ". Change only that layer (patch its fields under /layers/1/children/0)."},
      {"text without name or text", focus({2}),
       "the text layer \u201C\u201D at /layers/2" + kClip +
           ". Change only that layer (patch its fields under /layers/2)."},
      {"whole web document", focus({1, 1}),
       "the web document \u201CCard\u201D at /layers/1/children/1" + kClip +
           ". Change only that document (patch /layers/1/children/1/html); leave the other "
           "layers as they are."},
      {"web element with its words", focus({1, 1}, "title"),
       "the element \u201Ctitle\u201D whose words are \u201CBig news\u201D inside the web document "
       "at /layers/1/children/1" +
           kClip +
           ". Change ONLY that element: patch /layers/1/children/1/html with the same "
           "document, edited where [data-qor-text=" +
           q + "title" + q + "] / [data-qor=" + q + "title" + q +
           "] is styled or written; keep every other byte, and keep its data-qor mark."},
      {"web element matching no slot", focus({1, 1}, "logo"),
       "the element \u201Clogo\u201D inside the web document at /layers/1/children/1" + kClip +
           ". Change ONLY that element: patch /layers/1/children/1/html with the same "
           "document, edited where [data-qor-text=" +
           q + "logo" + q + "] / [data-qor=" + q + "logo" + q +
           "] is styled or written; keep every other byte, and keep its data-qor mark."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(c.target, clip(), titleSlot), c.want);
  }
}

TEST(MotionFocusDescription, APathOutsideTheClipNoLongerExists) {
  const QString gone = QStringLiteral(
      "an element of the motion clip \u201CLaunch\u201D (id "
      "0F8FAD5B-D9CB-469F-A165-70867728950E) that no longer exists");
  for (const QList<int>& path : QList<QList<int>>{{}, {4}, {-1}, {0, 0}, {1, 2}}) {
    SCOPED_TRACE(path.size());
    EXPECT_EQ(describe(focus(path), clip()), gone);
  }
}
