#include "Engine/StyleReference/TextSystems.h"

#include "Engine/Sound/Decimals.h"
#include "Engine/StyleReference/FrameLikeness.h"
#include "Engine/StyleReference/OnScreenText.h"
#include "Engine/StyleReference/TypeLook.h"
#include "Platform/Media/FrameGrabber.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace StyleReference {

namespace {

constexpr double kNearCentre = 0.09;
constexpr double kJoinHeight = 0.55;
constexpr double kLoneLine = 0.08;
constexpr double kRunGap = 1.8;  // frame intervals
constexpr int kScreenContentLines = 6;
constexpr double kTitleHeight = 0.1;
constexpr double kCaptionPosition = 0.72;
constexpr int kOverlayRuns = 4;
constexpr int kSystemSamples = 5;

using Decimals::r3;
double lineCentre(const QRectF& box) { return box.top() + box.height() / 2; }

// The element at ⌊n/2⌋ of the sorted values.
double upperMedian(QList<double> values) {
  if (values.isEmpty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int band(const QRectF& box) { return int(std::round(10 * (1 - lineCentre(box)))); }

QList<const SpecimenEntry*> nearBands(const SpecimenTable& table, int b) {
  QList<const SpecimenEntry*> out;
  for (const int at : {b, b - 1, b + 1}) {
    const auto it = table.find(at);
    if (it != table.end()) out.append(&it->second);
  }
  return out;
}

void offer(SpecimenTable& table, const RawText& line, const QImage& frame) {
  const int b = band(line.box);
  const double score = line.confidence * line.box.height();
  const auto it = table.find(b);
  if (it == table.end() ? score > 0 : score > it->second.score)
    table[b] = SpecimenEntry{score, frame, line.box, line.string, line.time};
}

QList<double> systemFrameTimes(double seconds) {
  QList<double> times;
  if (!(seconds > 2) || !std::isfinite(seconds)) return times;
  const int n =
      int(std::clamp(std::floor(seconds), double(kFewestSystemFrames), double(kMostSystemFrames)));
  for (int i = 0; i < n; ++i) times.append((i + 0.5) * seconds / n);
  return times;
}

QList<QList<RawText>> cluster(QList<RawText> lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const RawText& a, const RawText& b) {
    return a.box.height() > b.box.height();
  });
  QList<QList<RawText>> clusters;
  for (const RawText& line : lines) {
    const auto joined = std::find_if(clusters.begin(), clusters.end(), [&](const auto& c) {
      const RawText& seed = c.first();
      return std::abs(lineCentre(line.box) - lineCentre(seed.box)) < kNearCentre &&
             line.box.height() > kJoinHeight * seed.box.height();
    });
    if (joined != clusters.end())
      joined->append(line);
    else
      clusters.append({line});
  }
  QList<QList<RawText>> kept;
  for (const QList<RawText>& c : clusters)
    if (c.size() >= 2 || c.first().box.height() > kLoneLine) kept.append(c);
  return kept;
}

std::optional<TextSystem> describe(const QList<RawText>& lines, const SpecimenTable& specimens,
                                   double interval, double seconds) {
  if (lines.isEmpty()) return std::nullopt;
  const qsizetype n = lines.size();

  QList<double> times;
  for (const RawText& l : lines) times.append(l.time);
  std::sort(times.begin(), times.end());
  int runs = 0;
  double totalHold = 0;
  double runStart = times.first(), runEnd = times.first();
  for (qsizetype i = 1; i <= times.size(); ++i) {
    if (i == times.size() || times[i] - times[i - 1] > kRunGap * interval) {
      ++runs;
      totalHold += runEnd - runStart + interval;
      if (i < times.size()) runStart = runEnd = times[i];
    } else {
      runEnd = times[i];
    }
  }

  QList<double> heights, positions, frameLines;
  for (const RawText& l : lines) {
    heights.append(l.box.height());
    positions.append(1 - lineCentre(l.box));
    frameLines.append(l.frameLines);
  }
  const double height = upperMedian(heights);
  const double position = upperMedian(positions);

  std::optional<TypeLook> look;
  const SpecimenEntry* best = nullptr;
  for (const SpecimenEntry* e : nearBands(specimens, int(std::round(10 * position))))
    if (!best || e->score > best->score) best = e;
  if (best) look = typeLook(best->image, best->box, best->string);

  QStringList texts;
  for (const RawText& l : lines) texts.append(l.string);
  const bool capitals = mostlyCapitals(texts.join(QString()));

  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  qsizetype words = 0;
  for (const RawText& l : lines) words += l.string.split(blanks, Qt::SkipEmptyParts).size();

  TextSystem s;
  if (upperMedian(frameLines) >= kScreenContentLines)
    s.role = QStringLiteral("screenContent");
  else if (height > kTitleHeight)
    s.role = QStringLiteral("title");
  else if (position >= kCaptionPosition)
    s.role = QStringLiteral("caption");
  else if (runs >= kOverlayRuns)
    s.role = QStringLiteral("overlay");
  else
    s.role = QStringLiteral("lowerThird");

  QStringList distinct;
  for (const QString& t : texts)
    if (!distinct.contains(t)) distinct.append(t);
  std::stable_sort(distinct.begin(), distinct.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
  s.samples = distinct.mid(0, kSystemSamples);

  if (look) {
    s.colorHex = look->colorHex;
    s.backgroundHex = look->backgroundHex;
    s.uppercase = look->uppercase;
    s.weightClass = look->weightClass;
    s.widthClass = look->widthClass;
  } else {
    s.colorHex = QStringLiteral("#FFFFFF");
    s.uppercase = capitals;
    s.weightClass = 5;
    s.widthClass = 5;
  }
  s.heightFrac = r3(height);
  s.y = r3(position);
  s.appearances = runs;
  s.meanHoldSeconds = r3(totalHold / runs);
  s.coverage = r3(std::min(1.0, totalHold / seconds));
  s.meanWords = r3(double(words) / double(n));
  return s;
}

SystemsRead systemsOf(const QList<RawText>& lines, SpecimenTable specimens, double seconds) {
  SystemsRead out;
  const QList<double> times = systemFrameTimes(seconds);
  if (lines.isEmpty() || times.isEmpty()) {
    out.specimens = std::move(specimens);
    return out;
  }
  const double interval = seconds / double(times.size());
  for (const QList<RawText>& c : cluster(lines))
    if (std::optional<TextSystem> s = describe(c, specimens, interval, seconds))
      out.systems.append(*s);
  std::stable_sort(
      out.systems.begin(), out.systems.end(),
      [](const TextSystem& a, const TextSystem& b) { return a.coverage > b.coverage; });
  out.specimens = std::move(specimens);
  return out;
}

SystemsReading::SystemsReading(double seconds) : seconds_(seconds) {}

void SystemsReading::add(double time, const QImage& frame) {
  const bool same = !lastFrame_.isNull() && looksTheSame(frame, lastFrame_);
  if (!same) {
    batch_.append(frame);
    lastFrame_ = frame;
  }
  waiting_.append({time, batch_.size() - 1});  // −1: the last frame of the batch before
  if (batch_.size() >= kSystemsReadBatch) startBatch();
}

void SystemsReading::startBatch() {
  if (waiting_.isEmpty()) return;
  reading_.push_back(Batch{TextRecognizer::recognizeLater(batch_, frameReading()),
                           std::move(batch_), std::move(waiting_)});
  batch_.clear();
  waiting_.clear();
  while (reading_.size() > size_t(kSystemsBatchesAhead)) settleFirst();
}

void SystemsReading::settleFirst() {
  Batch batch = std::move(reading_.front());
  reading_.pop_front();
  const QList<QList<TextRecognizer::Line>> read = batch.reading.take();
  for (const auto& [time, index] : batch.waiting) {
    const QList<TextRecognizer::Line> kept =
        index < 0 ? lastLines_ : keptLines(read.value(index), kSystemsFloor);
    const QImage& image = index < 0 ? lastRead_ : batch.frames[index];
    for (const TextRecognizer::Line& line : kept) {
      const RawText raw{time, line.box, line.text, line.confidence, int(kept.size())};
      lines_.append(raw);
      offer(specimens_, raw, image);
    }
  }
  if (!batch.frames.isEmpty()) {
    lastLines_ = keptLines(read.value(batch.frames.size() - 1), kSystemsFloor);
    lastRead_ = batch.frames.last();
  }
}

SystemsRead SystemsReading::finish() {
  startBatch();
  while (!reading_.empty()) settleFirst();
  return systemsOf(lines_, std::move(specimens_), seconds_);
}

SystemsRead readTextSystems(const QString& path, double seconds, const CancelFlag& cancel) {
  const QList<double> times = systemFrameTimes(seconds);
  if (times.isEmpty()) return {};
  FrameGrabber::Options options;
  options.maxSide = kSystemFrameSide;
  options.cancel = cancel;
  MediaResult<FrameGrabber> opened = FrameGrabber::open(path, options);
  if (!opened) return {};
  SystemsReading reading(seconds);
  for (const double t : times) {
    if (cancel.isCancelled()) break;
    if (MediaResult<FrameGrabber::Grab> grab = opened->frame(t))
      reading.add(grab->seconds, grab->image);
  }
  return reading.finish();
}

}  // namespace StyleReference
