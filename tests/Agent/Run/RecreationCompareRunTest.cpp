// A whole agent run that recreates a reference shot and checks it: the
// model studies a generated three-second shot (a title rising over flat
// paper beside a drawn logo; the real pixel study and motion trace, the
// vision reading served by the stand-in backend), lifts the logo into the
// library, scaffolds the shot, places the lifted logo as an image layer,
// compares its clip with the reference, moves the title a tenth of the
// frame up and compares again. The second comparison says the title sits
// high; the first does not. Every edit is one undo step.

#include "Agent/Executor/Tools/Reference/MotionGrammar.h"
#include "Agent/Executor/Tools/Reference/ScaffoldTool.h"
#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Agent/Recreation/VisionReader.h"
#include "Agent/Run/StudyRunFixture.h"
#include "Engine/Model/ModelJson.h"
#include "Platform/Web/DevToolsBrowser.h"
#include "QorPixels/Raster.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kShotW = 480;
constexpr int kShotH = 270;
constexpr int kShotFps = 15;
const QString kHeadline = QStringLiteral("RISE UP");
// The logo: a red disc with a white square in it, right of the title and
// below it, still for the whole shot.
const QRectF kLogo(372, 180, 64, 64);
const QColor kPaper(0xF4, 0xF1, 0xEA);

// The title's top edge (pixels) at `t`: 60 px low at the start, in place
// from 1 s on, eased out.
double headlineTop(double t) {
  const double p = std::clamp(t, 0.0, 1.0);
  return 90 + 60 * std::pow(1 - p, 2);
}

QImage shotFrame(double t, bool withLogo = true) {
  QImage image(kShotW, kShotH, QImage::Format_RGB32);
  image.fill(kPaper);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (withLogo) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD0, 0x30, 0x28));
    p.drawEllipse(kLogo);
    p.setBrush(Qt::white);
    p.drawRect(kLogo.adjusted(20, 20, -20, -20));
  }
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(44);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x1A, 0x1A, 0x1A));
  p.drawText(QRectF(40, headlineTop(t), 300, 70), Qt::AlignLeft | Qt::AlignTop, kHeadline);
  return image;
}

// The content box of a picture, in frame fractions.
QorPixels::Box inkOf(const QImage& picture) {
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const std::optional<QorPixels::Raster> raster = QorPixels::Raster::make(
      rgba.width(), rgba.height(), rgba.constBits(), size_t(rgba.bytesPerLine()));
  if (!raster) return {};
  return raster->foregroundMask(0.33).contentBox();
}

QJsonObject boxJson(const QorPixels::Box& b) {
  return {{"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}};
}

// The JSON object at the end of a tool answer's text ("caption {…}").
QJsonObject digestOf(const QString& text) {
  const qsizetype at = text.indexOf(u'{');
  return at < 0 ? QJsonObject{} : QJsonDocument::fromJson(text.mid(at).toUtf8()).object();
}

QStringList stringsOf(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& s : v.toArray()) out << s.toString();
  return out;
}

class RecreationCompareRun : public StudyRunFixture {
 protected:
  QTemporaryDir media{QDir::homePath() + QStringLiteral("/qor-compare-run-XXXXXX")};
  QString reference;
  QString studyId;
  QString mediaId;
  QString clipId;
  int turn = 0;
  int visionRequests = 0;
  static constexpr int kToolTurns = 7;
  QList<qsizetype> undoDepths;  // after each tool's answer, as the model sees it

  QString encodedShot() {
    return encodedReference(media, 3, kShotFps, [](double t) { return shotFrame(t); });
  }

  // The vision model's answer for the reference's frames ("Frame i at
  // T.TTs:"): the title where the shot has it at that time, and the logo.
  Reply visionReading(const StandInBackend::Request& request) {
    ++visionRequests;
    QJsonArray frames;
    for (const auto& [index, t] : visionFrames(request)) {
      const QorPixels::Box title = inkOf(shotFrame(t, false));  // the title alone
      const QorPixels::Box logo{kLogo.x() / kShotW, kLogo.y() / kShotH, kLogo.width() / kShotW,
                                kLogo.height() / kShotH};
      frames.append(QJsonObject{
          {"index", index},
          {"texts", QJsonArray{QJsonObject{{"text", kHeadline},
                                           {"box", boxJson(title)},
                                           {"sizeRel", title.h},
                                           {"weight", "bold"},
                                           {"style", "sans"},
                                           {"color", "#1A1A1A"},
                                           {"align", "left"}}}},
          {"pictures", QJsonArray{QJsonObject{{"kind", "logo"},
                                              {"box", boxJson(logo)},
                                              {"description", "red round mark"},
                                              {"lift", true}}}},
          {"background", QJsonObject{{"kind", "flat"}, {"colors", QJsonArray{"#F4F1EA"}}}}});
    }
    const QJsonObject reading{{"frames", frames},
                              {"grammars", QJsonArray{"type", "lift"}},
                              {"palette", QJsonArray{"#F4F1EA", "#1A1A1A", "#D03028"}}};
    return ModelScript::reply({ModelScript::text(
        QString::fromUtf8(QJsonDocument(reading).toJson(QJsonDocument::Compact)))});
  }

  QJsonObject answerOf(const QString& id) const {
    for (const QJsonObject& block : toolResults())
      if (block.value("tool_use_id") == id) return block;
    return {};
  }
  // The JSON of a tool's answer: its text, or the text beside its picture.
  QJsonObject jsonOf(const QString& id) const {
    const QJsonValue content = answerOf(id).value("content");
    if (content.isString()) return QJsonDocument::fromJson(content.toString().toUtf8()).object();
    const QJsonArray blocks = content.toArray();
    return blocks.isEmpty() ? QJsonObject{} : digestOf(blocks.last()["text"].toString());
  }

  // The clip's document with the title's top moved up by a tenth of the
  // canvas height.
  QJsonArray headlineUp() const {
    const ProjectState& state = store.state();
    QString html = state.motions.isEmpty() || state.motions.first().spec.layers.isEmpty()
                       ? QString()
                       : state.motions.first().spec.layers.first().html.value_or(QString());
    static const QRegularExpression top(
        QStringLiteral("(data-qor-text=\"[^\"]*\" style=\"position:absolute;left:[^;]*;top:)"
                       "(-?[0-9.]+)px"));
    const QRegularExpressionMatch m = top.match(html);
    if (m.hasMatch())
      html.replace(m.capturedStart(2), m.capturedLength(2),
                   QString::number(m.captured(2).toDouble() - 108));
    return QJsonArray{QJsonObject{{"op", "replace"}, {"path", "/layers/0/html"}, {"value", html}}};
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    if (!request.json().contains("messages")) return Reply::json(200, QJsonObject{});
    if (request.json()["system"].toArray().at(0).toObject()["text"].toString() ==
        ReferenceVision::systemPrompt())
      return visionReading(request);
    QList<QJsonObject> blocks;
    const int now = turn++;
    if (now >= 1 && now <= kToolTurns) undoDepths.append(store.undoStack().size());
    switch (now) {
      case 0:
        blocks = {
            ModelScript::toolUse("study", "study_reference_shot",
                                 {{"path", reference}, {"fromSeconds", 0}, {"toSeconds", 3}})};
        break;
      case 1:
        studyId = jsonOf("study").value("studyId").toString();
        blocks = {ModelScript::toolUse("lift", "lift_reference_element",
                                       {{"studyId", studyId}, {"pictureIndex", 0}})};
        break;
      case 2:
        mediaId = jsonOf("lift").value("mediaId").toString();
        blocks = {ModelScript::toolUse("scaffold", "scaffold_from_study",
                                       {{"studyId", studyId}, {"atSeconds", 0}})};
        break;
      case 3: {
        clipId = jsonOf("scaffold").value("clipId").toString();
        // The lifted picture's ready layer, given an entrance (a layer that
        // never changes is refused).
        QJsonObject layer = jsonOf("lift").value("layer").toObject();
        layer.insert("animations", QJsonArray{QJsonObject{{"property", "opacity"},
                                                          {"from", 0},
                                                          {"to", 1},
                                                          {"startSec", 0},
                                                          {"endSec", 0.4},
                                                          {"easing", "expoOut"}}});
        blocks = {ModelScript::toolUse(
            "place", "update_motion_clip",
            {{"clipId", clipId},
             {"patch",
              QJsonArray{QJsonObject{{"op", "add"}, {"path", "/layers/-"}, {"value", layer}}}}})};
        break;
      }
      case 4:
      case 6:
        blocks = {ModelScript::toolUse(now == 4 ? "compare1" : "compare2",
                                       "compare_motion_to_reference",
                                       {{"clipId", clipId}, {"studyId", studyId}})};
        break;
      case 5:
        blocks = {ModelScript::toolUse("up", "update_motion_clip",
                                       {{"clipId", clipId}, {"patch", headlineUp()}})};
        break;
      default:
        blocks = {ModelScript::text("The shot is rebuilt and checked against the reference.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(RecreationCompareRun, StudiesLiftsScaffoldsComparesAndComparesAgain) {
  if (Web::DevToolsBrowser::findProgram().isEmpty()) GTEST_SKIP() << "no headless browser";
  reference = encodedShot();
  ASSERT_FALSE(reference.isEmpty());
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  run("Recreate 0:00–0:03 of this reference, logo included, and check it against the reference");
  EXPECT_EQ(reportedOutcome(), "finished");
  ASSERT_FALSE(studyId.isEmpty()) << QJsonDocument(answerOf("study")).toJson().toStdString();

  // The lift: a PNG with a see-through background in the library.
  ASSERT_FALSE(mediaId.isEmpty()) << QJsonDocument(answerOf("lift")).toJson().toStdString();
  const ProjectState end = store.state();
  const auto asset = std::find_if(end.library.begin(), end.library.end(),
                                  [&](const MediaAsset& a) { return uuidText(a.id) == mediaId; });
  ASSERT_NE(asset, end.library.end());
  const QImage lifted(asset->url.toLocalFile());
  ASSERT_FALSE(lifted.isNull()) << asset->url.toLocalFile().toStdString();
  EXPECT_TRUE(asset->url.toLocalFile().endsWith(".png"));
  EXPECT_TRUE(lifted.hasAlphaChannel());
  EXPECT_EQ(qAlpha(lifted.pixel(0, 0)), 0);  // the paper in the corner is knocked out
  EXPECT_EQ(qAlpha(lifted.pixel(lifted.width() / 2, lifted.height() / 2)), 255);
  EXPECT_GT(qRed(lifted.pixel(lifted.width() / 2, lifted.height() / 8)), 150);  // the red disc

  // The clip: the scaffold's web layer and the lifted logo as an image layer.
  ASSERT_EQ(end.motions.size(), 1);
  const MotionClip& clip = end.motions.first();
  ASSERT_EQ(uuidText(clip.id), clipId);
  ASSERT_EQ(clip.spec.layers.size(), 2) << QJsonDocument(answerOf("place")).toJson().toStdString();
  EXPECT_EQ(clip.spec.layers[0].kind, MotionLayer::Kind::web);
  EXPECT_EQ(clip.spec.layers[1].kind, MotionLayer::Kind::image);
  EXPECT_EQ(clip.spec.layers[1].assetId, mediaId);

  // The first comparison: the picture with its verdict and notes; the
  // user's texts came from the bake's boxes, so no vision reading of the
  // user's frame was asked for.
  const QJsonArray first = answerOf("compare1").value("content").toArray();
  ASSERT_EQ(first.size(), 2) << QJsonDocument(answerOf("compare1")).toJson().toStdString();
  EXPECT_EQ(first[0]["type"].toString(), "image");
  EXPECT_FALSE(first[0]["source"]["data"].toString().isEmpty());
  const QJsonObject before = jsonOf("compare1");
  EXPECT_FALSE(before.value("verdict").toArray().isEmpty());
  EXPECT_FALSE(before.value("pairs").toArray().isEmpty());
  EXPECT_EQ(visionRequests, 1);  // the study's only
  const QJsonArray reads = before.value("yourFrameReads").toArray();
  ASSERT_EQ(reads.size(), 1) << QJsonDocument(before).toJson().toStdString();
  EXPECT_EQ(reads[0]["text"].toString(), kHeadline);
  EXPECT_TRUE(reads[0]["pinned"].toBool());
  const QString highNote =
      QStringLiteral("type \u201C") + kHeadline + QStringLiteral("\u201D: sits");
  for (const QString& note : stringsOf(before.value("grammarNotes")))
    EXPECT_FALSE(note.startsWith(highNote)) << note.toStdString();

  // The second, after the title moved up: the note says it sits high.
  const QJsonObject after = jsonOf("compare2");
  const QStringList notes = stringsOf(after.value("grammarNotes"));
  const auto high = std::find_if(notes.begin(), notes.end(), [&](const QString& n) {
    return n.startsWith(highNote) && n.contains(QStringLiteral("% high of where the reference"));
  });
  EXPECT_NE(high, notes.end()) << notes.join(u'\n').toStdString();
  EXPECT_EQ(visionRequests, 1);

  // One undo step each: lift, scaffold, placing the logo, moving the
  // title; the comparisons and the study change nothing.
  EXPECT_EQ(undoDepths, (QList<qsizetype>{0, 1, 2, 3, 3, 4, 4}));
  EXPECT_EQ(store.undoStack().size(), 4);
}

}  // namespace
