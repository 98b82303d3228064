// "match_font".

#include "Agent/Executor/Tools/Text/FontTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/AppPaths.h"
#include "Platform/FileRead.h"
#include "Platform/Ocr/TextRecognizer.h"
#include "Platform/Workers.h"

#include <qcoro/qcorofuture.h>
#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>

#include <atomic>
#include <cmath>

namespace FontTools {

namespace {

using ToolOutput::fail;
using ToolOutput::json;

// Sources under 1000 px wide are read (and cut) redrawn 1600 px wide.
const TextRecognizer::Upscale kUpscale = TextRecognizer::Upscale::widthBelow(1000, 1600);
constexpr double kTimelineSize = 1920;
constexpr double kMinConfidence = 0.3;
constexpr double kLettersShare = 0.8;                 // of "text"'s letters a line must hold
constexpr qint64 kMaxImageBytes = qint64(256) << 20;  // a specimen or frame file

int letters(const QString& s) {
  return int(std::count_if(s.begin(), s.end(), [](QChar c) { return c.isLetter(); }));
}

// Whether the tool may read `path`: a file of the project, or one in the
// references folder (reference analysis's specimens and downloads).
bool mayRead(const QString& path, const ProjectState& state) {
  if (FrameCapture::belongsToProject(state, path)) return true;
  QString root = FileTools::resolvedPath(AppPaths::dataRoot() + QStringLiteral("/references"));
  if (!root.endsWith(u'/')) root += u'/';
  return FileTools::resolvedPath(path).startsWith(root);
}

struct Prepared {
  std::optional<QString> error;  // the result's error text
  QString words;
  std::optional<FontMatch::Mask> mask;
  int workingHeight = 0;
};

// Crop, upscale, recognition and the ink mask: pure work for the pool.
Prepared prepare(QImage image, std::optional<QString> region, std::optional<QString> given,
                 QString label) {
  Prepared out;
  if (region) {
    const std::variant<QRect, QString> rect = regionRect(*region, image.size());
    if (const QString* e = std::get_if<QString>(&rect)) {
      out.error = *e;
      return out;
    }
    image = image.copy(std::get<QRect>(rect));
  }
  TextRecognizer::Options reading;
  reading.upscale = kUpscale;
  const TextRecognizer::Reading read = TextRecognizer::read(image, reading);
  if (!read.picture.isNull()) image = read.picture;
  out.workingHeight = image.height();

  std::optional<TextRecognizer::Line> best;
  double bestScore = -1;
  for (const TextRecognizer::Line& line : read.lines) {
    if (line.confidence <= kMinConfidence || letters(line.text) < 2) continue;
    const double score = line.confidence * line.box.height();
    if (score > bestScore) {  // the first of equal scores stays
      best = line;
      bestScore = score;
    }
  }
  if (best && given && letters(best->text) < kLettersShare * letters(*given)) best.reset();
  if (!best && !given) {
    out.error = QStringLiteral("No readable text line in ") + label +
                QStringLiteral(". Pass region to point at it, or text if it is a specimen crop.");
    return out;
  }
  out.words = given ? *given : best->text;
  // No measured look in this build: the mask finds the ink by itself.
  const QString separation =
      QStringLiteral("Could not separate the text from its background in ") + label + u'.';
  if (best) {
    const QRect grown = FontMatch::grownRect(best->box, image.size());
    if (grown.isEmpty()) {
      out.error = separation;
      return out;
    }
    out.mask = FontMatch::inkMask(image.copy(grown));
  } else {
    out.mask = FontMatch::inkMask(image);
  }
  if (!out.mask) out.error = separation;
  return out;
}

// The picture file at `path`, read whole within kMaxImageBytes through
// FileRead, which opens without blocking and reads regular files only: a
// named pipe or a device in its place is refused instead of read forever.
QImage readImage(QString path) {
  const FileRead::Result file = FileRead::readAll(path, kMaxImageBytes);
  if (!file.ok()) return {};
  QBuffer buffer;
  buffer.setData(file.bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();
}

// A mask name unique per call, also for calls within one second.
QString maskName() {
  static std::atomic<int> calls{0};
  return QStringLiteral("match-") + QString::number(QDateTime::currentSecsSinceEpoch()) + u'-' +
         QString::number(++calls);
}

bool allUpper(const QString& words) {
  return std::none_of(words.begin(), words.end(), [](QChar c) { return c.isLower(); });
}

QCoro::Task<ToolResult> matchFont(ToolContext context, QJsonObject input) {
  std::optional<QString> path = ToolInput::text(input, "specimenPath");
  if (!path) path = ToolInput::text(input, "path");
  const std::optional<double> at = ToolInput::number(input, "atSeconds");
  std::optional<QString> given = ToolInput::text(input, "text");
  if (given) *given = given->trimmed();
  if (given && given->isEmpty()) given.reset();

  QImage source;
  QString label;
  if (path && !path->isEmpty()) {
    const QString expanded = FileTools::expandTilde(*path);
    if (!mayRead(expanded, context.store->state()))
      co_return fail(QStringLiteral("match_font reads images only from the project's library, "
                                    "its attached sources and the references folder: ") +
                     *path);
    // Named, not a temporary of the co_await: g++ 12 destroys such
    // temporaries' captures twice.
    QFuture<QImage> reading = Workers::fontMatch().run([expanded] { return readImage(expanded); });
    source = co_await reading;
    if (source.isNull()) co_return fail(QStringLiteral("Could not read an image at ") + *path);
    label = QFileInfo(expanded).fileName();
  } else if (at) {
    label = QStringLiteral("timeline @ ") + ToolOutput::decimalText(*at) + u's';
    QCoro::Task<Result<FrameCapture::Rendered>> rendering = FrameCapture::answered(
        FrameCapture::renderedFrame(context.store->state(), *at, kTimelineSize));
    const Result<FrameCapture::Rendered> rendered = co_await std::move(rendering);
    if (!rendered) co_return fail(rendered.error().errorDescription());
    source = rendered->image;
  } else {
    co_return fail(QStringLiteral(
        "Give match_font a specimenPath (from analyze_reference typography.systems), an image "
        "path, or atSeconds for a frame of this project."));
  }

  const std::optional<QString> region = ToolInput::text(input, "region");
  // The text recognition's read takes seconds: on the match's own pool.
  QFuture<Prepared> preparing = Workers::fontMatch().run(
      [source, region, given, label] { return prepare(source, region, given, label); });
  const Prepared prepared = co_await preparing;
  if (prepared.error) co_return fail(*prepared.error);
  const FontMatch::Mask& mask = *prepared.mask;
  const std::optional<QString> inkPath = FontMatch::saveMask(mask, maskName());

  const bool upper = allUpper(prepared.words);
  const bool isTitle = upper || double(mask.height) / std::max(1, prepared.workingHeight) > 0.1;
  const QStringList extra = ToolInput::textList(input, "candidates").value_or(QStringList());
  const int limit = int(ToolInput::clampedInteger(input, "limit", 5, 1, 10));
  const QList<FontMatch::Candidate> ranked =
      co_await FontMatch::rank(mask, prepared.words, 5, isTitle, extra, limit);
  if (ranked.isEmpty()) {
    const QJsonObject none{{"error", QStringLiteral("No candidate rendered against '") +
                                         prepared.words + QStringLiteral("'.")},
                           {"text", prepared.words}};
    co_return json(none);
  }
  const FontMatch::Candidate& best = ranked.first();
  const QList<int> bestWeight{best.weight};
  co_await QorFonts::ensure(best.family, bestWeight, false);  // a failure changes nothing

  QJsonArray matches;
  for (const FontMatch::Candidate& c : ranked) matches.append(c.toJson());
  const QString kind = verdict(best.score);
  QString note;
  if (kind == QLatin1String("match"))
    note = QStringLiteral("Installed ") + best.family +
           QStringLiteral(
               "; pass font/weight/tracking to add_text or "
               "add_captions_from_transcript.");
  else if (kind == QLatin1String("genre"))
    note = best.family + QStringLiteral(
                             " is the right kind of face, not a certain "
                             "identification \u2014 describe it that way to the user.");
  else
    note = QStringLiteral(
        "Low confidence: the specimen is small or busy. Look at it yourself and "
        "re-run with candidates you suspect.");
  const QJsonObject result{
      {"ok", true},
      {"source", label},
      {"text", prepared.words},
      {"verdict", kind},
      {"inkPath", inkPath ? QJsonValue(*inkPath) : QJsonValue(QJsonValue::Null)},
      {"inkSize", QJsonArray{mask.width, mask.height}},
      {"matches", matches},
      {"use",
       QJsonObject{
           {"font", best.family}, {"weight", best.weightName}, {"tracking", best.tracking}}},
      {"note", note}};
  co_return json(result);
}

}  // namespace

std::variant<QRect, QString> regionRect(const QString& region, QSize size) {
  QList<double> numbers;
  for (const QString& piece : region.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const double v = piece.trimmed().toDouble(&ok);
    if (ok && std::isfinite(v)) numbers.append(v);  // "nan" and "inf" are no fractions
  }
  if (numbers.size() != 4) return QStringLiteral("region must be x,y,w,h in 0-1 fractions");
  const double w = size.width(), h = size.height();
  const QRectF wanted(numbers[0] * w, numbers[1] * h, numbers[2] * w, numbers[3] * h);
  // Widened outward to whole pixels; a rounding error of the fractions
  // (0.1 × 1920 = 192.00000000000003) widens nothing. Edges far outside
  // the image are held just outside it first, so that huge fractions
  // still convert to pixels.
  constexpr double kSlack = 1e-6;
  const double far = double(std::max(size.width(), size.height())) + 1;
  const auto held = [far](double v) { return std::clamp(v, -far, 2 * far); };
  const auto down = [&](double v) { return int(std::floor(held(v) + kSlack)); };
  const auto up = [&](double v) { return int(std::ceil(held(v) - kSlack)); };
  const QRect pixels(QPoint(down(wanted.left()), down(wanted.top())),
                     QPoint(up(wanted.right()) - 1, up(wanted.bottom()) - 1));
  const QRect inside = pixels.intersected(QRect(QPoint(0, 0), size));
  if (inside.isEmpty()) return QStringLiteral("region is outside the frame");
  return inside;
}

void registerMatchBody(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "match_font",
          R"(Identifies the typeface of on-screen text by its pixels: renders Google Fonts candidates with the same words at the same size, letter-spaces them to the same width, and ranks them by correlation. Input is either a text line of a reference (a specimen image from analyze_reference's typography systems, or any image or frame path with the words it says) or the project's own canvas (clipId and atSeconds, optionally a region). Returns ranked families with weight, tracking and a 0-1 score: 0.7 or more is a match, 0.45-0.7 the right genre, below that a guess, which you tell the user, showing the specimen. candidates adds your own picks to the catalogue shortlist. The top match is installed and ready for add_text and add_captions_from_transcript. Default 5 results.)",
          {string(
               "specimenPath",
               R"(PNG/JPG of one text line (typography.systems[].specimenPath, or your own crop))"),
           string(
               "text",
               R"(The words in the specimen. Required for an image you cropped yourself; read off the crop)"),
           string("clipId", R"(Or: a clip on the timeline whose picture carries the text)"),
           number("atSeconds", R"(Timeline time to grab the frame at)"),
           string(
               "region",
               R"(Optional x,y,w,h in 0-1 frame fractions to restrict the frame to the text (top-left origin))"),
           array(
               "candidates", "string",
               R"(Extra Google Fonts families to test alongside the catalogue shortlist (your own picks))"),
           number("limit", R"(Ranked results to return, default 5)")}),
      {.body = matchFont});
}

}  // namespace FontTools
