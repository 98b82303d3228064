// What the running application does in the background after an import or a
// project open, through its own wiring: log footage is detected and graded
// as log, transcripts are warmed on the speech route (the stand-in backend),
// the suggestion pills see repeated takes and noisy sound, and the files of
// one launch land in the order they were named.

#include "App/QorVideoApp.h"
#include "Engine/Model/GradeSettings.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/UserDefaults.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/MainWindow.h"

#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace {

using Reply = StandInBackend::Reply;

const QString kScribe = QStringLiteral("/functions/v1/qor-scribe");
constexpr int kLong = 120000;  // ms: background work on a busy machine

// A movie with sound: `picture` and `sound` are lavfi sources.
bool movie(const QString& path, const QString& picture, const QString& sound, double seconds) {
  return TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", picture + QStringLiteral(":duration=%1").arg(seconds), "-f", "lavfi",
       "-i", sound + QStringLiteral(":duration=%1").arg(seconds), "-shortest", "-c:v", "libx264",
       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path});
}

QJsonObject word(const QString& text, double start, double end) {
  return QJsonObject{{"text", text}, {"start", start}, {"end", end}, {"type", "word"}};
}

// Puts `words` (text, start) into the transcript cache of `url`, each word
// 0.3 s long.
void cacheTranscript(const QUrl& url, const QList<std::pair<QString, double>>& words) {
  Transcript t;
  QStringList text;
  for (const auto& [w, start] : words) {
    t.words.append(TranscriptWord{w, start, start + 0.3, std::nullopt});
    text << w;
  }
  t.text = text.join(' ');
  ASSERT_TRUE(AtomicFile::write(Transcription::cacheFile(url), t.encoded()).ok());
}

QStringList pillIds(const SuggestionEngine& engine) {
  QStringList ids;
  for (const AgentSuggestion& s : engine.suggestions()) ids << s.id;
  return ids;
}

class BackgroundServices : public ::testing::Test {
 protected:
  QTemporaryDir media;
  StandInBackend backend;

  void SetUp() override {
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    backend.useAsBackend();
    UserDefaults::standard().remove("qor.transcriber");
    // A fresh launch: no document an earlier test of the process left to
    // restore (its clips would be warmed and imported too).
    UserDefaults::standard().remove(ProjectPersistence::kLastProjectPathKey);
    QFile::remove(AppPaths::dataFile(QStringLiteral("autosave.qor")));
  }
  // An import warms the transcripts of its clips in the background, and a
  // job still running would send its request to the next test's backend,
  // under the next test's account: every job of these files ends first
  // (joined; here mostly refused, for want of an account).
  void TearDown() override {
    const QStringList movies = QDir(media.path()).entryList({"*.mp4", "*.MOV"}, QDir::Files);
    for (const QString& name : movies) {
      try {
        AgentTestSupport::await(Transcription::transcript(QUrl::fromLocalFile(file(name))));
      } catch (...) {
      }
    }
  }
  QString file(const QString& name) const { return QDir(media.path()).filePath(name); }
};

TEST_F(BackgroundServices, AnImportedLogClipIsGradedFromTheCameraCurve) {
  // A Panasonic card name and a flat, colourless picture: V-Log.
  ASSERT_TRUE(movie(file("P1000001.MOV"), "color=c=gray:s=160x90:r=10", "sine=frequency=220", 2));
  QorVideoApp app(*qApp);
  app.open(QStringList{QStringLiteral("P1000001.MOV")}, media.path());
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        const ProjectState& s = app.store().state();
        return !s.clips.isEmpty() && s.clips.first().primaryGrade().input.has_value();
      },
      kLong));
  EXPECT_EQ(app.store().state().clips.first().primaryGrade().input, CameraLog::vlog);
}

TEST_F(BackgroundServices, OpeningAProjectWarmsTheTranscriptOfItsClips) {
  AgentTestSupport::TestAccount account{AgentTestSupport::session()};
  const QString talk = file("talk.mp4");
  ASSERT_TRUE(movie(talk, "testsrc2=size=160x90:rate=10", "sine=frequency=330", 2));
  backend.setHandler(kScribe, [](const StandInBackend::Request&) {
    const QJsonArray words{word("Hello", 0.2, 0.6), word("there.", 0.7, 1.1)};
    return Reply::json(200, QJsonObject{{"text", "Hello there."}, {"words", words}});
  });
  ProjectState doc;
  doc.name = QStringLiteral("Talk");
  VideoClip clip;
  clip.name = QStringLiteral("talk");
  clip.sourceURL = QUrl::fromLocalFile(talk);
  clip.sourceDuration = 2;
  doc.clips = {clip};
  const QString project = file("Talk.qor");
  ProjectFile::save(doc, project);

  QorVideoApp app(*qApp);
  ASSERT_FALSE(Transcription::cached(clip.sourceURL));
  app.persistence().open(project);
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return Transcription::cached(clip.sourceURL).has_value(); }, kLong));
  EXPECT_EQ(backend.requests(kScribe).size(), 1);
  EXPECT_EQ(Transcription::cached(clip.sourceURL)->text, QStringLiteral("Hello there."));
}

TEST_F(BackgroundServices, FilesOfOneLaunchLandInTheOrderTheyWereNamed) {
  // Longest first, so the quickest probe would land first if order were lost.
  const QStringList names{"clipA.mp4", "clipB.mp4", "clipC.mp4", "clipD.mp4"};
  for (int i = 0; i < names.size(); ++i)
    ASSERT_TRUE(
        movie(file(names[i]), "testsrc2=size=320x180:rate=30", "sine=frequency=440", 4 - i));
  QorVideoApp app(*qApp);
  app.open(names, media.path());
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] { return app.store().state().clips.size() == names.size(); }, kLong));
  QList<VideoClip> clips(app.store().state().clips.begin(), app.store().state().clips.end());
  std::sort(clips.begin(), clips.end(), [](const VideoClip& a, const VideoClip& b) {
    return a.timelineStart < b.timelineStart;
  });
  QStringList landed;
  for (const VideoClip& c : clips) landed << c.name + ".mp4";
  EXPECT_EQ(landed, names);
}

TEST_F(BackgroundServices, PillsOfferTheBestTakeAndACleanUpOfNoisySound) {
  // Steady noise: its loud and quiet peaks lie close, far below 15 dB apart.
  const QString noisy = file("noisy.mp4");
  ASSERT_TRUE(
      movie(noisy, "testsrc2=size=160x90:rate=10", "anoisesrc=amplitude=0.5:color=white", 12));
  const QUrl url = QUrl::fromLocalFile(noisy);
  // One sentence said twice, then two more words.
  QList<std::pair<QString, double>> words;
  double t = 0.5;
  for (int take = 0; take < 2; ++take) {
    for (const char* w : {"We", "shipped", "the", "new", "editor", "today."}) {
      words.append({QString::fromLatin1(w), t});
      t += 0.4;
    }
    t += 0.3;  // no pause: only the repeat and the noise make pills
  }
  words.append({QStringLiteral("Thanks"), t});
  words.append({QStringLiteral("everyone."), t + 0.4});
  cacheTranscript(url, words);

  QorVideoApp app(*qApp);
  MainWindow& window = app.mainWindow();
  auto* engine = window.findChild<SuggestionEngine*>();
  ASSERT_NE(engine, nullptr);
  ProjectState doc;
  VideoClip picture;
  picture.name = QStringLiteral("noisy");
  picture.sourceURL = url;
  picture.sourceDuration = 12;
  picture.isMuted = true;
  AudioClip sound;
  sound.name = QStringLiteral("noisy");
  sound.sourceURL = url;
  sound.sourceDuration = 12;
  sound.linkID = picture.linkID = QUuid::createUuid();
  doc.clips = {picture};
  doc.audio = {sound};
  app.store().load(doc);

  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        const QStringList ids = pillIds(*engine);
        return ids.contains("takes") && ids.contains("enhance:" + uuidText(sound.id));
      },
      kLong))
      << pillIds(*engine).join(", ").toStdString();
  const QList<AgentSuggestion> pills = engine->suggestions();
  for (const AgentSuggestion& s : pills) {
    if (s.id == "takes") EXPECT_EQ(s.label, QStringLiteral("Keep the best take"));
    if (s.id.startsWith("enhance:")) {
      EXPECT_EQ(s.label, QStringLiteral("Clean up the sound"));
      ASSERT_TRUE(s.action);
      s.action();  // the enhancement store answers; the pill is used up
      EXPECT_FALSE(pillIds(*engine).contains(s.id));
    }
  }
}

}  // namespace
