#include "Platform/Log.h"
#include "Platform/Vision/OpenCv/VisionCv.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace VisionCv {

namespace {

const QString kComponent = QStringLiteral("SubjectSegmenter");
constexpr const char* kUpperBodyCascade = "haarcascade_upperbody.xml";

// Segmentation works on pictures at most this many pixels high.
constexpr int kWorkHeight = 540;
// The matte's soft edge: a Gaussian of this deviation in pixels.
constexpr double kFeather = 0.8;
// The smallest person looked for, as a share of the picture's height. The
// people detector's window is 128 pixels high with the figure 96 of them,
// so the picture is enlarged until such a figure fills it.
constexpr double kSmallestPerson = 0.12;
constexpr double kFigureInWindow = 96.0;
constexpr double kMostEnlarged = 2.5;
// The people detector's pyramid grows its window by this factor a level: a
// figure's height still lands within 5 % of a level's, while each finer step
// nearly doubled the pixels scanned, most of them in the enlarged levels
// that look for the smallest figures.
constexpr double kPeopleLevelStep = 1.1;
constexpr int kFaceSearchHeight = 270;
// Hits of the people detector below this score are dropped.
constexpr double kPeopleScore = 1.0;
// Boxes of the same person: their intersection is at least this share of
// their union, or the head of a box grown from a face or from head and
// shoulders lies in the top of a figure (this share of its height).
constexpr double kSamePerson = 0.3;
constexpr double kHeadOfFigure = 0.35;
// The margin of picture around a box GrabCut sees, and its rounds and the
// height it cuts that region at (within these scales): in a picture the
// detectors looked at, and in one whose boxes were carried from the
// picture before: half the rounds there, which changes its matte little (a
// smaller cut, 180 high, left a small walker's body partly uncovered).
constexpr double kCutMargin = 0.35;
struct Cut {
  int rounds;
  double height;
};
constexpr Cut kCut{4, 240};
constexpr Cut kCarriedCut{2, 240};
constexpr double kLeastCut = 0.4;
// Runs of pictures: the detectors look again after this many pictures
// with carried boxes; sooner when the picture's thumbnail (this wide)
// differs from the one before by more than this mean grey step (a cut), or
// when a box's patch matches nowhere within its reach (a share of its size,
// at least so many pixels) at least this well (normalised
// cross-correlation).
constexpr int kCarriedPictures = 4;
// Past those pictures the boxes are carried on, up to this many pictures
// since the last look, while nobody can have come in: the thumbnail, away
// from the boxes of the look and of now (grown by this share of their size
// and a thumbnail pixel), differs from the look's at no more than this share
// of its pixels by more than the cut's grey step. A figure stepping in, a
// camera move or a change of light is such a difference.
constexpr int kLongestCarry = 14;
constexpr double kAwayFromBoxes = 0.15;
constexpr double kNewcomerShare = 0.002;
constexpr int kThumbWidth = 64;
constexpr double kCutChange = 24.0;
constexpr double kReach = 0.25;
constexpr int kLeastReach = 6;
constexpr double kStillFits = 0.6;
constexpr double kFollowHeight = 96.0;
constexpr double kFollowedPart = 0.6;
// The spectral residual is taken at this width.
constexpr int kSaliencyWidth = 64;
// Salient components smaller than this share of the picture are specks.
constexpr double kSmallestObject = 0.004;
// A picture has a salient object when the saliency above Otsu's threshold
// is on average this many times that below it (noise reaches about 1.6, a
// lone object on noise over 20), and its grey values vary by at least this
// deviation.
constexpr double kSalientContrast = 2.5;
constexpr double kFlatPicture = 2.0;
// Growing an object from its salient seeds: the background's colours are
// learnt from a band along the picture's edges this share of its shorter
// side wide (at least 2 pixels), away from the seeds, from at most this
// many pixels, as this many colours. A foreground colour lies at least this
// far (0…255 a channel, Euclidean in RGB) from every background colour.
constexpr double kWallBand = 0.02;
constexpr size_t kWallSamples = 4000;
constexpr int kWallColours = 4;
constexpr double kLeastColourDistance = 24.0;

void logOnce(const QString& key, const QString& what) { Log::lineOnce(kComponent, key, what); }

// The picture as an 8-bit three-channel matrix (RGB order), owning its data.
cv::Mat toMat(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return {};
  const cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                     size_t(rgb.bytesPerLine()));
  return view.clone();
}

QImage toImage(const cv::Mat& grey) {
  QImage image(grey.cols, grey.rows, QImage::Format_Grayscale8);
  for (int y = 0; y < grey.rows; ++y) std::copy_n(grey.ptr<uchar>(y), grey.cols, image.scanLine(y));
  return image;
}

cv::Rect clampTo(const cv::Rect& box, const cv::Size& size) {
  return box & cv::Rect(0, 0, size.width, size.height);
}

double overlap(const cv::Rect& a, const cv::Rect& b) {
  const double both = double((a & b).area());
  const double either = double(a.area()) + double(b.area()) - both;
  return either > 0 ? both / either : 0.0;
}

// ---- detectors of this thread ---------------------------------------------------

struct LoadedModel {
  SubjectSegmenter::LearnedModel model;
  qint64 bytes = -1;
  qint64 modified = 0;
  cv::dnn::Net net;
};

struct Detectors {
  cv::HOGDescriptor hog;
  cv::CascadeClassifier upperBody;
  bool upperBodyReady = false;
  std::unique_ptr<LoadedModel> learned;

  Detectors() {
    hog.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    const QString path =
        FaceDetector::cascadeFolder() + QLatin1Char('/') + QLatin1String(kUpperBodyCascade);
    if (!QFileInfo(path).isFile()) {
      logOnce(path, QStringLiteral("no upper-body cascade at %1; figures are found by the people "
                                   "and face detectors only")
                        .arg(path));
      return;
    }
    try {
      upperBodyReady = upperBody.load(path.toStdString()) && !upperBody.empty();
    } catch (const std::exception&) {
      upperBodyReady = false;
    }
    if (!upperBodyReady)
      logOnce(path, QStringLiteral("the upper-body cascade %1 did not load").arg(path));
  }

  static Detectors& forThisThread() {
    thread_local Detectors detectors;
    return detectors;
  }
};

// ---- people -----------------------------------------------------------------------

struct Candidate {
  cv::Rect box;
  int rank;  // 0 a whole figure, 1 head and shoulders, 2 a face
};

// Figures of the people detector, in `picture`'s pixels.
void figures(Detectors& d, const cv::Mat& grey, std::vector<Candidate>& out) {
  const double enlarge =
      std::clamp(kFigureInWindow / (kSmallestPerson * grey.rows), 1.0, kMostEnlarged);
  cv::Mat searched = grey;
  if (enlarge > 1.0) cv::resize(grey, searched, cv::Size(), enlarge, enlarge, cv::INTER_LINEAR);
  if (searched.cols < 64 || searched.rows < 128) return;
  std::vector<cv::Rect> found;
  std::vector<double> scores;
  d.hog.detectMultiScale(searched, found, scores, 0, cv::Size(8, 8), cv::Size(), kPeopleLevelStep,
                         2.0);
  for (size_t i = 0; i < found.size(); ++i) {
    if (i < scores.size() && scores[i] < kPeopleScore) continue;
    const cv::Rect& r = found[i];
    // The window holds the figure in its middle: trim the padding.
    const double x = r.x + r.width * 0.15, w = r.width * 0.7;
    const double y = r.y + r.height * 0.06, h = r.height * 0.88;
    const cv::Rect box(int(std::lround(x / enlarge)), int(std::lround(y / enlarge)),
                       int(std::lround(w / enlarge)), int(std::lround(h / enlarge)));
    out.push_back({clampTo(box, grey.size()), 0});
  }
}

// Heads and shoulders of the upper-body cascade, as the cascade boxes them.
std::vector<cv::Rect> headsAndShoulders(Detectors& d, const cv::Mat& grey) {
  std::vector<cv::Rect> found;
  if (!d.upperBodyReady) return found;
  cv::Mat equalised;
  cv::equalizeHist(grey, equalised);
  const int smallest = std::max(24, int(grey.rows * kSmallestPerson * 0.5));
  d.upperBody.detectMultiScale(equalised, found, 1.1, 4, cv::CASCADE_SCALE_IMAGE,
                               cv::Size(smallest, smallest));
  return found;
}

// Heads and shoulders of the upper-body cascade, grown to the figure below.
void upperBodies(Detectors& d, const cv::Mat& grey, std::vector<Candidate>& out) {
  for (const cv::Rect& r : headsAndShoulders(d, grey)) {
    const cv::Rect box(r.x, r.y, r.width, r.height * 3);
    out.push_back({clampTo(box, grey.size()), 1});
  }
}

// Faces of the face detector, grown to the head and the body below it.
void faces(const QImage& picture, const cv::Size& size, std::vector<Candidate>& out) {
  // Faces are looked for at half the work height: smaller ones belong to
  // figures far off, which the people detector finds.
  const QImage searched = picture.height() > kFaceSearchHeight
                              ? picture.scaledToHeight(kFaceSearchHeight, Qt::SmoothTransformation)
                              : picture;
  for (const QRectF& f : FaceDetector::forThisThread().detect(searched)) {
    const double fw = f.width() * size.width, fh = f.height() * size.height;
    const double cx = (f.x() + f.width() / 2) * size.width;
    const double top = f.y() * size.height - 0.6 * fh;
    const cv::Rect box(int(std::lround(cx - 1.6 * fw)), int(std::lround(top)),
                       int(std::lround(3.2 * fw)), int(std::lround(8.0 * fh)));
    out.push_back({clampTo(box, size), 2});
  }
}

// The people of `picture` (the work copy, `rgb` and `grey` of it), one box
// each, left to right.
std::vector<cv::Rect> people(const QImage& picture, const cv::Mat& grey) {
  Detectors& d = Detectors::forThisThread();
  std::vector<Candidate> candidates;
  figures(d, grey, candidates);
  upperBodies(d, grey, candidates);
  faces(picture, grey.size(), candidates);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
  std::vector<Candidate> kept;
  for (const Candidate& c : candidates) {
    if (c.box.area() <= 0) continue;
    const cv::Point head(c.box.x + c.box.width / 2, c.box.y + c.box.height / 10);
    const bool known = std::any_of(kept.begin(), kept.end(), [&](const Candidate& k) {
      if (overlap(k.box, c.box) >= kSamePerson) return true;
      const cv::Rect top(k.box.x, k.box.y, k.box.width, int(k.box.height * kHeadOfFigure) + 1);
      return k.rank == 0 && c.rank > 0 && top.contains(head);
    });
    if (!known) kept.push_back(c);
  }
  std::vector<cv::Rect> boxes;
  for (const Candidate& k : kept) boxes.push_back(k.box);
  std::stable_sort(boxes.begin(), boxes.end(), [](const cv::Rect& a, const cv::Rect& b) {
    return a.x * 2 + a.width < b.x * 2 + b.width;
  });
  return boxes;
}

// GrabCut of the boxes together inside the region around them; 255 where
// the cut says foreground.
cv::Mat cutOut(const cv::Mat& rgb, const std::vector<cv::Rect>& boxes, const Cut& cut) {
  cv::Mat matte = cv::Mat::zeros(rgb.size(), CV_8UC1);
  if (boxes.empty()) return matte;
  cv::Rect around = boxes.front();
  for (const cv::Rect& b : boxes) around |= b;
  const int mx = int(around.width * kCutMargin) + 8, my = int(around.height * kCutMargin) + 8;
  const cv::Rect region =
      clampTo(cv::Rect(around.x - mx, around.y - my, around.width + 2 * mx, around.height + 2 * my),
              rgb.size());
  // The region is cut at about the same height whatever the figure's size:
  // small figures larger, as GrabCut's colour models need pixels that are
  // not mixed with the background; large ones smaller, as its time grows
  // with the pixels.
  const double enlarge = std::clamp(cut.height / double(region.height), kLeastCut, kMostEnlarged);
  cv::Mat crop;
  if (enlarge != 1.0)
    cv::resize(rgb(region), crop, cv::Size(), enlarge, enlarge,
               enlarge > 1.0 ? cv::INTER_CUBIC : cv::INTER_AREA);
  else
    crop = rgb(region).clone();
  auto scaled = [&](const cv::Rect& r) {
    const cv::Rect inside = r - region.tl();
    return clampTo(
        cv::Rect(int(inside.x * enlarge), int(inside.y * enlarge),
                 int(std::ceil(inside.width * enlarge)), int(std::ceil(inside.height * enlarge))),
        crop.size());
  };
  cv::Mat seeds(crop.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
  for (const cv::Rect& b : boxes) seeds(scaled(b)).setTo(cv::GC_PR_FGD);
  // The middle of the chest is the figure's for certain.
  for (const cv::Rect& b : boxes) {
    const cv::Rect core(b.x + int(b.width * 0.42), b.y + int(b.height * 0.2),
                        std::max(1, int(b.width * 0.16)), std::max(1, int(b.height * 0.25)));
    seeds(scaled(core)).setTo(cv::GC_FGD);
  }
  // A box that fills its whole region leaves GrabCut no background to learn
  // from: the region's border stays background.
  if (cv::countNonZero(seeds == cv::GC_BGD) == 0) {
    seeds.row(0).setTo(cv::GC_BGD);
    seeds.row(seeds.rows - 1).setTo(cv::GC_BGD);
    seeds.col(0).setTo(cv::GC_BGD);
    seeds.col(seeds.cols - 1).setTo(cv::GC_BGD);
  }
  cv::Mat background, foreground;
  // GrabCut seeds its colour models from the thread's generator: the same
  // picture gets the same matte on every call and thread.
  cv::RNG& generator = cv::theRNG();
  const uint64 saved = generator.state;
  generator.state = 0x12345678;
  cv::grabCut(crop, seeds, cv::Rect(), background, foreground, cut.rounds, cv::GC_INIT_WITH_MASK);
  generator.state = saved;
  cv::Mat figure = (seeds == cv::GC_FGD) | (seeds == cv::GC_PR_FGD);
  if (enlarge != 1.0) {
    cv::resize(figure, figure, region.size(), 0, 0,
               enlarge > 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::threshold(figure, figure, 127, 255, cv::THRESH_BINARY);
  }
  figure.copyTo(matte(region));
  return matte;
}

// The learned network's matte of `rgb`, or an empty matrix.
cv::Mat learnedMatte(const cv::Mat& rgb, const SubjectSegmenter::LearnedModel& model) {
  Detectors& d = Detectors::forThisThread();
  const QFileInfo info(model.path);
  if (!info.isFile()) {
    d.learned.reset();
    return {};
  }
  const qint64 modified = info.lastModified().toMSecsSinceEpoch();
  if (!d.learned || d.learned->model != model || d.learned->bytes != info.size() ||
      d.learned->modified != modified) {
    d.learned.reset();
    // Checked before every load: a file that is not the pinned one is never
    // handed to the network reader.
    QFile file(model.path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return {};
    file.close();
    if (QString::fromLatin1(hash.result().toHex()) != model.sha256) {
      QFile::remove(model.path);
      Log::line(kComponent, QStringLiteral("the person model %1 does not have its pinned SHA-256; "
                                           "it was deleted and people are cut out without it")
                                .arg(model.path));
      return {};
    }
    auto loaded = std::make_unique<LoadedModel>();
    loaded->model = model;
    loaded->bytes = info.size();
    loaded->modified = modified;
    loaded->net = cv::dnn::readNetFromONNX(model.path.toStdString());
    if (loaded->net.empty()) return {};
    d.learned = std::move(loaded);
  }
  const int w = std::max(32, rgb.cols / 32 * 32), h = std::max(32, rgb.rows / 32 * 32);
  const cv::Mat blob =
      cv::dnn::blobFromImage(rgb, 1.0 / 255.0, cv::Size(w, h), cv::Scalar(), false, false, CV_32F);
  d.learned->net.setInput(blob);
  const cv::Mat out = d.learned->net.forward();
  if (out.dims != 4 || out.size[0] < 1 || out.size[1] < 1) return {};
  const cv::Mat first(out.size[2], out.size[3], CV_32F, const_cast<float*>(out.ptr<float>(0, 0)));
  cv::Mat scaled;
  cv::resize(first, scaled, rgb.size(), 0, 0, cv::INTER_LINEAR);
  cv::Mat matte;
  scaled.convertTo(matte, CV_8U, 255.0);
  return matte;
}

// Keeps the matte inside the (grown) box of one person.
void keepWithin(cv::Mat& matte, const cv::Rect& box) {
  const int mx = int(box.width * 0.1), my = int(box.height * 0.1);
  const cv::Rect grown = clampTo(
      cv::Rect(box.x - mx, box.y - my, box.width + 2 * mx, box.height + 2 * my), matte.size());
  cv::Mat keep = cv::Mat::zeros(matte.size(), CV_8UC1);
  keep(grown).setTo(255);
  matte &= keep;
}

// The matte of the people in `boxes` (pixels of `rgb`, left to right).
cv::Mat personMatte(const std::vector<cv::Rect>& boxes, const cv::Mat& rgb,
                    std::optional<int> index,
                    const std::optional<SubjectSegmenter::LearnedModel>& model,
                    const Cut& cut = kCut) {
  const bool one = index && *index >= 0;
  if (one && size_t(*index) >= boxes.size()) return {};
  if (model) {
    cv::Mat learned;
    try {
      learned = learnedMatte(rgb, *model);
    } catch (const std::exception& error) {
      logOnce(QStringLiteral("learned"),
              QStringLiteral("the person model failed: %1; people are cut out without it")
                  .arg(QString::fromUtf8(error.what())));
      learned.release();
    }
    if (!learned.empty()) {
      if (one) keepWithin(learned, boxes[size_t(*index)]);
      return learned;
    }
  }
  if (boxes.empty()) return {};
  if (!one) {
    // Each person's cut is its own: they run side by side.
    std::vector<cv::Mat> cuts(boxes.size());
    std::vector<std::string> failures(boxes.size());
    cv::parallel_for_(cv::Range(0, int(boxes.size())), [&](const cv::Range& range) {
      for (int i = range.start; i < range.end; ++i) {
        try {
          cuts[size_t(i)] = cutOut(rgb, {boxes[size_t(i)]}, cut);
        } catch (const std::exception& error) {
          failures[size_t(i)] = error.what();
          if (failures[size_t(i)].empty()) failures[size_t(i)] = "the cut failed";
        }
      }
    });
    for (const std::string& failure : failures)
      if (!failure.empty()) throw std::runtime_error(failure);
    cv::Mat all = cv::Mat::zeros(rgb.size(), CV_8UC1);
    bool everyOne = true;
    for (const cv::Mat& piece : cuts) {
      if (cv::countNonZero(piece) == 0) everyOne = false;
      all |= piece;
    }
    if (everyOne) return all;
  } else {
    cv::Mat alone = cutOut(rgb, {boxes[size_t(*index)]}, cut);
    if (cv::countNonZero(alone) > 0) return alone;
  }
  // The fallback: every box at once.
  cv::Mat together = cutOut(rgb, boxes, cut);
  if (cv::countNonZero(together) == 0) return {};
  return together;
}

// ---- foreground ---------------------------------------------------------------

// Spectral-residual saliency of `grey`, 8-bit at its size.
//
// The spectrum stays in cv::dft's order (zero frequency at the corner), so
// the log amplitude is averaged over its neighbours around the wrap: the
// spectrum is periodic and the neighbours of the low frequencies are across
// the edges. Amplitudes are floored at the noise of 8-bit quantisation: the
// spectrum of a flat shape has exact zeros, whose logarithm would make the
// residual a lattice of spikes around them and the map a grid of blobs that
// has nothing to do with where the shape is.
cv::Mat saliency(const cv::Mat& grey) {
  const int w = kSaliencyWidth;
  const int h = std::max(8, int(std::lround(double(grey.rows) * w / grey.cols)));
  cv::Mat small;
  cv::resize(grey, small, cv::Size(w, h), 0, 0, cv::INTER_AREA);
  small.convertTo(small, CV_32F, 1.0 / 255.0);
  cv::Mat planes[] = {small, cv::Mat::zeros(small.size(), CV_32F)};
  cv::Mat spectrum;
  cv::merge(planes, 2, spectrum);
  cv::dft(spectrum, spectrum);
  cv::split(spectrum, planes);
  cv::Mat magnitude, phase;
  cv::cartToPolar(planes[0], planes[1], magnitude, phase);
  // Rounding to 1/255 adds noise of deviation 1/(255 √12) a pixel, spread
  // evenly over the spectrum: √(w h) times that in every amplitude.
  const double quantisation = std::sqrt(double(w) * h) / (255.0 * std::sqrt(12.0));
  magnitude = cv::max(magnitude, quantisation);
  cv::Mat logAmplitude;
  cv::log(magnitude, logAmplitude);
  cv::Mat wrapped, averaged;
  cv::copyMakeBorder(logAmplitude, wrapped, 1, 1, 1, 1, cv::BORDER_WRAP);
  cv::blur(wrapped, averaged, cv::Size(3, 3));
  cv::Mat residual;
  cv::exp(logAmplitude - averaged(cv::Rect(1, 1, w, h)), residual);
  cv::polarToCart(residual, phase, planes[0], planes[1]);
  cv::merge(planes, 2, spectrum);
  cv::dft(spectrum, spectrum, cv::DFT_INVERSE | cv::DFT_SCALE);
  cv::split(spectrum, planes);
  cv::Mat map;
  cv::magnitude(planes[0], planes[1], map);
  map = map.mul(map);
  cv::GaussianBlur(map, map, cv::Size(0, 0), 2.5);
  double low = 0, high = 0;
  cv::minMaxLoc(map, &low, &high);
  cv::Mat out;
  if (high - low < 1e-12) return cv::Mat::zeros(grey.size(), CV_8UC1);
  map.convertTo(out, CV_8U, 255.0 / (high - low), -low * 255.0 / (high - low));
  cv::resize(out, out, grey.size(), 0, 0, cv::INTER_LINEAR);
  return out;
}

// The pixels of `rgb` that stand out from its background, grown from the
// salient `seeds` (0/255): the saliency of a flat shape lies on its corners
// and edges, not over it, so the shape is cut by colour. The background's
// colours are learnt (k-means) from the picture's edges where no seed is
// near (anywhere away from the seeds when the seeds reach every edge); the
// interior is not used, as an object only partly seeded would lend the
// background its colours. A pixel is foreground when its colour lies
// farther from every background colour than Otsu's threshold of those
// distances (at least kLeastColourDistance). Foreground regions that touch
// no seed are dropped. 255 foreground, 0 background.
cv::Mat grownFromSeeds(const cv::Mat& rgb, const cv::Mat& seeds) {
  const int band = std::max(2, int(std::lround(std::min(rgb.cols, rgb.rows) * kWallBand)));
  cv::Mat wall = cv::Mat::zeros(rgb.size(), CV_8UC1);
  wall.rowRange(0, band).setTo(255);
  wall.rowRange(rgb.rows - band, rgb.rows).setTo(255);
  wall.colRange(0, band).setTo(255);
  wall.colRange(rgb.cols - band, rgb.cols).setTo(255);
  cv::Mat nearSeeds;
  cv::dilate(seeds, nearSeeds,
             cv::getStructuringElement(cv::MORPH_RECT, {2 * band + 1, 2 * band + 1}));
  wall.setTo(0, nearSeeds);
  if (cv::countNonZero(wall) == 0) wall = ~nearSeeds;
  std::vector<cv::Point> where;
  cv::findNonZero(wall, where);
  if (where.empty()) return seeds.clone();
  const size_t step = std::max<size_t>(1, where.size() / kWallSamples);
  cv::Mat samples(int((where.size() + step - 1) / step), 3, CV_32F);
  for (size_t i = 0, row = 0; i < where.size(); i += step, ++row) {
    const cv::Vec3b& p = rgb.at<cv::Vec3b>(where[i]);
    float* out = samples.ptr<float>(int(row));
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
  }
  const int k = std::min(kWallColours, samples.rows);
  cv::Mat labels, centres;
  // k-means seeds its centres from the thread's generator: the same picture
  // gets the same matte on every call and thread.
  cv::RNG& generator = cv::theRNG();
  const uint64 saved = generator.state;
  generator.state = 0x12345678;
  cv::kmeans(samples, k, labels,
             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.5), 2,
             cv::KMEANS_PP_CENTERS, centres);
  generator.state = saved;
  cv::Mat distance(rgb.size(), CV_8UC1);
  for (int y = 0; y < rgb.rows; ++y) {
    const cv::Vec3b* in = rgb.ptr<cv::Vec3b>(y);
    uchar* out = distance.ptr<uchar>(y);
    for (int x = 0; x < rgb.cols; ++x) {
      float nearest = std::numeric_limits<float>::max();
      for (int c = 0; c < k; ++c) {
        const float* centre = centres.ptr<float>(c);
        const float r = in[x][0] - centre[0], g = in[x][1] - centre[1], b = in[x][2] - centre[2];
        nearest = std::min(nearest, r * r + g * g + b * b);
      }
      out[x] = cv::saturate_cast<uchar>(std::sqrt(nearest));
    }
  }
  cv::Mat scratch;
  const double threshold =
      std::max(kLeastColourDistance,
               cv::threshold(distance, scratch, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
  const cv::Mat standing = distance > threshold;
  cv::Mat regions;
  const int count = cv::connectedComponents(standing, regions, 8, CV_32S);
  std::vector<char> touched(size_t(std::max(count, 1)), 0);
  for (int y = 0; y < rgb.rows; ++y) {
    const int* label = regions.ptr<int>(y);
    const uchar* seed = seeds.ptr<uchar>(y);
    for (int x = 0; x < rgb.cols; ++x)
      if (label[x] > 0 && seed[x]) touched[size_t(label[x])] = 1;
  }
  cv::Mat grownMatte = cv::Mat::zeros(rgb.size(), CV_8UC1);
  for (int y = 0; y < rgb.rows; ++y) {
    const int* label = regions.ptr<int>(y);
    uchar* out = grownMatte.ptr<uchar>(y);
    for (int x = 0; x < rgb.cols; ++x)
      if (label[x] > 0 && touched[size_t(label[x])]) out[x] = 255;
  }
  return grownMatte;
}

// The salient objects of `rgb` (`grey` its grey copy), each a filled 0/255
// mask, ordered by their first pixel in reading order. Specks are dropped.
// `saliencyMap`, when given, receives the saliency map they were cut from
// and `seedMask` the salient pixels of the map (both empty for a flat
// picture).
std::vector<cv::Mat> salientObjects(const cv::Mat& rgb, const cv::Mat& grey,
                                    cv::Mat* saliencyMap = nullptr, cv::Mat* seedMask = nullptr) {
  std::vector<cv::Mat> objects;
  cv::Scalar mean, deviation;
  cv::meanStdDev(grey, mean, deviation);
  if (deviation[0] < kFlatPicture) return objects;
  const cv::Mat map = saliency(grey);
  if (saliencyMap) *saliencyMap = map;
  cv::Mat binary;
  cv::threshold(map, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  const double inside = cv::mean(map, binary)[0], outside = cv::mean(map, ~binary)[0];
  if (inside < kSalientContrast * outside) return objects;
  if (seedMask) *seedMask = binary;
  const cv::Mat foreground = grownFromSeeds(rgb, binary);
  cv::Mat labels, stats, centres;
  const int count = cv::connectedComponentsWithStats(foreground, labels, stats, centres, 8, CV_32S);
  const double smallest = kSmallestObject * double(grey.total());
  struct Found {
    int label;
    qint64 first;
  };
  std::vector<Found> found;
  for (int label = 1; label < count; ++label) {
    if (stats.at<int>(label, cv::CC_STAT_AREA) < smallest) continue;
    // The first pixel lies in the component's top row.
    const int top = stats.at<int>(label, cv::CC_STAT_TOP);
    const int left = stats.at<int>(label, cv::CC_STAT_LEFT);
    const int width = stats.at<int>(label, cv::CC_STAT_WIDTH);
    const int* row = labels.ptr<int>(top);
    int column = left;
    while (column < left + width && row[column] != label) ++column;
    found.push_back({label, qint64(top) * grey.cols + column});
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.first < b.first; });
  for (const Found& f : found) {
    cv::Mat mask = labels == f.label;
    // Holes inside the object belong to it.
    std::vector<std::vector<cv::Point>> outline;
    cv::findContours(mask.clone(), outline, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    cv::drawContours(mask, outline, -1, cv::Scalar(255), cv::FILLED);
    objects.push_back(mask);
  }
  return objects;
}

cv::Mat greyOf(const cv::Mat& rgb) {
  cv::Mat grey;
  cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
  return grey;
}

// The work copy: no taller than the work height.
cv::Mat workCopy(const cv::Mat& rgb) {
  if (rgb.rows <= kWorkHeight) return rgb;
  const double scale = double(kWorkHeight) / rgb.rows;
  cv::Mat small;
  cv::resize(rgb, small, cv::Size(std::max(1, int(std::lround(rgb.cols * scale))), kWorkHeight), 0,
             0, cv::INTER_AREA);
  return small;
}

// The matte at the picture's size with its edge feathered; null for none.
QImage finishedMatte(cv::Mat matte, const cv::Size& size) {
  if (matte.empty() || matte.cols <= 1) return {};
  if (matte.size() != size) cv::resize(matte, matte, size, 0, 0, cv::INTER_LINEAR);
  cv::GaussianBlur(matte, matte, cv::Size(0, 0), kFeather, kFeather, cv::BORDER_REPLICATE);
  return toImage(matte);
}

// Where the person of `box` in `before` stands in `now` (both grey, the
// same size): the best match of the patch of the box's top three fifths
// within a reach of a quarter of its size around it, compared at most
// about 96 pixels high.
// Nothing when no place matches well enough or the box left the picture.
std::optional<cv::Rect> follow(const cv::Mat& before, const cv::Mat& now, const cv::Rect& box) {
  // The head and trunk: the legs change most from one picture to the next.
  const cv::Rect patch =
      clampTo(cv::Rect(box.x, box.y, box.width, std::max(1, int(box.height * kFollowedPart))),
              before.size());
  if (patch.width < 4 || patch.height < 4) return std::nullopt;
  const int dx = std::max(kLeastReach, int(patch.width * kReach));
  const int dy = std::max(kLeastReach, int(patch.height * kReach));
  const cv::Rect window =
      clampTo(cv::Rect(patch.x - dx, patch.y - dy, patch.width + 2 * dx, patch.height + 2 * dy),
              now.size());
  const double scale = std::min(1.0, kFollowHeight / patch.height);
  cv::Mat searched = now(window), sought = before(patch);
  if (scale < 1.0) {
    cv::resize(searched, searched, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::resize(sought, sought, cv::Size(), scale, scale, cv::INTER_AREA);
    if (sought.cols > searched.cols || sought.rows > searched.rows) return std::nullopt;
  }
  cv::Mat score;
  cv::matchTemplate(searched, sought, score, cv::TM_CCOEFF_NORMED);
  double best = 0;
  cv::Point at;
  cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
  if (!(best >= kStillFits)) return std::nullopt;
  const cv::Point shift(int(std::lround(at.x / scale)) + window.x - patch.x,
                        int(std::lround(at.y / scale)) + window.y - patch.y);
  const cv::Rect moved = clampTo(box + shift, now.size());
  if (moved.area() < clampTo(box, now.size()).area() / 2) return std::nullopt;
  return moved;
}

QImage imageOf(const cv::Mat& rgb) {
  QImage image(rgb.cols, rgb.rows, QImage::Format_RGB888);
  for (int y = 0; y < rgb.rows; ++y)
    std::copy_n(rgb.ptr<uchar>(y), size_t(rgb.cols) * 3, image.scanLine(y));
  return image;
}

// A picture as the detectors work on it: the whole picture, its working
// copy (reduced where it is large) and that copy's grey plane.
struct Working {
  cv::Mat whole;
  cv::Mat rgb;
  cv::Mat grey;
  // The working copy as a picture: `image` itself when nothing was reduced.
  QImage picture(const QImage& image) const {
    return rgb.data == whole.data ? image : imageOf(rgb);
  }
};

// None for a picture too small to segment or one that cannot be read.
std::optional<Working> working(const QImage& image) {
  if (image.isNull() || image.width() <= 1 || image.height() <= 1) return std::nullopt;
  Working w;
  w.whole = toMat(image);
  if (w.whole.empty()) return std::nullopt;
  w.rgb = workCopy(w.whole);
  w.grey = greyOf(w.rgb);
  return w;
}

QRectF fractions(const cv::Rect& r, const cv::Size& size) {
  const double w = size.width, h = size.height;
  return QRectF(r.x / w, r.y / h, r.width / w, r.height / h);
}

SubjectSegmenter::Subject subjectOf(const QRectF& box, const QString& kind, int index) {
  SubjectSegmenter::Subject s;
  s.x = box.x() + box.width() / 2;
  s.y = box.y() + box.height() / 2;
  s.width = box.width();
  s.height = box.height();
  s.kind = kind;
  s.index = index;
  s.area = box.width() * box.height();
  return s;
}

}  // namespace

QImage SubjectSegmenter::downscaledCopy(const QImage& image) {
  if (image.isNull() || image.height() <= 1) return {};
  if (image.height() <= kWorkHeight) return image.convertToFormat(QImage::Format_RGB888);
  try {
    const cv::Mat rgb = toMat(image);
    if (rgb.empty()) return {};
    return imageOf(workCopy(rgb));
  } catch (const std::exception& error) {
    logOnce(QStringLiteral("downscale"),
            QStringLiteral("a frame could not be scaled: %1").arg(QString::fromUtf8(error.what())));
    return {};
  }
}

QImage SubjectSegmenter::segment(const QImage& image, Mode mode, std::optional<int> subjectIndex,
                                 const std::optional<LearnedModel>& model) {
  if (mode == Mode::prompt) return {};
  try {
    const std::optional<Working> w = working(image);
    if (!w) return {};
    const cv::Mat& rgb = w->rgb;
    const cv::Mat& grey = w->grey;
    cv::Mat matte;
    if (mode == Mode::person) {
      matte = personMatte(people(w->picture(image), grey), rgb, subjectIndex, model);
    } else {
      const std::vector<cv::Mat> objects = salientObjects(rgb, grey);
      if (subjectIndex && *subjectIndex >= 0) {
        if (size_t(*subjectIndex) < objects.size()) matte = objects[size_t(*subjectIndex)];
      } else if (!objects.empty()) {
        matte = cv::Mat::zeros(grey.size(), CV_8UC1);
        for (const cv::Mat& o : objects) matte |= o;
      }
    }
    return finishedMatte(matte, w->whole.size());
  } catch (const std::exception& error) {
    logOnce(QStringLiteral("segment"),
            QStringLiteral("segmentation failed: %1").arg(QString::fromUtf8(error.what())));
    return {};
  }
}

// ---- runs of pictures -------------------------------------------------------

struct SubjectSegmenter::Run::State {
  Mode mode = Mode::person;
  std::optional<int> index;
  std::optional<LearnedModel> model;
  cv::Mat before;       // the grey work copy of the picture before
  cv::Mat beforeThumb;  // and its thumbnail
  std::vector<cv::Rect> boxes;
  cv::Mat lookThumb;                // the thumbnail of the picture last looked at
  std::vector<cv::Rect> lookBoxes;  // and the boxes found in it
  int carried = -1;                 // pictures since the detectors last looked; -1 before the first
  int looks = 0;

  // The boxes of the picture before, carried onto `grey`; nothing when the
  // detectors must look.
  std::optional<std::vector<cv::Rect>> carry(const cv::Mat& grey, const cv::Mat& thumb) const {
    if (carried < 0 || carried >= kLongestCarry || grey.size() != before.size()) return {};
    if (cv::norm(thumb, beforeThumb, cv::NORM_L1) / double(thumb.total()) > kCutChange) return {};
    std::vector<cv::Rect> moved;
    for (const cv::Rect& box : boxes) {
      const std::optional<cv::Rect> now = follow(before, grey, box);
      if (!now) return {};
      moved.push_back(*now);
    }
    if (carried >= kCarriedPictures && !nobodyCameIn(grey.size(), thumb, moved)) return {};
    return moved;
  }

  // Whether the thumbnail away from the people differs little from the
  // look's (see kNewcomerShare).
  bool nobodyCameIn(const cv::Size& size, const cv::Mat& thumb,
                    const std::vector<cv::Rect>& now) const {
    if (lookThumb.size() != thumb.size()) return false;
    cv::Mat away(thumb.size(), CV_8UC1, cv::Scalar(255));
    const double sx = double(thumb.cols) / size.width, sy = double(thumb.rows) / size.height;
    auto blank = [&](const cv::Rect& r) {
      const double gx = r.width * kAwayFromBoxes, gy = r.height * kAwayFromBoxes;
      const int left = int(std::floor((r.x - gx) * sx)) - 1;
      const int top = int(std::floor((r.y - gy) * sy)) - 1;
      const int right = int(std::ceil((r.x + r.width + gx) * sx)) + 1;
      const int bottom = int(std::ceil((r.y + r.height + gy) * sy)) + 1;
      away(clampTo(cv::Rect(left, top, right - left, bottom - top), thumb.size())).setTo(0);
    };
    for (const cv::Rect& r : lookBoxes) blank(r);
    for (const cv::Rect& r : now) blank(r);
    cv::Mat difference;
    cv::absdiff(thumb, lookThumb, difference);
    const cv::Mat changed = (difference > kCutChange) & away;
    return double(cv::countNonZero(changed)) <= kNewcomerShare * double(thumb.total());
  }
};

SubjectSegmenter::Run::Run(Mode mode, std::optional<int> subjectIndex,
                           std::optional<LearnedModel> model)
    : state_(std::make_unique<State>()) {
  state_->mode = mode;
  state_->index = subjectIndex;
  state_->model = std::move(model);
}

SubjectSegmenter::Run::~Run() = default;

int SubjectSegmenter::Run::looks() const { return state_->looks; }

std::function<QImage()> SubjectSegmenter::Run::next(const QImage& image) {
  State& s = *state_;
  if (s.mode != Mode::person)
    return [image, mode = s.mode, index = s.index, model = s.model] {
      return segment(image, mode, index, model);
    };
  const auto none = [] { return QImage(); };
  try {
    const std::optional<Working> w = working(image);
    if (!w) return none;
    const cv::Mat& rgb = w->rgb;
    const cv::Mat& grey = w->grey;
    cv::Mat thumb;
    cv::resize(grey, thumb,
               cv::Size(kThumbWidth,
                        std::max(1, int(std::lround(double(grey.rows) * kThumbWidth / grey.cols)))),
               0, 0, cv::INTER_AREA);
    std::optional<std::vector<cv::Rect>> boxes = s.carry(grey, thumb);
    const Cut cut = boxes ? kCarriedCut : kCut;
    if (boxes) {
      ++s.carried;
    } else {
      boxes = people(w->picture(image), grey);
      s.carried = 0;
      ++s.looks;
      s.lookThumb = thumb;
      s.lookBoxes = *boxes;
    }
    s.before = grey;
    s.beforeThumb = thumb;
    s.boxes = *boxes;
    return [rgb, size = w->whole.size(), boxes = std::move(*boxes), index = s.index,
            model = s.model, cut] {
      try {
        return finishedMatte(personMatte(boxes, rgb, index, model, cut), size);
      } catch (const std::exception& error) {
        logOnce(QStringLiteral("segment"),
                QStringLiteral("segmentation failed: %1").arg(QString::fromUtf8(error.what())));
        return QImage();
      }
    };
  } catch (const std::exception& error) {
    logOnce(
        QStringLiteral("run"),
        QStringLiteral("people could not be followed: %1").arg(QString::fromUtf8(error.what())));
    // Looked for afresh in the next picture.
    s.carried = -1;
    return none;
  }
}

SubjectSegmenter::Detection SubjectSegmenter::detect(const QImage& image) {
  Detection found;
  try {
    const std::optional<Working> w = working(image);
    if (!w) return found;
    const cv::Mat& grey = w->grey;
    const QImage picture = w->picture(image);
    const std::vector<cv::Rect> boxes = people(picture, grey);
    for (size_t i = 0; i < boxes.size(); ++i)
      found.people.append(
          subjectOf(fractions(boxes[i], grey.size()), QStringLiteral("person"), int(i)));
    QList<QRectF> faceBoxes = FaceDetector::forThisThread().detect(picture);
    std::stable_sort(faceBoxes.begin(), faceBoxes.end(), [](const QRectF& a, const QRectF& b) {
      return a.center().x() < b.center().x();
    });
    for (qsizetype i = 0; i < faceBoxes.size(); ++i)
      found.faces.append(subjectOf(faceBoxes[i], QStringLiteral("face"), int(i)));
    const std::vector<cv::Mat> objects = salientObjects(w->rgb, grey);
    for (size_t k = 0; k < objects.size(); ++k) {
      const std::optional<QRectF> box = bounds(toImage(objects[k]));
      if (box) found.objects.append(subjectOf(*box, QStringLiteral("object"), int(k)));
    }
  } catch (const std::exception& error) {
    logOnce(QStringLiteral("detect"),
            QStringLiteral("subject detection failed: %1").arg(QString::fromUtf8(error.what())));
  }
  return found;
}

QList<QRectF> SubjectSegmenter::upperBodyBoxes(const QImage& image) {
  QList<QRectF> boxes;
  try {
    const std::optional<Working> w = working(image);
    if (!w) return boxes;
    const cv::Mat& grey = w->grey;
    for (const cv::Rect& r : headsAndShoulders(Detectors::forThisThread(), grey))
      boxes.append(fractions(clampTo(r, grey.size()), grey.size()));
  } catch (const std::exception& error) {
    logOnce(QStringLiteral("upperBody"),
            QStringLiteral("upper-body detection failed: %1").arg(QString::fromUtf8(error.what())));
    return {};
  }
  std::stable_sort(boxes.begin(), boxes.end(), [](const QRectF& a, const QRectF& b) {
    return a.width() * a.height() > b.width() * b.height();
  });
  return boxes;
}

QList<SubjectSegmenter::Salient> SubjectSegmenter::salientBoxes(const QImage& image) {
  QList<Salient> found;
  try {
    const std::optional<Working> w = working(image);
    if (!w) return found;
    const cv::Mat& rgb = w->rgb;
    const cv::Mat& grey = w->grey;
    cv::Mat map, seeds;
    for (const cv::Mat& object : salientObjects(rgb, grey, &map, &seeds)) {
      const cv::Rect box = cv::boundingRect(object);
      if (box.area() <= 0 || map.empty()) continue;
      // A flat object is salient along its outline only: its confidence is
      // that of its salient pixels, not of its whole box.
      const cv::Mat salientPart = object & seeds;
      const double confidence =
          cv::mean(map, cv::countNonZero(salientPart) > 0 ? salientPart : object)[0] / 255.0;
      found.append({fractions(box, grey.size()), confidence});
    }
  } catch (const std::exception& error) {
    logOnce(QStringLiteral("salient"),
            QStringLiteral("saliency failed: %1").arg(QString::fromUtf8(error.what())));
    return {};
  }
  return found;
}

}  // namespace VisionCv
