#include "Engine/StyleReference/OnScreenText.h"

#include "Engine/Sound/Decimals.h"
#include "Engine/StyleReference/FrameLikeness.h"
#include "Engine/StyleReference/TypeLook.h"

#include <QChar>

#include <algorithm>

namespace StyleReference {

namespace {

constexpr double kLowestLine = 0.012;
constexpr double kTallestLine = 0.35;
constexpr double kWidestLine = 0.98;
constexpr double kWordFloor = 0.4;
constexpr int kFewestLetters = 3;
constexpr int kSampleFrameLines = 5;  // frames with more give no samples
constexpr int kDenseLines = 5;
constexpr int kSamples = 8;

using Decimals::r3;

int letterCount(const QString& text) {
  int letters = 0;
  for (const char32_t c : text.toUcs4())
    if (QChar::isLetter(c)) ++letters;
  return letters;
}

double midY(const QRectF& box) { return box.top() + box.height() / 2; }

}  // namespace

TextRecognizer::Options frameReading() {
  TextRecognizer::Options options;
  options.upscale = TextRecognizer::frameUpscale();
  options.invertedPass = true;
  options.localThreshold = true;
  return options;
}

bool keepsLine(const TextRecognizer::Line& line, double floor) {
  return line.box.height() > kLowestLine && line.box.height() < kTallestLine &&
         line.box.width() < kWidestLine && line.confidence > floor &&
         line.wordConfidence > kWordFloor && letterCount(line.text) >= kFewestLetters;
}

QList<TextRecognizer::Line> keptLines(const QList<TextRecognizer::Line>& lines, double floor) {
  QList<TextRecognizer::Line> kept;
  for (const TextRecognizer::Line& line : lines)
    if (keepsLine(line, floor)) kept.append(line);
  return kept;
}

QList<QList<TextRecognizer::Line>> readLines(const QList<QImage>& images, double floor) {
  // Only the frames that differ from the last one read go to the reader;
  // each other frame takes that one's reading.
  QList<QImage> distinct;
  QList<qsizetype> readingOf;
  readingOf.reserve(images.size());
  for (const QImage& image : images) {
    if (distinct.isEmpty() || !looksTheSame(image, distinct.last())) distinct.append(image);
    readingOf.append(distinct.size() - 1);
  }
  QList<QList<TextRecognizer::Line>> read = TextRecognizer::recognizeAll(distinct, frameReading());
  for (QList<TextRecognizer::Line>& lines : read) lines = keptLines(lines, floor);
  QList<QList<TextRecognizer::Line>> out;
  out.reserve(images.size());
  for (const qsizetype i : readingOf) out.append(read.value(i));
  return out;
}

Typography typography(const QList<std::pair<double, QImage>>& frames) {
  QList<QImage> images;
  images.reserve(frames.size());
  for (const auto& frame : frames) images.append(frame.second);
  return typographyOf(images, readLines(images, kSummaryFloor));
}

Typography typographyOf(const QList<QImage>& images,
                        const QList<QList<TextRecognizer::Line>>& lines) {
  Typography out;
  const qsizetype n = std::min(images.size(), lines.size());
  if (n == 0) return out;

  QList<bool> hasText;
  int textFrames = 0, denseFrames = 0;
  QList<double> heights, positions;
  QList<std::pair<double, QString>> samples;
  std::optional<qsizetype> prominentFrame;
  TextRecognizer::Line prominent;
  double prominentScore = 0;

  for (qsizetype i = 0; i < n; ++i) {
    const QList<TextRecognizer::Line>& frameLines = lines[i];
    const bool text = !frameLines.isEmpty();
    hasText.append(text);
    if (text) ++textFrames;
    if (text && frameLines.size() >= kDenseLines) ++denseFrames;
    for (const TextRecognizer::Line& line : frameLines) {
      heights.append(line.box.height());
      positions.append(1 - midY(line.box));
    }
    if (frameLines.size() > kSampleFrameLines) continue;
    for (const TextRecognizer::Line& line : frameLines) {
      samples.append({line.box.height(), line.text});
      const double score = line.box.height() * line.confidence;
      if (score > prominentScore) {  // the first line needs a score above 0
        prominentScore = score;
        prominent = line;
        prominentFrame = i;
      }
    }
  }

  std::stable_sort(samples.begin(), samples.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [height, text] : samples) {
    if (out.sampleStrings.size() >= kSamples) break;
    if (!out.sampleStrings.contains(text)) out.sampleStrings.append(text);
  }
  int capitals = 0, letters = 0;
  for (const QString& text : out.sampleStrings) {
    const auto [c, l] = capitalsAndLetters(text);
    capitals += c;
    letters += l;
  }
  out.upperCaseRatio = letters > 0 ? r3(double(capitals) / letters) : 0;
  out.coverage = r3(double(textFrames) / double(n));
  const auto mean = [](const QList<double>& values) {
    if (values.isEmpty()) return 0.0;
    double sum = 0;
    for (double v : values) sum += v;
    return sum / double(values.size());
  };
  out.meanLineHeight = r3(mean(heights));
  out.meanY = r3(mean(positions));

  int followed = 0, withText = 0;
  for (qsizetype i = 0; i + 1 < n; ++i) {
    if (!hasText[i]) continue;
    ++withText;
    if (hasText[i + 1]) ++followed;
  }
  if (withText > 0) out.persistence = r3(double(followed) / withText);
  if (textFrames > 0) out.denseTextRatio = r3(double(denseFrames) / textFrames);
  if (prominentFrame) out.look = typeLook(images[*prominentFrame], prominent.box, prominent.text);
  return out;
}

}  // namespace StyleReference
