// A generated 60 s reference measured end to end: eight shots joined by
// cuts, a dissolve and a fade, a title and a burned-in caption system drawn
// in DejaVu Sans, a 120 BPM click bed, spoken words, and its transcript
// from the loopback stand-in of the transcription service. The record it
// gives is checked against how the file was made and read back from JSON.

#include "Engine/MeasureRecords/RecordJson.h"
#include "Engine/Speech/SpeechFixtures.h"
#include "Engine/Speech/Transcription.h"
#include "Engine/StyleReference/ReferenceAnalysis.h"
#include "Platform/Json.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QProcess>

namespace {

using StyleReference::Measurements;
namespace Cut = StyleReference;

constexpr double kSpeechStart = 20;
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

struct E2eReference {
  QString file;
  double speechSeconds = 0;  // length of the spoken part
  QStringList words;
};

QString drawnText(const QString& text, int size, const QString& y, double from, double to,
                  bool boxed) {
  return QStringLiteral(
             "drawtext=fontfile=%1:text='%2':fontsize=%3:fontcolor=white:x=(w-tw)/2:"
             "y=%4:enable='gte(t,%5)*lt(t,%6)'%7")
      .arg(kDejaVu, text, QString::number(size), y, QString::number(from), QString::number(to),
           boxed ? QStringLiteral(":box=1:boxcolor=black@0.75:boxborderw=8") : QString());
}

const E2eReference& generatedE2eReference() {
  static const E2eReference made = [] {
    E2eReference r;
    const QDir dir(TestSupport::sandboxRoot());
    const QString speech = dir.filePath("e2e-speech.wav");
    const QString said =
        "Every picture tells a story. We walked along the water at first light. The boats came "
        "home slowly, one by one.";
    r.words = said.split(u' ');
    QProcess espeak;
    espeak.start("espeak-ng", {"-v", "en", "-s", "150", "-w", speech, said});
    if (!espeak.waitForFinished(120000) || espeak.exitCode() != 0) return r;
    const auto info = MediaProbe::probe(speech);
    if (!info.ok()) return r;
    r.speechSeconds = info.value().duration;

    const QString file = dir.filePath("e2e-reference.mp4");
    // Still pictures, so that only the joins and the lettering change; the
    // lettering comes and goes with its shot.
    const QStringList sources{"color=c=0x2a4d69", "color=c=0x5a6e3a", "smptebars",
                              "rgbtestsrc",       "color=c=0x6b2d5c", "color=c=0x7a3b1d",
                              "color=c=0x1c1c28", "smptehdbars"};
    QStringList args;
    for (int i = 0; i < sources.size(); ++i) {
      const double length = i == 3 ? 8.5 : 7.5;  // the dissolve takes a second of shot 3
      QString src = sources[i];
      src += src.contains('=') ? ":" : "=";
      args << "-f"
           << "lavfi"
           << "-i" << src + QStringLiteral("s=640x360:r=24:d=%1").arg(length);
    }
    args << "-f"
         << "lavfi"
         << "-i"
         << "aevalsrc='0.5*sin(2*PI*1500*t)*exp(-120*mod(t,0.5))':s=48000:d=60";
    args << "-i" << speech;
    const QString graph =
        "[0][1][2]concat=n=3,settb=1/24,setpts=N/24/TB[a];[3]settb=1/24,setpts=N/24/TB[d];"
        "[a][d]xfade=transition=fade:duration=1:offset=21.5[b];"
        "[5]fade=t=out:st=5.5:d=1[f5];[6]fade=t=in:st=0:d=1[f6];"
        "[b][4][f5][f6][7]concat=n=5,settb=1/24,setpts=N/24/TB," +
        drawnText("OPEN STUDIO", 64, "h*0.2", 0, 7.5, false) + "," +
        drawnText("Morning light over the harbour", 24, "h-56", 7.5, 15, true) + "," +
        drawnText("Evening crowds by the river", 24, "h-56", 30, 37.5, true) +
        ",format=yuv420p[v];"
        "[9]adelay=" +
        QString::number(int(kSpeechStart * 1000)) +
        ":all=1[s];[8][s]amix=inputs=2:duration=first:normalize=0[au]";
    args << "-filter_complex" << graph << "-map"
         << "[v]"
         << "-map"
         << "[au]"
         << "-c:v"
         << "libx264"
         << "-preset"
         << "veryfast"
         << "-g"
         << "50"
         << "-c:a"
         << "aac"
         << "-t"
         << "60" << file;
    if (TestSupport::runFfmpeg(args)) r.file = file;
    return r;
  }();
  return made;
}

// The scribe reply of the spoken words, spread over the speech.
QJsonObject transcriptReply(const E2eReference& r) {
  QList<SpeechFixtures::Said> words;
  const double step = r.speechSeconds / r.words.size();
  for (int i = 0; i < r.words.size(); ++i) {
    const double start = kSpeechStart + i * step;
    words.append({r.words[i], start, start + 0.85 * step, "speaker_0"});
  }
  return SpeechFixtures::scribeReply(words);
}

struct EndToEndOutcome {
  std::optional<Measurements> record;
  QString error;
  bool done = false;
};

QCoro::Task<> measureReference(QString file, EndToEndOutcome* out) {
  StyleReference::AnalysisServices services;
  services.ranker = StyleReference::FontRanker{};
  services.beatsFolder = TestSupport::sandboxRoot() + "/e2e-beats";
  QDir().mkpath(services.beatsFolder);
  const StyleReference::Transcriber transcribe =
      [](QUrl media) -> QCoro::Task<std::optional<Transcript>> {
    try {
      co_return co_await Transcription::transcript(media);
    } catch (...) {
      co_return std::nullopt;
    }
  };
  try {
    out->record = co_await StyleReference::analyze(file, transcribe, true, services);
  } catch (const StyleReference::ReferenceError& e) {
    out->error = e.message();
  } catch (const std::exception& e) {
    out->error = QString::fromUtf8(e.what());
  }
  out->done = true;
}

}  // namespace

TEST(ReferenceAnalysisEndToEndTest, AGeneratedReferenceMeasuresAsItWasMade) {
  const E2eReference& r = generatedE2eReference();
  ASSERT_FALSE(r.file.isEmpty()) << "the reference could not be made";
  SpeechFixtures::StandInRoutes routes;
  UserDefaults::standard().remove("qor.transcriber");
  routes.backend.setHandler(SpeechFixtures::kScribePath, [&](const StandInBackend::Request&) {
    return StandInBackend::Reply::json(200, transcriptReply(r));
  });

  EndToEndOutcome out;
  QCoro::Task<> running = measureReference(r.file, &out);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return out.done; }, 600000));
  ASSERT_TRUE(out.record.has_value()) << out.error.toStdString();
  const Measurements& m = *out.record;

  std::string shotsText;
  for (const auto& s : m.shots)
    shotsText += std::to_string(s.startSeconds) + " " +
                 StyleReference::rawValue(s.transition).toStdString() + "\n";
  SCOPED_TRACE(shotsText);
  for (const auto& sys : m.typography.systems.value_or(QList<StyleReference::TextSystem>{}))
    shotsText += QJsonDocument(sys.toJson()).toJson(QJsonDocument::Compact).toStdString() + "\n";
  SCOPED_TRACE(shotsText);

  EXPECT_NEAR(m.durationSeconds, 60, 0.1);
  // The joins as made: each hard cut found once, on its frame; the
  // dissolve (21.5–22.5 s) and the fade through black (out 43–44 s, black
  // to 45 s, in to a dark shot 45–46 s) found within their spans as a dissolve and
  // a fade; no shot starting anywhere else.
  const QList<double> cuts{7.5, 15, 30, 37.5, 52.5};
  const auto within = [](double t, double from, double to) { return t >= from && t <= to; };
  for (const double cut : cuts) {
    const auto at = std::count_if(m.shots.begin(), m.shots.end(), [&](const auto& s) {
      return std::abs(s.startSeconds - cut) < 0.5 / 24 && s.transition == Cut::Transition::cut &&
             s.frameExact == true;
    });
    EXPECT_EQ(at, 1) << "the cut at " << cut;
  }
  EXPECT_TRUE(std::any_of(m.shots.begin(), m.shots.end(), [&](const auto& s) {
    return within(s.startSeconds, 21, 23) && s.transition == Cut::Transition::dissolve;
  }));
  EXPECT_TRUE(std::any_of(m.shots.begin(), m.shots.end(), [&](const auto& s) {
    return within(s.startSeconds, 42.5, 46.5) && s.transition == Cut::Transition::fade;
  }));
  for (qsizetype i = 1; i < m.shots.size(); ++i) {
    const double t = m.shots[i].startSeconds;
    const bool atJoin =
        within(t, 21, 23) || within(t, 42.5, 46.5) ||
        std::any_of(cuts.begin(), cuts.end(), [&](double c) { return std::abs(t - c) < 0.5 / 24; });
    EXPECT_TRUE(atJoin) << "a shot starting at " << t;
  }
  EXPECT_GE(m.shots.size(), 8);
  EXPECT_LE(m.shots.size(), 11);
  ASSERT_TRUE(m.pacing.has_value());

  // The click bed's tempo.
  EXPECT_TRUE(m.music.hasAudio);
  ASSERT_TRUE(m.music.bpm.has_value());
  EXPECT_NEAR(*m.music.bpm, 120, 1);

  // The caption system: twice, five seconds each.
  ASSERT_TRUE(m.typography.systems.has_value());
  const QList<StyleReference::TextSystem>& systems = *m.typography.systems;
  const auto caption = std::find_if(systems.begin(), systems.end(),
                                    [](const auto& s) { return s.role == "caption"; });
  ASSERT_NE(caption, systems.end());
  EXPECT_EQ(caption->appearances, 2);
  // Shown 7.5–15 s and 30–37.5 s, read every second at 0.5, 1.5, …: eight
  // readings the first time (7.5 s is its first frame) and seven the
  // second, so holds of 8 and 7 s.
  EXPECT_NEAR(caption->meanHoldSeconds, 7.5, 0.01);
  EXPECT_NEAR(caption->coverage, 0.25, 0.001);
  EXPECT_GT(caption->y, 0.8);
  EXPECT_TRUE(caption->specimenPath.has_value());
  const auto title =
      std::find_if(systems.begin(), systems.end(), [](const auto& s) { return s.role == "title"; });
  ASSERT_NE(title, systems.end());
  EXPECT_TRUE(title->samples.contains("OPEN STUDIO"));
  EXPECT_TRUE(title->uppercase);

  // The speech and its share of the runtime.
  ASSERT_TRUE(m.speech.has_value());
  EXPECT_EQ(m.speech->wordCount, r.words.size());
  EXPECT_NEAR(m.speech->speechCoverage, r.speechSeconds / 60, 0.03);
  EXPECT_EQ(m.speech->hookText, "Every picture tells a story.");
  ASSERT_TRUE(m.sound.has_value());

  // Colour, framing and format are measured too.
  EXPECT_TRUE(m.framing.has_value());
  EXPECT_TRUE(m.format.has_value());
  EXPECT_TRUE(m.motion.has_value());

  // The record reads back equal from its JSON.
  const std::optional<QByteArray> text = StyleReference::writeJson(m);
  ASSERT_TRUE(text.has_value());
  const QJsonObject object = QJsonDocument::fromJson(*text).object();
  EXPECT_EQ(Measurements::fromJson(JsonReader(object)), m);
}
