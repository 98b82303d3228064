// Gathering the indexing evidence of a file as long as users' footage:
// five minutes of 1080p at 30 fps with speech (espeak-ng, repeated), beside
// the ffmpeg command decoding the same file once, picture and sound, in the
// same run on the same cores.
//
//   Evidence/ours   FootageIndexer::gather: the 24-tile contact sheet, the
//                   transcript (its audio pulled out and sent to a loopback
//                   stand-in of the speech route), audio levels, sound
//                   classes and the picture reading, started together.
//                   Before its time counts the result must hold a 24-tile
//                   sheet (1400 × 870), a transcript with words and levels.
//   Decode/ffmpeg   `ffmpeg -benchmark -i file -f null -`, its own real
//                   time ("rtime").
// Goal: ours ≤ 2 × ffmpeg's time. The model request is not timed (it is
// the hosted service's time); nothing here reaches the network.
//
// Each runs one iteration: the caches start empty (the data folder is a
// fresh temporary folder), and a second pass would find every result
// cached. The file is made on the first run and kept in the benchmarks'
// media folder. Pin the run to two cores (taskset -c A,B; ffmpeg inherits
// them); the label notes the load average.

#include "Engine/FootageIndex/FootageIndexer.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Speech/SpeechRequests.h"
#include "support/BenchMedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr double kSeconds = 300;

// The file: a moving test picture over espeak-ng's reading, repeated.
QString talkingFile() {
  const QString name = QStringLiteral("talk-5min-1080p.mp4");
  const QString made = BenchMedia::folder() + u'/' + name;
  if (QFileInfo(made).size() > 0) return made;
  const QString voice = BenchMedia::folder() + QStringLiteral("/talk-voice.wav");
  if (QFileInfo(voice).size() == 0) {
    QDir().mkpath(BenchMedia::folder());
    QProcess speak;
    speak.start(QStringLiteral("espeak-ng"),
                {"-w", voice,
                 "We shipped the new editor today. The timeline is faster, the colour tools are "
                 "new, and the library finds every take. Thanks everyone for the feedback."});
    if (!speak.waitForFinished(60000) || speak.exitCode() != 0) return {};
  }
  return BenchMedia::madeOnce(
      name,
      {"-f",           "lavfi",
       "-i",           QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kSeconds),
       "-stream_loop", "-1",
       "-i",           voice,
       "-t",           QString::number(kSeconds),
       "-map",         "0:v",
       "-map",         "1:a",
       "-c:v",         "libx264",
       "-preset",      "veryfast",
       "-g",           "60",
       "-pix_fmt",     "yuv420p",
       "-c:a",         "aac",
       "-b:a",         "96k"});
}

// A loopback stand-in of the speech route: answers every request, once its
// body is in, with a word every half second for the whole file.
class SpeechStandIn : public QObject {
 public:
  SpeechStandIn() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    QJsonArray words;
    for (int i = 0; i < int(kSeconds * 2); ++i)
      words.append(
          QJsonObject{{"text", i % 12 == 11 ? QStringLiteral("today.") : QStringLiteral("word")},
                      {"start", i * 0.5},
                      {"end", i * 0.5 + 0.4},
                      {"type", "word"},
                      {"speaker_id", "A"}});
    reply_ = QJsonDocument(QJsonObject{{"text", "word"}, {"words", words}})
                 .toJson(QJsonDocument::Compact);
  }
  QUrl url() const {
    return QUrl(
        QStringLiteral("http://127.0.0.1:%1/functions/v1/qor-scribe").arg(server_.serverPort()));
  }

 private:
  void onData(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    static const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
    const auto m = length.match(QString::fromLatin1(buffer.left(end)));
    const qsizetype body = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    if (buffer.size() < end + 4 + body) return;
    buffers_.remove(socket);
    socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
        "Content-Length: " +
        QByteArray::number(reply_.size()) + "\r\n\r\n" + reply_);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QByteArray reply_;
};

void evidenceOurs(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = talkingFile();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg or espeak-ng could not make the file");
  SpeechStandIn speech;
  HostedRoutes::install({[&](HostedRoutes::Service) -> QCoro::Task<HostedRoutes::Route> {
                           co_return HostedRoutes::Route{speech.url(), {}};
                         },
                         {}});
  MediaAsset asset;
  asset.name = QStringLiteral("talk");
  asset.url = QUrl::fromLocalFile(file);
  asset.duration = kSeconds;
  asset.width = 1920;
  asset.height = 1080;
  ProjectState project;
  project.library.append(asset);
  for (auto _ : bench) {
    QElapsedTimer clock;
    clock.start();
    std::optional<FootageIndexer::Evidence> evidence;
    auto run = [&]() -> QCoro::Task<void> {
      evidence = co_await FootageIndexer::gather(project, asset);
    };
    auto running = run();
    // Blocks until an event comes: a timed wait would return at once and spin
    // the main thread on one of the cores the work is timed on.
    while (!evidence) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const QImage sheet =
        evidence->sheetJpegBase64
            ? QImage::fromData(QByteArray::fromBase64(evidence->sheetJpegBase64->toLatin1()), "JPG")
            : QImage();
    if (evidence->sheetTimes.size() != 24 || sheet.size() != QSize(1400, 5 * (158 + 16)))
      return bench.SkipWithError("the evidence holds no 24-tile sheet");
    if (!evidence->transcript || evidence->transcript->words.size() != int(kSeconds * 2))
      return bench.SkipWithError("the evidence holds no transcript");
    if (!evidence->levels || !evidence->picture || evidence->soundEvents.isEmpty())
      return bench.SkipWithError("the evidence lacks levels, the picture reading or sound classes");
    bench.SetIterationTime(seconds);
  }
  HostedRoutes::install({});
}

void decodeFfmpeg(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = talkingFile();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg or espeak-ng could not make the file");
  for (auto _ : bench) {
    const std::optional<BenchMedia::NullDecode> run = BenchMedia::ffmpegDecode(file);
    if (!run || run->frames < qint64(kSeconds * 30) - 2)
      return bench.SkipWithError("ffmpeg did not decode every frame");
    bench.SetIterationTime(run->seconds);
  }
}

}  // namespace

BENCHMARK(evidenceOurs)
    ->Name("Evidence/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(decodeFfmpeg)
    ->Name("Decode/ffmpeg")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Empty caches: transcripts, sound classes and waveform peaks are made
  // fresh, as for a file never indexed.
  QTemporaryDir data(QDir::tempPath() + QStringLiteral("/qor-bench-data-XXXXXX"));
  setenv("XDG_DATA_HOME", data.path().toUtf8().constData(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qor-video"));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
