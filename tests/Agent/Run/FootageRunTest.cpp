// A whole agent run over two spoken interviews (espeak-ng voices under a
// test picture): the model reads one transcript, writes notes on it,
// indexes both files and finds the other one by a phrase spoken in it. The
// stand-in serves the speech route and the model route, which carries the
// agent's steps and the indexer's requests.

#include "Agent/Account/QorProxy.h"
#include "Agent/Model/FootageCompletionClient.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/Footage/FootageCompletion.h"
#include "Engine/Footage/FootageNotes.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Speech/SpeechRequests.h"
#include "Platform/UserDefaults.h"
#include "support/ModelRequests.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kScribe = QStringLiteral("/functions/v1/qor-scribe");

QJsonObject said(const QString& text, double start, double end) {
  return QJsonObject{
      {"text", text}, {"start", start}, {"end", end}, {"type", "word"}, {"speaker_id", "A"}};
}

class FootageRun : public RunFixture {
 protected:
  TestSupport::SandboxHome home;  // the media below may be sent
  QTemporaryDir media;
  MediaAsset harbour;
  MediaAsset garden;
  QHash<QString, QJsonObject> results;
  int turn = 0;
  int transcriptions = 0;
  int indexRequests = 0;

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    UserDefaults::standard().remove("qor.transcriber");
    HostedRoutes::install(QorProxy::hostedPort());
    FootageCompletionClient::install();
  }
  void TearDown() override {
    FootageCompletion::install({});
    HostedRoutes::install({});
    RunFixture::TearDown();
  }

  // A short clip: the test picture under a spoken sentence.
  MediaAsset interview(const QString& name, const QString& sentence) {
    const QString espeak = QStandardPaths::findExecutable("espeak-ng");
    EXPECT_FALSE(espeak.isEmpty());
    const QString voice = QDir(media.path()).filePath(name + ".wav");
    QProcess speak;
    speak.start(espeak, {"-w", voice, sentence});
    EXPECT_TRUE(speak.waitForFinished(60000));
    const QString path = QDir(media.path()).filePath(name + ".mp4");
    EXPECT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25", "-i",
                                        voice, "-shortest", "-c:v", "libx264", "-preset",
                                        "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path}));
    MediaAsset m;
    m.name = name;
    m.url = QUrl::fromLocalFile(path);
    m.duration = 3;
    m.hasVideo = true;
    m.hasAudio = true;
    return m;
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    if (request.body.contains("Return the JSON sidecar now.")) {
      ++indexRequests;
      return ModelScript::reply({ModelScript::text(
          R"({"summary":"A person talks to the camera.","editingPriority":4,"keywords":["talk"]})")});
    }
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) results.insert(it.key(), it.value());
    QList<QJsonObject> blocks;
    switch (turn++) {
      case 0:
        blocks = {
            ModelScript::toolUse("read", "get_transcript", {{"mediaId", uuidText(harbour.id)}})};
        break;
      case 1:
        blocks = {ModelScript::toolUse(
            "note", "write_footage_notes",
            {{"mediaId", uuidText(harbour.id)},
             {"summary", "Talks about the harbour at dawn"},
             {"quotes",
              QJsonArray{QJsonObject{
                  {"startSec", 0.2}, {"endSec", 1.6}, {"text", "The harbour at dawn."}}}}})};
        break;
      case 2:
        blocks = {ModelScript::toolUse(
            "index", "index_footage",
            {{"mediaIds", QJsonArray{uuidText(harbour.id), uuidText(garden.id)}}})};
        break;
      case 3:
        blocks = {ModelScript::toolUse("find", "search_footage",
                                       {{"query", "the lighthouse keeper"}, {"rerank", false}})};
        break;
      default:
        blocks = {ModelScript::text("The lighthouse keeper is in garden, at the start.")};
    }
    return ModelScript::reply(blocks).withHeader("x-qor-run", "run-1");
  }
};

TEST_F(FootageRun, ReadsNotesIndexesAndFindsTheClipByWhatIsSaid) {
  harbour = interview("harbour", "The harbour at dawn.");
  garden = interview("garden", "I met the lighthouse keeper.");
  ProjectState start;
  start.library = {harbour, garden};
  store.load(start);
  for (const MediaAsset& m : start.library) QFile::remove(FootageNotes::cacheFile(m.url));

  // The files are transcribed in the order the run asks: the harbour first
  // (get_transcript), the garden while it is indexed.
  backend.setHandler(kScribe, [this](const StandInBackend::Request&) {
    const bool first = transcriptions++ == 0;
    const QJsonArray words =
        first ? QJsonArray{said("The", 0.2, 0.4), said("harbour", 0.5, 1.0), said("at", 1.1, 1.2),
                           said("dawn.", 1.3, 1.6)}
              : QJsonArray{said("I", 0.2, 0.3), said("met", 0.4, 0.6), said("the", 0.7, 0.8),
                           said("lighthouse", 0.9, 1.5), said("keeper.", 1.6, 2.1)};
    return Reply::json(
        200, QJsonObject{{"text", first ? "The harbour at dawn." : "I met the lighthouse keeper."},
                         {"words", words}});
  });
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });

  run("Which clip has the lighthouse keeper?");

  EXPECT_EQ(reportedOutcome(), "finished");
  EXPECT_EQ(results.value("read").value("text").toString(), "The harbour at dawn.");
  EXPECT_EQ(results.value("note").value("ok"), QJsonValue(true));
  const QJsonObject index = results.value("index");
  EXPECT_EQ(index.value("ok"), QJsonValue(true)) << QJsonDocument(index).toJson().toStdString();
  EXPECT_EQ(index.value("indexed").toInt(), 2);
  EXPECT_EQ(indexRequests, 2);
  EXPECT_EQ(transcriptions, 2);

  // The notes written first keep their quote under the indexer's record.
  const std::optional<FootageNotes::Notes> notes = FootageNotes::read(harbour.url);
  ASSERT_TRUE(notes && notes->intelligence);
  EXPECT_EQ(notes->quotes.size(), 1);

  const QJsonObject found = results.value("find");
  const QJsonArray hits = found.value("hits").toArray();
  ASSERT_FALSE(hits.isEmpty()) << QJsonDocument(found).toJson().toStdString();
  EXPECT_EQ(hits.at(0)["mediaId"].toString(), uuidText(garden.id));
  EXPECT_EQ(hits.at(0)["kind"].toString(), "transcript");
  EXPECT_EQ(hits.at(0)["start"].toDouble(), 0.2);
}

}  // namespace
