// A whole agent run that makes a motion graphic: the model lists the
// templates, creates a lower third from one, patches the colour of its bar
// and looks at it over time. The document ends with one motion clip holding
// both asks, each edit is one undo step, the bar renders in the patched
// colour, and the look is a contact sheet of twelve tiles.

#include "Agent/Run/RunFixture.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Composition/FrameComposer.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "Engine/MotionRenderer/TextPainter.h"

#include <QImage>

namespace {

class MotionRun : public RunFixture {
 protected:
  int turn = 0;
  QList<ProjectState> afterTurn;  // the document when each model turn began

  // The content of the last tool result the request carries.
  static QJsonValue lastToolResult(const StandInBackend::Request& request) {
    QJsonValue content;
    for (const QJsonValue& m : request.json().value("messages").toArray())
      for (const QJsonValue& b : m.toObject().value("content").toArray())
        if (b.toObject().value("type") == QStringLiteral("tool_result"))
          content = b.toObject().value("content");
    return content;
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    if (!request.json().contains("messages")) return Reply::json(200, QJsonObject{});
    afterTurn.append(store.state());
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {ModelScript::toolUse("list", "list_motion_templates",
                                       {{"like", "a lower third naming the speaker"}})};
        break;
      case 1:
        blocks = {ModelScript::toolUse("create", "create_motion_clip",
                                       {{"name", "Speaker"},
                                        {"prompt", "Name the speaker"},
                                        {"template", "lower-third"},
                                        {"text", "Ada Lovelace"},
                                        {"subtext", "Engineer"},
                                        {"atSeconds", 1}})};
        break;
      case 2:
        clipId = QJsonDocument::fromJson(lastToolResult(request).toString().toUtf8())
                     .object()
                     .value("clipId")
                     .toString();
        blocks = {ModelScript::toolUse(
            "patch", "update_motion_clip",
            {{"clipId", clipId},
             {"prompt", "make the bar red"},
             {"patch",
              QJsonArray{QJsonObject{
                  {"op", "replace"}, {"path", "/layers/0/colorHex"}, {"value", "#E01010"}}}}})};
        break;
      case 3:
        blocks = {ModelScript::toolUse("look", "inspect_motion", {{"clipId", clipId}})};
        break;
      default:
        blocks = {ModelScript::text("The lower third is in, with a red bar.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }

  QJsonObject resultBlock(const QString& id) const {
    for (const QJsonObject& block : toolResults())
      if (block.value("tool_use_id") == id) return block;
    return {};
  }
  QJsonObject jsonResult(const QString& id) const {
    return QJsonDocument::fromJson(resultBlock(id).value("content").toString().toUtf8()).object();
  }

  QString clipId;
};

TEST_F(MotionRun, TemplateCreatePatchAndInspect) {
  options.toolRunner = {};
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  run("Put a lower third for Ada Lovelace, engineer, at one second; make the bar red.");
  EXPECT_EQ(reportedOutcome(), "finished");

  EXPECT_EQ(jsonResult("list").value("deriveFrom").toArray().at(0).toObject().value("id"),
            QJsonValue("lower-third"));
  const QJsonObject created = jsonResult("create");
  ASSERT_EQ(created.value("ok"), QJsonValue(true));
  EXPECT_EQ(created.value("track").toString(), "V2");
  ASSERT_EQ(jsonResult("patch").value("ok"), QJsonValue(true))
      << QJsonDocument(jsonResult("patch")).toJson().toStdString();

  // One motion clip with both asks; one undo step per edit.
  const ProjectState end = store.state();
  ASSERT_EQ(end.motions.size(), 1);
  const MotionClip& clip = end.motions.at(0);
  EXPECT_EQ(uuidText(clip.id), clipId);
  EXPECT_EQ(clip.prompt, "Name the speaker \u2192 make the bar red");
  EXPECT_EQ(clip.spec.layers.at(1).text, "Ada Lovelace");
  ASSERT_EQ(afterTurn.size(), 5);
  EXPECT_EQ(store.undoStack().size(), 2);
  store.undo();
  EXPECT_EQ(store.state(), afterTurn.at(2));  // before the patch
  store.undo();
  EXPECT_EQ(store.state(), afterTurn.at(1));  // before the create
  store.redo();
  store.redo();
  EXPECT_EQ(store.state(), end);

  // The bar, a rectangle the renderer fills itself, is red at the clip's
  // middle (drawn at 85 % over black).
  const double middle = clip.timelineStart + clip.duration() / 2;
  const FrameCapture::Rendered frame = FrameCapture::renderedFrameNow(end, middle, 640);
  const QImage& image = frame.image;
  ASSERT_FALSE(image.isNull());
  if (qEnvironmentVariableIsSet("QOR_MOTION_RUN_FRAME"))
    image.save(qEnvironmentVariable("QOR_MOTION_RUN_FRAME"));
  const QColor bar = image.pixelColor(int(0.25 * image.width()), int(0.8 * image.height()));
  EXPECT_GT(bar.red(), 150) << bar.name().toStdString();
  EXPECT_LT(bar.green(), 40) << bar.name().toStdString();
  EXPECT_LT(bar.blue(), 40) << bar.name().toStdString();

  // The look is a sheet of twelve tiles with its caption.
  const QJsonArray look = resultBlock("look").value("content").toArray();
  ASSERT_EQ(look.size(), 2);
  EXPECT_EQ(look.at(0).toObject().value("source").toObject().value("media_type"),
            QJsonValue("image/jpeg"));
  const QString caption = look.at(1).toObject().value("text").toString();
  const qsizetype open = caption.indexOf("[") + 1;
  EXPECT_EQ(caption.mid(open, caption.indexOf("]") - open).split(", ").size(), 12)
      << caption.toStdString();
  const QImage sheet = QImage::fromData(
      QByteArray::fromBase64(
          look.at(0).toObject().value("source").toObject().value("data").toString().toLatin1()),
      "JPEG");
  EXPECT_EQ(sheet.width(), 5 * 280);
  if (qEnvironmentVariableIsSet("QOR_MOTION_RUN_FRAME"))
    sheet.save(qEnvironmentVariable("QOR_MOTION_RUN_FRAME") + ".sheet.png");
}

}  // namespace
