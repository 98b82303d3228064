#include "Agent/Executor/Tools/Picture/ColorTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Color/ClipColour.h"
#include "Engine/Color/ColorCompare.h"
#include "Engine/Color/ColourAdvice.h"
#include "Engine/Color/ReferenceLook.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace ColorTools {

namespace {

using ToolOutput::fail;

using ToolOutput::decimalText;
using ToolOutput::r3;

bool allFinite(const QJsonValue& v) {
  if (v.isDouble()) return std::isfinite(v.toDouble());
  if (v.isArray()) {
    const QJsonArray a = v.toArray();
    return std::all_of(a.begin(), a.end(), [](const QJsonValue& e) { return allFinite(e); });
  }
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    return std::all_of(o.begin(), o.end(), [](const QJsonValue& e) { return allFinite(e); });
  }
  return true;
}

QJsonArray texts(const QStringList& list) {
  QJsonArray out;
  for (const QString& s : list) out.append(s);
  return out;
}

struct Request {
  QPointer<ProjectStore> store;
  QString target;
  std::optional<QString> clipId;
  std::optional<QRectF> region;
  std::optional<SubjectMaskMode> subject;
  bool texture = false;
  std::optional<double> atSeconds;
  double playhead = 0;
  ClipColour::Services colour;
};

// The texture keys of a clip or frame reading, added when a read came back.
QCoro::Task<void> addTexture(const Request& r, double at, QJsonObject& result) {
  if (!r.store) co_return;
  ProjectState now = r.store->state();
  const std::optional<TextureRead> texture =
      co_await ColourAdvice::readTexture(std::move(now), at, r.colour.renderer);
  if (!texture || !r.store) co_return;
  result.insert("texture", encodable(texture->toJson()));
  const auto colour = ReferenceLook::referenceColour(r.store->state());
  if (colour && colour->texture)
    result.insert("textureDeltaToReference",
                  ColourAdvice::textureDelta(*texture, *colour->texture));
}

// ---- reference ---------------------------------------------------------------

ToolResult readReference(const ProjectState& state) {
  const auto read = ReferenceLook::referenceRead(state);
  if (!read)
    return fail(
        QStringLiteral("No reference is measured. analyze_reference (then save_style_profile) "
                       "first."));
  QJsonObject result{{"target", "reference"}, {"read", encodable(read->toJson())}};
  const QList<StyleReference::Look> looks = ReferenceLook::referenceLooks(state);
  if (looks.size() >= 2) {
    QJsonArray rows;
    for (qsizetype i = 0; i < looks.size(); ++i) {
      const StyleReference::Look& look = looks.at(i);
      QJsonArray seconds;
      for (double s : look.seconds.mid(0, 12)) seconds.append(s);
      rows.append(QJsonObject{
          {"index", qint64(i)},
          {"name", look.name},
          {"share", look.share},
          {"seconds", seconds},
          {"read", look.read.read},
          {"texture", look.texture ? QJsonValue(look.texture->read) : QJsonValue(QJsonValue::Null)},
      });
    }
    result.insert("looks", rows);
    result.insert("note",
                  QStringLiteral("The reference has ") + QString::number(looks.size()) +
                      QStringLiteral(" distinct looks; `read` is the dominant one (") +
                      looks.first().name + QStringLiteral(", ") +
                      QString::number(sharePercent(looks.first().share)) +
                      QStringLiteral("% of frames). match_grade picks the nearest look per clip by "
                                     "default, or pass look:<index|word>."));
  }
  const auto colour = ReferenceLook::referenceColour(state);
  if (colour && colour->texture) {
    result.insert("texture", encodable(colour->texture->toJson()));
    QJsonArray kinds;
    for (const ClipEffect& e : colour->texture->effects())
      kinds.append(clipEffectKindRawValue(e.kind));
    result.insert("textureEffects", kinds);
  }
  return ToolResult::fromJson(result);
}

// ---- all ----------------------------------------------------------------------

QCoro::Task<ToolResult> readAllClips(Request r) {
  QList<VideoClip> sorted;
  for (const VideoClip& c : r.store->state().clips) sorted.append(c);
  std::stable_sort(sorted.begin(), sorted.end(), [](const VideoClip& a, const VideoClip& b) {
    return a.timelineStart < b.timelineStart;
  });
  QList<VideoClip> v1;
  for (const VideoClip& c : sorted)
    if (c.track == 0) v1.append(c);
  const QHash<QUuid, ColorRead> reads =
      co_await ClipColour::readAll(r.store, v1, r.subject, r.colour);

  QJsonArray rows;
  QList<ColorRead> found;
  for (const VideoClip& c : v1) {
    const auto it = reads.constFind(c.id);
    if (it == reads.constEnd()) continue;
    const ColorRead& read = it.value();
    found.append(read);
    rows.append(QJsonObject{
        {"clipId", uuidText(c.id)},
        {"name", c.name},
        {"start", r3(c.timelineStart)},
        {"median", read.median},
        {"black", read.blackPoint},
        {"white", read.whitePoint},
        {"warmth", read.warmth},
        {"greenMagenta", read.greenMagenta},
        {"sat", read.saturation},
        {"shadows", read.shadows.name},
        {"highlights", read.highlights.name},
        {"skinOffset", read.skin ? QJsonValue(read.skin->offset) : QJsonValue(QJsonValue::Null)},
        {"read", read.read},
    });
  }
  if (found.isEmpty()) co_return fail(QStringLiteral("No V1 footage to read"));
  const auto spreadOf = [&](double ColorRead::*field) {
    const auto [lo, hi] = std::minmax_element(
        found.begin(), found.end(),
        [field](const ColorRead& a, const ColorRead& b) { return a.*field < b.*field; });
    return r3((*hi).*field - (*lo).*field);
  };
  const double median = spreadOf(&ColorRead::median);
  const double warmth = spreadOf(&ColorRead::warmth);
  const double saturation = spreadOf(&ColorRead::saturation);
  co_return ToolResult::fromJson(QJsonObject{
      {"target", "all"},
      {"clips", rows},
      {"spread", QJsonObject{{"median", median}, {"warmth", warmth}, {"saturation", saturation}}},
      {"verdict", spreadVerdict(median, warmth)},
  });
}

// ---- clip ---------------------------------------------------------------------

QCoro::Task<ToolResult> readClip(Request r) {
  const int index = r.clipId ? EditTools::clipIndexByText(r.store->state(), *r.clipId) : -1;
  if (index < 0) co_return fail(QStringLiteral("clipId required for target clip"));
  const VideoClip clip = r.store->state().clips.at(index);
  const std::optional<ColorRead> read =
      co_await ClipColour::read(r.store, clip, r.subject, r.region, r.colour);
  if (!read) co_return fail(QStringLiteral("Could not render ") + clip.name);
  if (!r.store) co_return fail(QStringLiteral("Could not render ") + clip.name);
  QJsonObject result{{"target", "clip"},
                     {"clipId", *r.clipId},
                     {"name", clip.name},
                     {"read", encodable(read->toJson())},
                     {"suggestedMoves", texts(ColourAdvice::suggest(*read))}};
  if (r.texture) {
    const QList<double> times = ClipColour::sampleTimes(r.store->state(), clip);
    co_await addTexture(r, times.isEmpty() ? clip.timelineStart : times.first(), result);
  }
  if (!r.store) co_return ToolResult::fromJson(result);
  if (const auto ref = ReferenceLook::referenceRead(r.store->state())) {
    const ColorRead::Seam seam = read->seam(*ref);
    result.insert(
        "deltaToReference",
        QJsonObject{
            {"median", r3(ref->median - read->median)},
            {"warmth", r3(ref->warmth - read->warmth)},
            {"saturation", r3(ref->saturation - read->saturation)},
            {"shadowsCast", read->shadows.name + QStringLiteral(" → ") + ref->shadows.name},
            {"highlightsCast",
             read->highlights.name + QStringLiteral(" → ") + ref->highlights.name},
            {"deltaE", seam.deltaE},
            {"toneGap", seam.toneGap},
            {"hueOverlap", seam.hueOverlap},
            {"verdict", seam.verdict},
        });
  }
  co_return ToolResult::fromJson(result);
}

// ---- frame --------------------------------------------------------------------

QCoro::Task<ToolResult> readFrame(Request r) {
  const double t = r.atSeconds.value_or(r.playhead);
  ProjectState state = r.store->state();
  QImage matte;
  if (r.subject) {
    for (const VideoClip& c : state.clips) {
      if (c.track != 0 || !(c.timelineStart <= t && t < c.timelineEnd())) continue;
      matte = r.colour.matte(c.sourceURL, c.sourceTime(t), *r.subject);
      break;
    }
  }
  const std::optional<QRectF> region = r.region;
  QFuture<std::optional<ColorRead>> pending = ClipColour::onWorker<std::optional<ColorRead>>(
      [renderer = r.colour.renderer, state = std::move(state), t, matte,
       region]() -> std::optional<ColorRead> {
        const ClipColour::Frame frame =
            ClipColour::render(renderer, state, t, ClipColour::kReadSize);
        if (!frame.image) return std::nullopt;
        return ColorRead::measure(*frame.image, region, matte.isNull() ? nullptr : &matte);
      });
  const std::optional<ColorRead> read = co_await pending;
  if (!read)
    co_return fail(QStringLiteral("Could not render a frame at ") + decimalText(t) +
                   QStringLiteral("s"));
  QJsonObject result{{"target", "frame"},
                     {"atSeconds", r3(t)},
                     {"read", encodable(read->toJson())},
                     {"suggestedMoves", texts(ColourAdvice::suggest(*read))}};
  if (r.texture) co_await addTexture(r, t, result);
  co_return ToolResult::fromJson(result);
}

QCoro::Task<ToolResult> readColor(ToolContext context, QJsonObject input) {
  Request r;
  r.store = context.store;
  r.clipId = ToolInput::text(input, QStringLiteral("clipId"));
  r.target = ToolInput::text(input, QStringLiteral("target"))
                 .value_or(r.clipId ? QStringLiteral("clip") : QStringLiteral("frame"));
  if (const auto region = ToolInput::text(input, QStringLiteral("region")))
    r.region = parseRegion(*region);
  if (const auto subject = ToolInput::text(input, QStringLiteral("subject")))
    r.subject = ToolServices::of(context).storeEdits.subjectMode(QJsonValue(*subject));
  r.texture = ToolInput::boolean(input, QStringLiteral("texture")).value_or(false);
  r.atSeconds = ToolInput::number(input, QStringLiteral("atSeconds"));
  r.playhead = context.playback ? context.playback->playheadOnGrid() : 0.0;
  r.colour = ToolServices::of(context).colour;

  if (r.target == u"reference") co_return readReference(context.store->state());
  if (r.target == u"all") co_return co_await readAllClips(r);
  if (r.target == u"clip") co_return co_await readClip(r);
  co_return co_await readFrame(r);
}

}  // namespace

std::optional<QRectF> parseRegion(const QString& text) {
  QList<double> numbers;
  for (QString piece : text.split(u',', Qt::SkipEmptyParts)) {
    while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
      piece.remove(0, 1);
    while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t')) piece.chop(1);
    bool ok = false;
    const double value = piece.toDouble(&ok);
    if (ok) numbers.append(value);
  }
  if (numbers.size() != 4) return std::nullopt;
  if (!std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString spreadVerdict(double median, double warmth) {
  if (median > 12 || warmth > 20)
    return QStringLiteral("The shots do not sit together yet (median spread ") +
           decimalText(median) + QStringLiteral(" IRE, warmth spread ") + decimalText(warmth) +
           QStringLiteral(
               "). Balance each clip to a common neutral first — match_grade with "
               "matchClipId on the best-exposed shot, or to the reference — then put "
               "one look on all of them.");
  return QStringLiteral(
      "The shots already sit within a stop and a hair of each other; a single "
      "shared look will hold.");
}

int sharePercent(double share) {
  const double clamped = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
  return int(std::trunc(clamped * 100));
}

QJsonObject encodable(const QJsonObject& json) { return allFinite(json) ? json : QJsonObject{}; }

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "read_color",
          R"(Reads a clip, the reference or one moment the way a colourist reads scopes: median, black and white IRE, working range, warmth, green/magenta, saturation, the cast in each tonal zone (split tone), dominant hues, and where skin sits against the skin line, with a read in words and a suggested move. It measures the picture AS RENDERED, grade included, so it also verifies a grade. Targets:
- "clip": three frames combined;
- "all": every V1 clip, one row each, plus the spread between them;
- "reference": the active look's measured read, which also lists every look of the reference with the seconds where each shows, and its texture read (grain by tonal zone, bloom and halation, vignette, letterbox);
- "frame": one moment (atSeconds).
Default: "clip" when clipId is given, else the frame at the playhead. texture true also reads grain, bloom and vignette off a full-size 1080 render of the frame (slower) and diffs them against the reference. Fast: call it before grading and again after.)",
          {string(
               "target",
               R"(clip|all|reference|frame (default: clip if clipId given, else frame at the playhead))"),
           string("clipId", R"(Footage clip id (target clip))"),
           number("atSeconds", R"(Timeline time (target frame))"),
           string(
               "region",
               R"(Optional 'x,y,w,h' canvas fractions (y down) to read a part of the frame — a face, a wall, the sky)"),
           string(
               "subject",
               R"(Optional: read only INSIDE the subject matte ('person' or a tracked subject) — the honest way to read skin)"),
           boolean(
               "texture",
               R"(Also read grain, bloom and vignette off a full-size render of the frame (default false))")}),
      {.body = readColor});
}

}  // namespace ColorTools
