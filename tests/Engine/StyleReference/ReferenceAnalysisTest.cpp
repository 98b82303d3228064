// The analysis pipeline: stills and unreadable files, the coarse cap and
// its note, the progress lines in their order, the speech word floor, the
// typography with its systems folded in.

#include "Engine/StyleReference/ReferenceAnalysis.h"

#include "Platform/Log.h"
#include "Platform/NotificationHub.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>

#include <exception>

namespace {

using StyleReference::Measurements;

struct Analysed {
  std::optional<Measurements> record;
  std::optional<QString> error;  // ReferenceError's message
  bool done = false;
};

QCoro::Task<> runAnalysis(QString path, StyleReference::Transcriber transcribe, Analysed* out) {
  StyleReference::AnalysisServices services;
  services.ranker = StyleReference::FontRanker{};  // no catalogue downloads
  services.beatsFolder = TestSupport::sandboxRoot() + "/analysis-beats";
  QDir().mkpath(services.beatsFolder);
  try {
    out->record = co_await StyleReference::analyze(path, std::move(transcribe), true, services);
  } catch (const StyleReference::ReferenceError& e) {
    out->error = e.message();
  } catch (...) {
    out->error = QStringLiteral("another error");
  }
  out->done = true;
}

// Analyses `path`, noting the progress posted and the log lines written.
struct AnalysisRun {
  Analysed result;
  QStringList progress;
  QStringList log;
};

AnalysisRun analysed(const QString& path, StyleReference::Transcriber transcribe = {}) {
  AnalysisRun run;
  QMutex logMutex;
  Log::setSink([&](const QString& line) {
    QMutexLocker lock(&logMutex);
    run.log.append(line);
  });
  const ObserverToken token = NotificationHub::shared().addObserver(
      StyleReference::kAgentProgress,
      [&](const QVariant& v) { run.progress.append(v.toString()); });
  QCoro::Task<> task = runAnalysis(path, std::move(transcribe), &run.result);
  TestSupport::waitUntil([&] { return run.result.done; }, 600000);
  QCoreApplication::processEvents();  // progress posted from the worker
  NotificationHub::shared().removeObserver(token);
  Log::setSink(nullptr);
  return run;
}

StyleReference::Transcriber saying(int words) {
  return [words](QUrl) -> QCoro::Task<std::optional<Transcript>> {
    Transcript t;
    for (int i = 0; i < words; ++i) {
      TranscriptWord w;
      w.text = i + 1 == words ? "end." : "word";
      w.start = 0.5 + i * 0.4;
      w.end = w.start + 0.3;
      t.words.append(w);
    }
    co_return t;
  };
}

// Three shots of lavfi patterns over `seconds`, 320 × 180, with a tone.
QString threeShots() {
  static const QString file = [] {
    const QString f = TestSupport::sandboxRoot() + "/analysis-three-shots.mp4";
    const bool made = TestSupport::runFfmpeg({"-f",
                                              "lavfi",
                                              "-i",
                                              "testsrc2=s=320x180:r=25:d=2",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "smptebars=s=320x180:r=25:d=2",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "rgbtestsrc=s=320x180:r=25:d=2",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "sine=f=440:d=6:r=16000",
                                              "-filter_complex",
                                              "[0][1][2]concat=n=3,format=yuv420p[v]",
                                              "-map",
                                              "[v]",
                                              "-map",
                                              "3",
                                              "-c:v",
                                              "libx264",
                                              "-preset",
                                              "ultrafast",
                                              "-c:a",
                                              "aac",
                                              "-shortest",
                                              f});
    return made ? f : QString();
  }();
  return file;
}

}  // namespace

TEST(ReferenceAnalysisTest, CoarseCountTheCapAndItsNote) {
  EXPECT_EQ(StyleReference::coarseFrameCount(1), 4);
  EXPECT_EQ(StyleReference::coarseFrameCount(60), 120);
  EXPECT_EQ(StyleReference::coarseFrameCount(450), 900);
  EXPECT_EQ(StyleReference::coarseFrameCount(451), 900);
  EXPECT_FALSE(StyleReference::samplingNote(450).has_value());
  EXPECT_FALSE(StyleReference::samplingNote(450.4).has_value());
  EXPECT_TRUE(StyleReference::samplingNote(450.5).has_value());
  EXPECT_EQ(StyleReference::samplingNote(600).value_or(""),
            "Sampled 900 frames over 600s (1.5/s instead of 2/s): shots shorter than ~1.33s can "
            "be missed, so the cut rate is a floor. Say so if pacing matters.");
  const QList<double> times = StyleReference::sampleTimes(10, 4);
  EXPECT_EQ(times, (QList<double>{1.25, 3.75, 6.25, 8.75}));
}

TEST(ReferenceAnalysisTest, SystemsReplaceTheCoverageCappedAtOne) {
  StyleReference::Typography t;
  t.coverage = 0.2;
  StyleReference::TextSystem a, b;
  a.coverage = 0.6;
  b.coverage = 0.5;
  const auto capped = StyleReference::withSystems(t, {a, b});
  EXPECT_DOUBLE_EQ(capped.coverage, 1);
  EXPECT_EQ(capped.systems->size(), 2);
  b.coverage = 0.1234;
  EXPECT_DOUBLE_EQ(StyleReference::withSystems(t, {a, b}).coverage, 0.723);
  const auto none = StyleReference::withSystems(t, {});
  EXPECT_DOUBLE_EQ(none.coverage, 0.2);
  EXPECT_FALSE(none.systems.has_value());
}

TEST(ReferenceAnalysisTest, StageLinesCarryTheSecondsSinceTheLastOne) {
  QStringList lines;
  Log::setSink([&](const QString& l) { lines.append(l); });
  StyleReference::stage("first step");
  StyleReference::stage("second step");
  Log::setSink(nullptr);
  ASSERT_EQ(lines.size(), 2);
  const QRegularExpression form("^qor StyleReference: \\[\\+\\d+\\.\\ds\\] second step$");
  EXPECT_TRUE(form.match(lines[1]).hasMatch()) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].startsWith("qor StyleReference: [+0.0s]"));
}

TEST(ReferenceAnalysisTest, AStillIsMeasuredWithoutProgressLines) {
  const int id =
      QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  QImage image(1280, 720, QImage::Format_RGB32);
  image.fill(QColor(250, 248, 240));
  {
    QPainter p(&image);
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(90);
    p.setFont(font);
    p.setPen(QColor(20, 20, 30));
    p.drawText(QPoint(120, 400), "SUMMER SALE");
  }
  const QString path = TestSupport::sandboxRoot() + "/STILL.PNG";
  ASSERT_TRUE(image.save(path, "PNG"));
  const AnalysisRun run = analysed(path, saying(10));
  ASSERT_TRUE(run.result.record) << run.result.error.value_or("").toStdString();
  const Measurements& m = *run.result.record;
  EXPECT_TRUE(m.isStill);
  EXPECT_EQ(m.sourceName, "STILL.PNG");
  EXPECT_EQ(m.durationSeconds, 0);
  EXPECT_TRUE(m.shots.isEmpty());
  EXPECT_FALSE(m.music.hasAudio);
  EXPECT_FALSE(m.pacing || m.motion || m.sound || m.speech || m.samplingNote);
  EXPECT_DOUBLE_EQ(m.typography.coverage, 1);
  EXPECT_EQ(m.typography.sampleStrings, QStringList{"SUMMER SALE"});
  EXPECT_TRUE(run.progress.isEmpty()) << run.progress.join(" | ").toStdString();
}

TEST(ReferenceAnalysisTest, AFileThatIsNeitherVideoNorImageIsUnreadable) {
  const QString notes = TestSupport::sandboxRoot() + "/notes.txt";
  ASSERT_TRUE(MediaFiles::writeAll(notes, "shopping list"));
  // Named like a still but not one.
  const QString fake = TestSupport::sandboxRoot() + "/photo.jpg";
  ASSERT_TRUE(MediaFiles::writeAll(fake, "not a picture"));
  for (const QString& path : {notes, fake}) {
    const AnalysisRun run = analysed(path);
    EXPECT_FALSE(run.result.record.has_value());
    EXPECT_EQ(run.result.error.value_or(""),
              "Couldn't read " + QFileInfo(path).fileName() + " as video or an image.");
  }
}

TEST(ReferenceAnalysisTest, AVideoAnnouncesItsStagesInOrderAndNeedsFiveWordsForSpeech) {
  const QString file = threeShots();
  ASSERT_FALSE(file.isEmpty());
  const AnalysisRun four = analysed(file, saying(4));
  ASSERT_TRUE(four.result.record) << four.result.error.value_or("").toStdString();
  const Measurements& m = *four.result.record;
  EXPECT_FALSE(m.isStill);
  EXPECT_NEAR(m.durationSeconds, 6, 0.1);
  ASSERT_EQ(m.shots.size(), 3);
  EXPECT_NEAR(m.shots[1].startSeconds, 2, 0.05);
  EXPECT_EQ(m.shots[1].frameExact, true);
  EXPECT_TRUE(m.pacing.has_value());
  EXPECT_TRUE(m.music.hasAudio);
  EXPECT_TRUE(m.sound.has_value());
  EXPECT_FALSE(m.samplingNote.has_value());
  EXPECT_FALSE(m.speech.has_value()) << "four words are no speech";
  const QString name = QFileInfo(file).fileName();
  EXPECT_EQ(four.progress,
            (QStringList{"Watching " + name + " — 6s, frame by frame",
                         "Found 3 shots — placing each cut to the frame",
                         "Found 3 shots — looking closer at colour and type",
                         "Reading faces and framing", "Reading every line of text",
                         "Listening to the soundtrack", "Listening to what's said"}));

  const AnalysisRun five = analysed(file, saying(5));
  ASSERT_TRUE(five.result.record);
  ASSERT_TRUE(five.result.record->speech.has_value());
  EXPECT_EQ(five.result.record->speech->wordCount, 5);
  // No transcriber: no speech stage.
  const AnalysisRun silent = analysed(file);
  ASSERT_TRUE(silent.result.record);
  EXPECT_FALSE(silent.progress.contains("Listening to what's said"));
  EXPECT_FALSE(silent.result.record->speech.has_value());
}

TEST(ReferenceAnalysisTest, AReferenceOverFourFiftySecondsIsSampledAtTheCap) {
  const QString file = TestSupport::sandboxRoot() + "/analysis-long.mp4";
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=2:d=451", "-c:v",
                                      "libx264", "-preset", "ultrafast", "-g", "2000", file}));
  const AnalysisRun run = analysed(file);
  ASSERT_TRUE(run.result.record) << run.result.error.value_or("").toStdString();
  EXPECT_EQ(run.result.record->samplingNote.value_or(""),
            "Sampled 900 frames over 451s (2.0/s instead of 2/s): shots shorter than ~1.00s can "
            "be missed, so the cut rate is a floor. Say so if pacing matters.");
  EXPECT_TRUE(run.log.contains(
      "qor StyleReference: sample cap hit for analysis-long.mp4 (902 wanted, 900 taken)"))
      << run.log.join("\n").toStdString();
  EXPECT_FALSE(run.result.record->music.hasAudio);
}

// The faces are searched while the frames are read: a reference showing the
// astronaut portrait for its first half and a grey card for its second
// frames her in half of its detail frames, one face each, her head as tall
// as in the still (crown to chin 162 of its 512 pixels).
TEST(ReferenceAnalysisTest, TheFacesOfTheFramesReadAreInTheRecord) {
  const QString file = TestSupport::sandboxRoot() + "/analysis-portrait.mp4";
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-loop",
       "1",
       "-t",
       "3",
       "-i",
       QT_TESTCASE_SOURCEDIR "/fixtures/faces/astronaut.jpg",
       "-f",
       "lavfi",
       "-i",
       "color=c=gray:s=512x512:r=25:d=3",
       "-filter_complex",
       "[0]scale=512:512,fps=25,setsar=1,format=yuv420p[a];[1]setsar=1,format=yuv420p[b];"
       "[a][b]concat=n=2[v]",
       "-map",
       "[v]",
       "-c:v",
       "libx264",
       "-preset",
       "ultrafast",
       "-crf",
       "18",
       file}));
  const AnalysisRun run = analysed(file);
  ASSERT_TRUE(run.result.record) << run.result.error.value_or("").toStdString();
  ASSERT_TRUE(run.result.record->framing.has_value());
  const StyleReference::Framing& framing = *run.result.record->framing;
  EXPECT_EQ(framing.faceFrameRatio, 0.5);
  EXPECT_EQ(framing.soloRatio, 1);
  EXPECT_EQ(framing.closeUpRatio, 0);
  EXPECT_NEAR(framing.meanFaceHeight, 162.0 / 512, 0.03);
}
