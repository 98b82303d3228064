// A whole agent run that fans a study out: the chat agent calls
// "delegate_research" with three briefs over clips generated here; each
// research subagent reads its file's notes, surveys it as a contact sheet,
// transcribes it through the stand-in's speech route, writes notes with a
// quote and reports its select; the three reports come back to the chat agent in brief order and
// the notes stay on disk. The stand-in serves the model route (the chat
// agent's steps and the subagents' steps) and the speech route.

#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/Tools/Footage/ResearchSubagent.h"
#include "Agent/Run/RunFixture.h"
#include "Engine/Footage/FootageNotes.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Speech/SpeechRequests.h"
#include "Platform/UserDefaults.h"
#include "support/ModelRequests.h"

#include <QDir>

namespace research_run_test {

const QString kScribe = QStringLiteral("/functions/v1/qor-scribe");

QJsonObject said(const QString& text, double start, double end) {
  return QJsonObject{
      {"text", text}, {"start", start}, {"end", end}, {"type", "word"}, {"speaker_id", "A"}};
}

class ResearchRun : public RunFixture {
 protected:
  TestSupport::SandboxHome home;  // the media below may be sent
  QTemporaryDir media;
  QList<MediaAsset> clips;
  QHash<QString, QHash<QString, QJsonObject>> seen;  // per brief: tool results by id
  QJsonObject delegated;                             // the delegate_research result
  int transcriptions = 0;
  int sheetsSeen = 0;  // subagents whose survey came back as an image

  void SetUp() override {
    RunFixture::SetUp();
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    UserDefaults::standard().remove("qor.transcriber");
    HostedRoutes::install(QorProxy::hostedPort());
  }
  void TearDown() override {
    HostedRoutes::install({});
    RunFixture::TearDown();
  }

  MediaAsset clip(const QString& name, int hz) {
    const QString path = QDir(media.path()).filePath(name + ".mp4");
    EXPECT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10:duration=2", "-f", "lavfi", "-i",
         QStringLiteral("sine=frequency=%1:duration=2").arg(hz), "-shortest", "-c:v", "libx264",
         "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path}));
    MediaAsset m;
    m.name = name;
    m.url = QUrl::fromLocalFile(path);
    m.duration = 2;
    m.hasVideo = true;
    m.hasAudio = true;
    return m;
  }

  static QString brief(const MediaAsset& m) {
    return QStringLiteral("Study mediaId %1 and report its best sentence.").arg(uuidText(m.id));
  }

  // A subagent's step: notes and transcript first, then notes written from
  // the transcript's first sentence, then the report.
  Reply subagentTurn(const QJsonObject& body) {
    const QJsonArray messages = body.value("messages").toArray();
    const QJsonValue first = messages[0]["content"];
    const QString text = first.isString() ? first.toString() : first[0]["text"].toString();
    const QString id = text.section(' ', 2, 2);
    const QHash<QString, QJsonObject> latest = ModelRequests::lastToolResults(body);
    for (auto it = latest.cbegin(); it != latest.cend(); ++it)
      seen[text].insert(it.key(), it.value());
    switch (messages.size()) {
      case 1:
        return ModelScript::reply(
            {ModelScript::toolUse("notes", "get_footage_notes", {{"mediaId", id}}),
             ModelScript::toolUse("sheet", "survey_footage", {{"mediaId", id}, {"count", 4}}),
             ModelScript::toolUse("words", "get_transcript", {{"mediaId", id}})});
      case 3: {
        // The survey came back as a picture the subagent looks at.
        for (const QJsonValue& block : messages[2]["content"].toArray()) {
          if (block["tool_use_id"].toString() != QStringLiteral("sheet")) continue;
          for (const QJsonValue& part : block["content"].toArray())
            if (part["type"].toString() == QStringLiteral("image")) ++sheetsSeen;
        }
        // [text, start, end]
        const QJsonArray sentence =
            seen[text].value("words").value("sentences").toArray().first().toArray();
        return ModelScript::reply({ModelScript::toolUse(
            "write", "write_footage_notes",
            {{"mediaId", id},
             {"summary", "A test card with a tone under one spoken line."},
             {"quotes",
              QJsonArray{QJsonObject{
                  {"startSec", sentence[1]}, {"endSec", sentence[2]}, {"text", sentence[0]}}}}})});
      }
      default:
        return ModelScript::reply({ModelScript::text(
            QStringLiteral(
                "[0.2-1.6] %1 \u2014 The harbour at dawn. \u2014 opens the piece.\nA calm "
                "opener.")
                .arg(id))});
    }
  }

  Reply modelTurn(const StandInBackend::Request& request) {
    const QJsonObject body = request.json();
    if (!body.contains("messages")) return Reply::json(200, QJsonObject{});  // the run report
    if (body.value("model").toString() == ResearchSubagent::kModel) return subagentTurn(body);
    const QJsonArray messages = body.value("messages").toArray();
    if (messages.size() == 1)
      return ModelScript::reply(
                 {ModelScript::toolUse(
                     "fan", "delegate_research",
                     {{"tasks", QJsonArray{brief(clips[0]), brief(clips[1]), brief(clips[2])}}})})
          .withHeader("x-qor-run", "run-1");
    delegated = ModelRequests::lastToolResults(body).value("fan");
    return ModelScript::reply({ModelScript::text("Three openers found.")})
        .withHeader("x-qor-run", "run-1");
  }
};

TEST_F(ResearchRun, ThreeSubagentsTranscribeNoteAndReportInBriefOrder) {
  clips = {clip("harbour", 300), clip("garden", 500), clip("quay", 700)};
  ProjectState start;
  start.library = clips;
  store.load(start);
  for (const MediaAsset& m : clips) QFile::remove(FootageNotes::cacheFile(m.url));

  backend.setHandler(kScribe, [this](const StandInBackend::Request&) {
    ++transcriptions;
    return Reply::json(
        200, QJsonObject{{"text", "The harbour at dawn."},
                         {"words", QJsonArray{said("The", 0.2, 0.4), said("harbour", 0.5, 1.0),
                                              said("at", 1.1, 1.2), said("dawn.", 1.3, 1.6)}}});
  });
  options.toolRunner = {};  // the session's own executor and its real tools
  backend.setHandler(ModelScript::kRoute,
                     [this](const StandInBackend::Request& r) { return modelTurn(r); });

  run("Find an opener in each of the three clips.");

  EXPECT_EQ(reportedOutcome(), "finished");
  EXPECT_EQ(transcriptions, 3);
  EXPECT_EQ(sheetsSeen, 3);
  const QJsonArray reports = delegated.value("reports").toArray();
  ASSERT_EQ(reports.size(), 3) << QJsonDocument(delegated).toJson().toStdString();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i]["task"].toString(), brief(clips[i]));
    EXPECT_EQ(reports[i]["findings"].toString(),
              QStringLiteral("[0.2-1.6] %1 \u2014 The harbour at dawn. \u2014 opens the piece.\nA "
                             "calm opener.")
                  .arg(uuidText(clips[i].id)));
    const QHash<QString, QJsonObject> results = seen.value(brief(clips[i]));
    EXPECT_TRUE(results.value("notes").value("error").toString().startsWith("No notes for "));
    EXPECT_EQ(results.value("write").value("ok"), QJsonValue(true));
    const std::optional<FootageNotes::Notes> notes = FootageNotes::read(clips[i].url);
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->quotes.size(), 1);
    EXPECT_EQ(notes->quotes[0].text, "The harbour at dawn.");
    EXPECT_EQ(notes->quotes[0].startSec, 0.2);
    EXPECT_EQ(notes->quotes[0].endSec, 1.6);
  }
  // Nothing of the subagents' conversations reached the chat.
  for (const AgentChatEntry& e : session->entries())
    EXPECT_FALSE(e.text.contains("opens the piece")) << e.text.toStdString();
}

}  // namespace research_run_test
