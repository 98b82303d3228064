// Two halves of the recreation loop: the knock-out of a lifted picture and
// the comparison of a motion clip with its reference shot.
//
//   KnockOut/versusFloodFill_1080p  Lift::knockOut of a generated 1920 × 1080
//                          crop (noisy paper, a dark disc with a paper-coloured
//                          island inside, a red bar, type-like rows) and,
//                          alternately in each iteration on the same crop,
//                          OpenCV's cv::floodFill (4-connected, fixed range
//                          of 80 on each channel, mask only) seeded from
//                          every border pixel not yet reached: the peer.
//                          Both on one core (the first of the allowed ones),
//                          timed alike; ours includes drawing the crop into
//                          premultiplied RGBA and writing the alpha ramp, the
//                          peer only fills its mask. Counter "speedVsOpenCV"
//                          is the peer's time over ours (goal ≥ 0.5).
//   Compare/8pairs_1080p   ReferenceShotStudy::compareWith wired as
//                          compareNow wires it (one FrameGrabber over the
//                          reference, FrameCapture::renderedFrameNow at
//                          1280) over an 8 s 1080p H.264 reference (a black
//                          box sliding over white) and a project of an 8 s
//                          1080p video clip under a motion clip that slides
//                          the same box, 8 pairs, on a worker thread.
//                          Counters: the 8 renders ("rendersMs"), the
//                          reference decodes with the file's opening
//                          ("decodesMs") and the rest (tiles, notes, sheet).
//
// Every result is checked before its time counts: the knock-out's alpha
// (paper gone, ink and the enclosed island kept, the same pixels reached as
// the peer's mask within 1 %), the comparison's 8 pairs reading the same
// framing and its 960-px sheet. Labels carry the load average at the start.
// Media are made with the ffmpeg command on the first run and kept in the
// benchmarks' media folder.
//
//   taskset -c 5,11 build/release/bench/RecreationCompareBench

#include "BenchCores.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Recreation/Lift.h"
#include "Engine/Recreation/PixelStudy.h"
#include "Engine/Recreation/StudyComparison.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/QorError.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <QThreadPool>

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ---- knock-out --------------------------------------------------------------

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const QColor kPaper(0xF4, 0xF1, 0xEA);
constexpr int kTolerance = 80;  // the knock-out's reach from the background

// Paper under ±6 of noise per channel; a dark disc holding a paper island;
// a red bar; rows of type-like bars. Anti-aliased edges.
QImage crop() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> grain(-6, 6);
  for (int y = 0; y < kHeight; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x)
      row[x] = qRgb(kPaper.red() + grain(random), kPaper.green() + grain(random),
                    kPaper.blue() + grain(random));
  }
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1A, 0x1A, 0x1A));
  p.drawEllipse(QPointF(560, 500), 330, 330);
  p.setBrush(kPaper);
  p.drawEllipse(QPointF(560, 500), 140, 140);  // enclosed: must stay
  p.setBrush(QColor(0xD0, 0x30, 0x30));
  p.drawRoundedRect(QRectF(1000, 200, 760, 120), 30, 30);
  p.setBrush(QColor(0x22, 0x22, 0x44));
  for (int line = 0; line < 12; ++line)
    p.drawRect(QRectF(1000, 400 + line * 46, 300 + (line * 97) % 450, 24));
  return image;
}

struct Crop {
  QImage image = crop();
  cv::Mat bgr;  // the same pixels for the peer
  Crop() {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    bgr = cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                  size_t(rgb.bytesPerLine()))
              .clone();
  }
};

const Crop& theCrop() {
  static const Crop c;
  return c;
}

// OpenCV's fill of the border-connected background, in a mask two pixels
// larger than the picture (its convention); seeds are the border pixels not
// yet reached that lie within the tolerance of the paper on every channel.
cv::Mat floodFilled(const cv::Mat& bgr) {
  cv::Mat mask = cv::Mat::zeros(bgr.rows + 2, bgr.cols + 2, CV_8U);
  const cv::Scalar range(kTolerance, kTolerance, kTolerance);
  const int flags = 4 | cv::FLOODFILL_MASK_ONLY | cv::FLOODFILL_FIXED_RANGE | (1 << 8);
  const auto seed = [&](int x, int y) {
    if (mask.at<uchar>(y + 1, x + 1)) return;
    const cv::Vec3b& v = bgr.at<cv::Vec3b>(y, x);
    if (std::abs(v[0] - kPaper.red()) >= kTolerance ||
        std::abs(v[1] - kPaper.green()) >= kTolerance ||
        std::abs(v[2] - kPaper.blue()) >= kTolerance)
      return;
    cv::Mat image = bgr;  // floodFill takes a non-const image; MASK_ONLY leaves it
    cv::floodFill(image, mask, cv::Point(x, y), cv::Scalar(), nullptr, range, range, flags);
  };
  for (int x = 0; x < bgr.cols; ++x) {
    seed(x, 0);
    seed(x, bgr.rows - 1);
  }
  for (int y = 1; y + 1 < bgr.rows; ++y) {
    seed(0, y);
    seed(bgr.cols - 1, y);
  }
  return mask;
}

QorPixels::RGB paper() { return {kPaper.red(), kPaper.green(), kPaper.blue()}; }

int alphaAt(const QImage& knocked, int x, int y) { return qAlpha(knocked.pixel(x, y)); }

// Why the two results are wrong, or empty when both hold.
std::string knockOutFault(const QImage& knocked, const cv::Mat& mask) {
  if (knocked.isNull() || knocked.size() != QSize(kWidth, kHeight)) return "no picture";
  if (alphaAt(knocked, 3, 3) != 0 || alphaAt(knocked, kWidth - 4, kHeight - 4) != 0)
    return "the paper at the corners stayed";
  if (alphaAt(knocked, 560, 250) != 255) return "the disc's ink faded";
  if (alphaAt(knocked, 560, 500) != 255) return "the enclosed island was knocked out";
  if (alphaAt(knocked, 1380, 260) != 255) return "the red bar faded";
  qint64 ours = 0;
  qint64 theirs = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (alphaAt(knocked, x, y) < 255) ++ours;
      if (mask.at<uchar>(y + 1, x + 1)) ++theirs;
    }
  if (theirs == 0 || std::abs(double(ours - theirs)) / double(theirs) > 0.01)
    return "ours reached " + std::to_string(ours) + " pixels, the peer " + std::to_string(theirs);
  if (mask.at<uchar>(501, 561) || !mask.at<uchar>(4, 4)) return "the peer filled the wrong region";
  return {};
}

void knockOutVersusFloodFill(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const cpu_set_t before = BenchCores::bindCores(1);
  const Crop& c = theCrop();
  const std::string fault = knockOutFault(Lift::knockOut(c.image, paper()), floodFilled(c.bgr));
  if (!fault.empty()) {
    BenchCores::restoreCores(before);
    return state.SkipWithError(fault.c_str());
  }
  double ours = 0;
  double peer = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(Lift::knockOut(c.image, paper()));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(floodFilled(c.bgr));
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  BenchCores::restoreCores(before);
  const double n = double(state.iterations());
  state.counters["oursMs"] = ours / n * 1000;
  state.counters["openCvMs"] = peer / n * 1000;
  state.counters["speedVsOpenCV"] = ours > 0 ? peer / ours : 0;
}

// ---- the comparison -----------------------------------------------------------

constexpr double kShotSeconds = 8;
constexpr int kPairs = 8;

// A black box of 20 % × 20 % sliding its centre from x 0.3 to 0.7 over
// white, 1080p at 30 fps.
QString slidingReference() {
  return BenchMedia::madeOnce(QStringLiteral("compare-slide-8s-1080p.mp4"),
                              {"-f", "lavfi", "-i", "color=c=white:s=1920x1080:r=30:d=8", "-f",
                               "lavfi", "-i", "color=c=black:s=384x216:r=30:d=8", "-filter_complex",
                               "[0:v][1:v]overlay=x='(0.3+0.4*t/8)*1920-192':y=432:eval=frame,"
                               "format=yuv420p",
                               "-c:v", "libx264", "-preset", "veryfast", "-g", "60"});
}

QString whitePaper() {
  return BenchMedia::madeOnce(
      QStringLiteral("compare-white-8s-1080p.mp4"),
      {"-f", "lavfi", "-i", "color=c=white:s=1920x1080:r=30:d=8", "-vf", "format=yuv420p", "-c:v",
       "libx264", "-preset", "veryfast", "-g", "60"});
}

// The white clip on track 0 under a motion clip that slides the same box.
ProjectState slidingProject(const QString& paperFile) {
  ProjectState state;
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(paperFile);
  asset.name = QStringLiteral("paper");
  asset.duration = kShotSeconds;
  state.library.append(asset);
  VideoClip paper;
  paper.name = QStringLiteral("paper");
  paper.sourceURL = asset.url;
  paper.sourceDuration = kShotSeconds;
  state.clips.append(paper);
  const QJsonObject slide{
      {"property", "x"},        {"from", 0.3},       {"to", 0.7}, {"startSec", 0},
      {"endSec", kShotSeconds}, {"easing", "linear"}};
  const QJsonObject spec{{"durationSeconds", kShotSeconds},
                         {"background", "transparent"},
                         {"layers", QJsonArray{QJsonObject{{"kind", "rect"},
                                                           {"x", 0.3},
                                                           {"y", 0.5},
                                                           {"widthRel", 0.2},
                                                           {"heightRel", 0.2},
                                                           {"colorHex", "#000000"},
                                                           {"animations", QJsonArray{slide}}}}}};
  MotionClip clip =
      MotionClip::fromJson(JsonReader(QJsonObject{{"name", "Slide"}, {"spec", spec}}));
  clip.track = 1;
  state.motions.append(clip);
  return state;
}

struct Timed {
  ReferenceShotStudy::Comparison comparison;
  double total = 0;
  double renders = 0;
  double decodes = 0;
  QString failure;
};

// A worker of its own, as the comparison's task has: a job waiting for the
// compositor on Qt's global pool could starve the painting it waits on.
QThreadPool& worker() {
  static QThreadPool pool;
  pool.setMaxThreadCount(1);
  return pool;
}

// One comparison, wired as compareNow wires it, with its renders and
// decodes timed apart; on the worker.
Timed timedComparison(const QString& reference, const ProjectState& project) {
  return QtConcurrent::run(
             &worker(),
             [&] {
               Timed out;
               QList<double> times;
               for (int i = 0; i < kPairs; ++i) times.append((i + 0.5) * kShotSeconds / kPairs);
               const auto t0 = Clock::now();
               try {
                 FrameGrabber::Options options;
                 options.maxSide = ReferenceShotStudy::kMaxFrameSide;
                 MediaResult<FrameGrabber> opened = FrameGrabber::open(reference, options);
                 out.decodes += since(t0);
                 if (!opened) throw QorError::readFailed(opened.error().message);
                 const ReferenceShotStudy::ReferenceReader reader =
                     [&](double at) -> std::variant<ReferenceShotStudy::ReferenceFrame, QString> {
                   const auto d0 = Clock::now();
                   MediaResult<FrameGrabber::Grab> grab = opened->frame(at);
                   out.decodes += since(d0);
                   if (!grab) return grab.error().message;
                   return ReferenceShotStudy::ReferenceFrame{grab->image, grab->seconds};
                 };
                 const ReferenceShotStudy::TimelineRenderer renderer = [&](double at) {
                   const auto r0 = Clock::now();
                   FrameCapture::Rendered r =
                       FrameCapture::renderedFrameNow(project, at, ReferenceShotStudy::kRenderSide);
                   out.renders += since(r0);
                   return r;
                 };
                 out.comparison =
                     ReferenceShotStudy::compareWith(reader, times, renderer, times, {});
               } catch (const QorError& e) {
                 out.failure = e.errorDescription();
               }
               out.total = since(t0);
               return out;
             })
      .result();
}

std::string comparisonFault(const Timed& t) {
  if (!t.failure.isEmpty()) return t.failure.toStdString();
  const ReferenceShotStudy::Comparison& c = t.comparison;
  if (c.pairs.size() != kPairs || !c.leftOut.isEmpty()) return "not every pair was measured";
  for (const ReferenceShotStudy::PairDelta& p : c.pairs)
    if (p.contentIoU < 0.7 || !p.notes.isEmpty())
      return "a pair does not read as the same framing: " +
             p.notes.join(QStringLiteral(" | ")).toStdString() + " (IoU " +
             std::to_string(p.contentIoU) + ")";
  const QImage sheet =
      QImage::fromData(QByteArray::fromBase64(c.sheetJPEGBase64.toLatin1()), "JPEG");
  if (sheet.width() != 960 || sheet.height() != kPairs * (270 + 18)) return "the sheet is wrong";
  return {};
}

void compareEightPairs(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const QString reference = slidingReference();
  const QString paperFile = whitePaper();
  if (reference.isEmpty() || paperFile.isEmpty())
    return state.SkipWithError("ffmpeg could not make the media");
  const ProjectState project = slidingProject(paperFile);
  const std::string fault = comparisonFault(timedComparison(reference, project));
  if (!fault.empty()) return state.SkipWithError(fault.c_str());
  double renders = 0;
  double decodes = 0;
  double total = 0;
  for (auto _ : state) {
    const Timed t = timedComparison(reference, project);
    state.SetIterationTime(t.total);
    total += t.total;
    renders += t.renders;
    decodes += t.decodes;
  }
  const double n = double(state.iterations());
  state.counters["rendersMs"] = renders / n * 1000;
  state.counters["decodesMs"] = decodes / n * 1000;
  state.counters["restMs"] = (total - renders - decodes) / n * 1000;
  state.counters["perPairMs"] = total / n / kPairs * 1000;
}

}  // namespace

BENCHMARK(knockOutVersusFloodFill)
    ->Name("KnockOut/versusFloodFill_1080p")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(compareEightPairs)
    ->Name("Compare/8pairs_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
