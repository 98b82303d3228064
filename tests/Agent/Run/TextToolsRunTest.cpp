// A whole agent run with the text tools: the model adds a title, restyles
// it, captions an interview from the stand-in's speech route, installs a
// font from the stand-in's font routes and matches the title in a frame of
// the timeline back to the Debian face it was set in. The document is
// checked after every call, and the frame at the title's time has the
// title's ink inside the box its report gave.

#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Composition/FrameComposer.h"
#include "Engine/Edit/TimelineLint.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/Speech/SpeechRequests.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Engine/Typography/FontFixtures.h"
#include "Platform/UserDefaults.h"
#include "support/ModelRequests.h"

#include <QDir>

namespace {

using FontFixtures::family;

const QString kScribe = QStringLiteral("/functions/v1/qor-scribe");

QJsonObject said(const QString& text, double start, double end) {
  return QJsonObject{
      {"text", text}, {"start", start}, {"end", end}, {"type", "word"}, {"speaker_id", "A"}};
}

class TextToolsRun : public RunFixture {
 protected:
  const FontFixtures::FreshFontsFolder fonts;
  QTemporaryDir media;
  VideoClip interview;
  QHash<QString, QJsonObject> results;
  QList<ProjectState> states;  // the document at every model turn
  int turn = 0;

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    UserDefaults::standard().remove("qor.transcriber");
    HostedRoutes::install(QorProxy::hostedPort());
    TextStyles::reload();
    backend.useAsFontService();
  }
  void TearDown() override {
    HostedRoutes::install({});
    RunFixture::TearDown();
  }

  QString idFrom(const char* call, const char* key) const {
    return results.value(call).value(key).toString();
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    states.append(store.state());
    using ModelScript::toolUse;
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {toolUse("title", "add_text",
                          {{"content", "Harbour Lights"},
                           {"atSeconds", 1},
                           {"durationSeconds", 3},
                           {"style", "clean-title"},
                           {"font", "DejaVu Serif"},
                           {"weight", "bold"},
                           {"fontSize", 120},
                           {"y", 0.4}})};
        break;
      case 1:
        blocks = {toolUse("restyle", "update_text",
                          {{"textId", idFrom("title", "textId")},
                           {"color", "#FFD000"},
                           {"shadowColor", "none"}})};
        break;
      case 2:
        blocks = {toolUse("captions", "add_captions_from_transcript",
                          {{"clipId", uuidText(interview.id)}, {"maxWords", 3}, {"track", 2}})};
        break;
      case 3:
        blocks = {toolUse("font", "use_font", {{"family", "Vellum Sans"}})};
        break;
      case 4:
        blocks = {toolUse("match", "match_font",
                          {{"atSeconds", 2}, {"text", "Harbour Lights"}, {"limit", 3}})};
        break;
      default:
        blocks = {ModelScript::text("Title, captions and the font are in.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(TextToolsRun, TitleCaptionsFontsAndAMatchedFace) {
  // 6 s of grey picture with a tone.
  const QString file = QDir(media.path()).filePath("interview.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "color=c=0x303030:s=640x360:d=6:r=25", "-f", "lavfi", "-i",
       "sine=frequency=220:sample_rate=48000:duration=6", "-c:v", "libx264", "-pix_fmt", "yuv420p",
       "-c:a", "aac", "-shortest", file}));
  interview.name = "interview";
  interview.sourceURL = QUrl::fromLocalFile(file);
  interview.sourceDuration = 6;
  MediaAsset asset;
  asset.name = "interview";
  asset.url = interview.sourceURL;
  asset.duration = 6;
  asset.hasVideo = asset.hasAudio = true;
  ProjectState start;
  start.videoTrackCount = 1;
  start.clips = {interview};
  start.library = {asset};
  store.load(start);

  FontFixtures::useCatalog({family("DejaVu Serif", {400, 700}, false, "Serif"),
                            family("DejaVu Sans", {400, 700}), family("Vellum Sans", {400, 700})});
  FontFixtures::serveFonts(backend,
                           {{"VellumSans-400", FontFixtures::vellum("DejaVuSans.ttf")},
                            {"VellumSans-700", FontFixtures::vellum("DejaVuSans-Bold.ttf")}});
  backend.setHandler(kScribe, [](const StandInBackend::Request&) {
    const QJsonArray words{said("Welcome", 0.5, 0.9), said("to", 1.0, 1.1), said("the", 1.15, 1.3),
                           said("harbour,", 1.35, 1.9), said("everyone.", 2.6, 3.2)};
    return Reply::json(
        200, QJsonObject{{"text", "Welcome to the harbour, everyone."}, {"words", words}});
  });
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });

  run("Add a title, caption the interview, and tell me which face the title is set in.");
  EXPECT_EQ(reportedOutcome(), "finished");
  EXPECT_TRUE(systemTurns().isEmpty()) << systemTurns().join("\n").toStdString();
  ASSERT_EQ(states.size(), 6);
  for (const ProjectState& s : states)
    EXPECT_EQ(TimelineLint::report(s).value("ok"), QJsonValue(true));

  // The title: on V2 (the project gained the track), at 1 s.
  const QJsonObject title = results.value("title");
  ASSERT_EQ(title.value("ok"), QJsonValue(true)) << QJsonDocument(title).toJson().toStdString();
  EXPECT_EQ(title.value("track").toString(), "V2");
  EXPECT_EQ(states[1].videoTrackCount, 2);
  ASSERT_EQ(states[1].motions.size(), 1);
  EXPECT_EQ(states[1].motions[0].spec.layers[0].fontName, "DejaVu Serif");

  // The restyle changed the colour and nothing else.
  const QJsonObject restyle = results.value("restyle");
  ASSERT_EQ(restyle.value("updated").toInt(), 1) << QJsonDocument(restyle).toJson().toStdString();
  EXPECT_EQ(states[2].motions[0].spec.layers[0].colorHex, "#FFD000");
  EXPECT_EQ(states[2].motions[0].timelineStart, states[1].motions[0].timelineStart);

  // Captions: three phrases ("Welcome to the", "harbour,", "everyone."), on V3
  // above the title, timed to the served words.
  const QJsonObject captions = results.value("captions");
  ASSERT_EQ(captions.value("ok"), QJsonValue(true))
      << QJsonDocument(captions).toJson().toStdString();
  EXPECT_EQ(captions.value("count").toInt(), 3);
  EXPECT_EQ(captions.value("track").toString(), "V3");
  EXPECT_EQ(captions.value("spanSeconds").toArray(), (QJsonArray{0.5, 3.2}));
  EXPECT_EQ(states[3].motions.size(), 4);
  EXPECT_EQ(backend.requests(kScribe).size(), 1);

  // The font came from the stand-in's font routes.
  const QJsonObject font = results.value("font");
  EXPECT_EQ(font.value("ok"), QJsonValue(true)) << QJsonDocument(font).toJson().toStdString();
  EXPECT_FALSE(backend.requests("/files/VellumSans-400.ttf").isEmpty());

  // The title in the frame at 2 s is DejaVu Serif again.
  const QJsonObject match = results.value("match");
  ASSERT_EQ(match.value("ok"), QJsonValue(true)) << QJsonDocument(match).toJson().toStdString();
  EXPECT_EQ(match.value("source").toString(), "timeline @ 2.0s");
  EXPECT_EQ(match.value("matches").toArray()[0].toObject().value("family").toString(),
            "DejaVu Serif");
  EXPECT_EQ(states[5], states[4]) << "matching changes nothing";

  // Ink of the title's colour inside the box the restyle reported, none far
  // above it.
  const QJsonObject box = restyle.value("rendered").toObject();
  const FrameCapture::Rendered frame =
      AgentTestSupport::await(FrameCapture::renderedFrame(store.state(), 2.0, 1920));
  ASSERT_FALSE(frame.image.isNull());
  const QImage image = frame.image.convertToFormat(QImage::Format_RGB32);
  const double w = box.value("widthPctOfFrame").toInt() / 100.0 * image.width();
  const double h = box.value("heightPctOfFrame").toInt() / 100.0 * image.height();
  const QRect inside(int(image.width() * 0.5 - w / 2), int(image.height() * 0.4 - h / 2), int(w),
                     int(h));
  const auto yellow = [&](const QRect& r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
      for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += c.red() > 200 && c.green() > 160 && c.blue() < 90;
      }
    return n;
  };
  EXPECT_GT(yellow(inside), int(w * h * 0.05));
  EXPECT_EQ(yellow(QRect(0, 0, image.width(), inside.top() - 20)), 0);
}

}  // namespace
