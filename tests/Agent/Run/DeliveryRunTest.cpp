// A whole agent run that delivers a cut, against a scripted model on the
// stand-in backend and the session's own executor: it measures the mix of
// an interview over music, exports at 720p, inspects the export (the frame
// sheet's middle tile is the composed frame at that time; the loudness is
// the meter's on the file), then starts a second export that an outside
// caller stops: no file is left of it and the first is untouched.

#include "Agent/Run/RunFixture.h"

#include "Agent/Executor/ToolDispatch.h"
#include "Engine/Color/FrameCapture.h"
#include "Platform/Media/LoudnessMeter.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include "Agent/Executor/Tools/ExporterPeer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

namespace {

QByteArray digest(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Mean absolute difference of the RGB channels of two pictures of one size.
double difference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB888);
  const QImage y = b.convertToFormat(QImage::Format_RGB888);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < x.width() * 3; ++i) sum += std::abs(int(p[i]) - int(q[i]));
  }
  return sum / (double(x.width()) * x.height() * 3);
}

// Integrated loudness of the file's sound, decoded by ffmpeg at 48 kHz.
std::optional<double> meterLoudness(const QString& file, const QString& scratch) {
  const QString raw = scratch + "/sound.f32";
  if (!TestSupport::runFfmpeg({"-i", file, "-vn", "-ac", "2", "-ar", "48000", "-f", "f32le", raw}))
    return std::nullopt;
  QFile f(raw);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  LoudnessMeter meter(2, 48000);
  meter.add(reinterpret_cast<const float*>(bytes.constData()), bytes.size() / 8);
  return meter.integrated();
}

class DeliveryRun : public RunFixture {
 protected:
  QTemporaryDir media;
  QTemporaryDir exports;
  QHash<QString, QJsonObject> results;  // JSON results by tool-use id
  QHash<QString, QJsonArray> images;    // image results' content blocks by id
  bool secondExportAsked = false;
  std::optional<QCoro::Task<ToolResult>> stopping;

  void SetUp() override {
    RunFixture::SetUp();
    UserDefaults::standard().setString("qor.exportDir", exports.path());
  }
  void TearDown() override {
    UserDefaults::standard().remove("qor.exportDir");
    RunFixture::TearDown();
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    const QJsonArray messages = body.value("messages").toArray();
    int turns = 0;
    for (const QJsonValue& m : messages) turns += m.toObject().value("role") == "assistant";
    for (const QJsonValue& b : messages.last().toObject().value("content").toArray()) {
      const QJsonObject block = b.toObject();
      if (block.value("type") != "tool_result") continue;
      const QString id = block.value("tool_use_id").toString();
      const QJsonValue content = block.value("content");
      if (content.isArray())
        images.insert(id, content.toArray());
      else
        results.insert(id, QJsonDocument::fromJson(content.toString().toUtf8()).object());
    }
    QList<QJsonObject> blocks;
    switch (turns) {
      case 0:
        blocks = {
            ModelScript::toolUse("mix", "measure_mix", {{"fromSeconds", 0}, {"toSeconds", 2}})};
        break;
      case 1:
        blocks = {ModelScript::toolUse("cut", "export_video",
                                       {{"resolution", "720p"}, {"filename", "interview"}})};
        break;
      case 2:
        blocks = {ModelScript::toolUse("look", "inspect_export")};
        break;
      case 3:
        // Slow enough to be stopped while it writes.
        ExporterTestPeer::slowDown(exporter, std::chrono::milliseconds(150));
        secondExportAsked = true;
        blocks = {ModelScript::toolUse("again", "export_video", {{"filename", "interview"}})};
        break;
      default:
        blocks = {ModelScript::text("The cut is delivered.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(DeliveryRun, MeasureExportInspectThenAStoppedSecondExport) {
  // An interview whose picture turns through the hues (60° a second) and
  // speaks a loud tone, over a quieter music bed.
  const QString interview = media.filePath("interview.mp4");
  const QString music = media.filePath("music.wav");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "color=c=red:s=160x90:r=30:d=2,hue=h=t*60", "-f", "lavfi", "-i",
       "sine=frequency=300:duration=2", "-shortest", "-c:v", "libx264", "-preset", "ultrafast",
       "-pix_fmt", "yuv420p", interview}));
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=90:duration=2", "-af", "volume=-24dB", music}));
  const QUuid link = QUuid::createUuid();
  ProjectState s;
  s.name = "Interview";
  VideoClip picture;
  picture.name = "interview";
  picture.sourceURL = QUrl::fromLocalFile(interview);
  picture.sourceDuration = 2;
  picture.isMuted = true;
  picture.linkID = link;
  AudioClip voice;
  voice.name = "interview";
  voice.sourceURL = picture.sourceURL;
  voice.sourceDuration = 2;
  voice.linkID = link;
  AudioClip bed;
  bed.name = "music bed";
  bed.sourceURL = QUrl::fromLocalFile(music);
  bed.sourceDuration = 2;
  bed.track = 1;
  s.clips.append(picture);
  s.audio = {voice, bed};
  store.load(s);

  // An outside caller stops the second export once it is writing.
  QObject::connect(&exporter, &Exporter::changed, &exporter, [this] {
    if (secondExportAsked && !stopping && exporter.isExporting() && exporter.progress() > 0)
      stopping = ToolDispatch::run(ToolContext{&store, &playback, &exporter}, "cancel_export", {});
  });

  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });
  run("Check the dialogue sits over the music, deliver a 720p cut and prove it.");
  EXPECT_EQ(reportedOutcome(), "finished");

  // The mix: the voice over the bed, with the separation between them.
  const QJsonObject mix = results.value("mix");
  ASSERT_EQ(mix.value("voices").toArray().size(), 2) << QJsonDocument(mix).toJson().toStdString();
  EXPECT_GT(mix.value("separationDb").toDouble(), 10);
  EXPECT_FALSE(mix.value("verdict").toString().isEmpty());

  // The export.
  const QString first = exports.filePath("interview.mp4");
  EXPECT_EQ(results.value("cut"), (QJsonObject{{"ok", true}, {"path", first}}));
  const QByteArray firstDigest = digest(first);
  ASSERT_FALSE(firstDigest.isEmpty());

  // The inspection: three frames, and the report in the caption.
  ASSERT_TRUE(images.contains("look"));
  const QJsonArray look = images.value("look");
  ASSERT_EQ(look.size(), 2);
  const QString caption = look.at(1).toObject().value("text").toString();
  EXPECT_TRUE(caption.startsWith("Frames at start / middle / end (0.25, 1.00, 1.75s). "))
      << caption.toStdString();
  const QJsonObject report =
      QJsonDocument::fromJson(caption.mid(caption.indexOf("s). ") + 4).toUtf8()).object();
  EXPECT_EQ(report.value("height").toInt(), 720);
  EXPECT_TRUE(report.value("verdict").toString().startsWith("decodes clean: "));
  const std::optional<double> lufs = meterLoudness(first, media.path());
  ASSERT_TRUE(lufs);
  EXPECT_NEAR(report.value("audio").toObject().value("integratedLufsEstimate").toDouble(), *lufs,
              0.051);

  const QImage sheet = QImage::fromData(
      QByteArray::fromBase64(
          look.at(0).toObject().value("source").toObject().value("data").toString().toLatin1()),
      "JPEG");
  ASSERT_FALSE(sheet.isNull());
  const QImage middle = sheet.copy(QRect(280, 0, 280, 158));
  const auto composed = [&](double t) {
    return FrameCapture::renderedFrameNow(store.state(), t, 280)
        .image.scaled(280, 158, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  };
  const double atMiddle = difference(middle, composed(1.0));
  EXPECT_LT(atMiddle, 12);
  EXPECT_LT(atMiddle * 3, difference(middle, composed(0.25)));  // a different hue

  // The second export was stopped: nothing of it is left, the first stands.
  ASSERT_TRUE(stopping);
  EXPECT_EQ(
      results.value("again"),
      (QJsonObject{{"cancelled", true},
                   {"note", "The export was stopped before it finished; no file was written."}}));
  EXPECT_EQ(QDir(exports.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"interview.mp4"});
  EXPECT_EQ(digest(first), firstDigest);
}

}  // namespace
