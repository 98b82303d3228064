#include "Engine/Motion/MotionLint.h"

#include "Engine/Model/MotionJson.h"
#include "Engine/Motion/MotionAddressing.h"
#include "Engine/Motion/MotionLayerEvaluation.h"
#include "Engine/Motion/MotionLintEstimates.h"
#include "Engine/Motion/MotionMeter.h"
#include "Engine/Motion/MotionRamps.h"

#include <algorithm>
#include <cmath>
#include <map>

QJsonObject MotionIssue::toJson() const {
  QJsonObject o{{QStringLiteral("severity"), severity},
                {QStringLiteral("rule"), rule},
                {QStringLiteral("fix"), fix}};
  if (layer) o.insert(QStringLiteral("layer"), *layer);
  return o;
}

MotionIssue MotionIssue::fromJson(const JsonReader& reader) {
  MotionIssue issue;
  issue.severity = reader.requireString(QStringLiteral("severity"));
  issue.layer = MotionJson::optionalInt(reader, QStringLiteral("layer"));
  issue.rule = reader.requireString(QStringLiteral("rule"));
  issue.fix = reader.requireString(QStringLiteral("fix"));
  return issue;
}

namespace MotionLint {

namespace {

using Easing = MotionAnimation::Easing;
using Kind = MotionLayer::Kind;
using Property = MotionAnimation::Property;

const QString kError = QStringLiteral("error");
const QString kWarn = QStringLiteral("warn");

constexpr double kGone = 0.02;  // at or below this a layer no longer shows
constexpr double kUnsettled = 0.005;
constexpr double kBouncyDamping = 0.35;
constexpr double kWideOvershoot = 0.12;
constexpr double kReadableSize = 0.035;
constexpr double kSafeMargin = 0.05;
constexpr double kBreathe = 0.6;
constexpr double kHardStopFrom = 1.5;  // seconds; shorter pieces may cut
constexpr int kQueue = 3;              // layers starting on one frame that read as a queue
constexpr double kPushRatio = 1.3;
constexpr double kShortestPush = 0.5;
constexpr double kHeavyGrain = 0.6;

struct Scope {
  double D;    // seconds, at least 0.2
  double F;    // frames per second, at least 1
  double fps;  // as given
  QSizeF canvas;
};

QString number(double v, int decimals) { return QString::number(v, 'f', decimals); }

QString wholeNumber(double v) { return QString::number(std::round(v), 'f', 0); }

QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

bool stillVisibleAtEnd(const MotionLayer& layer, const Scope& s) {
  const double end = s.D - 0.5 / s.F;
  for (Property p : {Property::opacity, Property::scale, Property::reveal})
    if (!(MotionLayerEvaluation::performed(layer, p, end, s.D) > kGone)) return false;
  return MotionRamps::chain(layer.animations, Property::width, 1.0, end) > kGone;
}

bool hasExit(const MotionLayer& layer, double D) {
  return std::any_of(layer.animations.begin(), layer.animations.end(),
                     [D](const MotionAnimation& a) { return isExit(a, D); });
}

// Edges that only touch do not overlap.
bool overlaps(const QRectF& a, const QRectF& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom();
}

// Edges may touch.
bool contains(const QRectF& outer, const QRectF& inner) {
  return inner.left() >= outer.left() && inner.right() <= outer.right() &&
         inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}

double dampingRatio(const MotionAnimation& a) {
  const double d = a.springDamping ? std::max(*a.springDamping, 0.1) : 10.0;
  const double k = std::max(a.springStiffness.value_or(100.0), 1.0);
  return d / (2 * std::sqrt(k));
}

void rampChecks(const MotionLayer& top, int index, QList<MotionIssue>& out) {
  std::optional<double> worst;
  bool bounces = false, wide = false, flat = false;
  for (const MotionLayer& layer : MotionAddressing::allLayers(top)) {
    for (const MotionAnimation& a : layer.animations) {
      if (a.loop) continue;
      if (a.easing == Easing::spring) {
        const double r = springResidual(a);
        if (r > kUnsettled) worst = std::max(worst.value_or(r), r);
        if (dampingRatio(a) < kBouncyDamping) bounces = true;
      }
      if (a.easing == Easing::overshoot && a.overshootBy && *a.overshootBy > kWideOvershoot)
        wide = true;
      if (isEntrance(a) && (a.easing == Easing::linear || a.easing == Easing::easeInOut))
        flat = true;
    }
  }
  if (worst)
    out.append({kError, index, QStringLiteral("unsettled-spring"),
                QStringLiteral("A spring is still ") + wholeNumber(*worst * 100) +
                    QStringLiteral("% off target when its ramp ends, so it would stop mid-bounce. "
                                   "Raise springDamping to at least 4 (13 with stiffness 160 is a "
                                   "snappy hit), or use easing \"overshoot\".")});
  if (bounces)
    out.append({kWarn, index, QStringLiteral("multi-bounce"),
                QStringLiteral("This spring bounces more than once. At most ONE overshoot: use "
                               "easing \"overshoot\" (overshootBy 0.04-0.10) or raise "
                               "springDamping.")});
  if (wide)
    out.append({kWarn, index, QStringLiteral("wide-overshoot"),
                QStringLiteral("overshootBy above 0.12 reads as cartoon. Keep it 0.04-0.10.")});
  if (flat)
    out.append({kWarn, index, QStringLiteral("flat-entrance"),
                QStringLiteral("An entrance uses linear/easeInOut. Entrances are expoOut or slam "
                               "(overshoot for one pop); linear and easeInOut are for camera "
                               "tethers and loops only.")});
}

void readability(const MotionLayer& top, int index, QList<MotionIssue>& out) {
  for (const MotionLayer& layer : MotionAddressing::allLayers(top)) {
    if (layer.kind != Kind::text || !(layer.sizeRel < kReadableSize)) continue;
    if (layer.text.value_or(QString()).isEmpty()) continue;
    out.append({kWarn, index, QStringLiteral("unreadable"),
                QStringLiteral("Text at sizeRel ") + shortest(layer.sizeRel) +
                    QStringLiteral(" is unreadable on a phone. Use sizeRel >= 0.035.")});
    return;
  }
}

// Whether any box sampled every 3 frames overlaps the canvas; a layer whose
// box cannot be estimated at time 0 counts as in frame.
bool entersFrame(const MotionLayer& layer, const Scope& s) {
  const QRectF frame(0, 0, s.canvas.width(), s.canvas.height());
  if (!estimatedBounds(layer, 0, s.canvas)) return true;
  const double step = 3 / s.F;
  for (qint64 i = 0;; ++i) {
    const double t = i * step;
    if (!(t <= s.D + 1e-9)) break;
    const std::optional<QRectF> box = estimatedBounds(layer, t, s.canvas);
    if (box && overlaps(*box, frame)) return true;
  }
  return false;
}

bool restsInsideSafeArea(const MotionLayer& layer, const Scope& s) {
  const std::optional<QRectF> box = estimatedBounds(layer, restTime(layer, s.D), s.canvas);
  if (!box) return true;
  const double W = s.canvas.width(), H = s.canvas.height();
  const QRectF safe(kSafeMargin * W, kSafeMargin * H, W - 2 * kSafeMargin * W,
                    H - 2 * kSafeMargin * H);
  // Shrunk by a pixel on every side; a box narrower than 2 pixels shrinks
  // to its centre line.
  QRectF inner = box->adjusted(1, 1, -1, -1);
  if (inner.width() < 0) inner = QRectF(box->center().x(), inner.top(), 0, inner.height());
  if (inner.height() < 0) inner = QRectF(inner.left(), box->center().y(), inner.width(), 0);
  return contains(safe, inner);
}

void layerChecks(const MotionSpec& spec, const MotionLayer& layer, int index, const Scope& s,
                 QList<MotionIssue>& out) {
  if (!MotionMeter::everChanges(layer, s.D, s.fps))
    out.append(
        {kError, index, QStringLiteral("static-layer"),
         QStringLiteral("Nothing about this layer ever changes: it cuts on with the clip and "
                        "cuts off with it. Give it an entrance (a delivery, text units, or an "
                        "expoOut ramp on opacity/scale/reveal), a hold, and an exit — or "
                        "animate the group it sits in.")});
  rampChecks(layer, index, out);
  readability(layer, index, out);
  if (layer.unit && *layer.unit != QLatin1String("letter") &&
      *layer.unit != QLatin1String("word") && *layer.unit != QLatin1String("line"))
    out.append({kWarn, index, QStringLiteral("unknown-unit"),
                QStringLiteral("unit must be letter, word or line.")});
  if (layer.kind == Kind::group) return;

  if (!entersFrame(layer, s)) {
    out.append({kError, index, QStringLiteral("off-frame"),
                QStringLiteral("This layer never enters the frame. Put x/y inside 0-1 (y grows "
                               "down) or animate it in.")});
  } else if (layer.kind == Kind::text && !restsInsideSafeArea(layer, s)) {
    out.append({kWarn, index, QStringLiteral("safe-margin"),
                QStringLiteral("Resting text crosses the 5% safe margin. Pull it inside x "
                               "0.05-0.95, y 0.05-0.95 or shrink sizeRel/maxWidthRel.")});
  }

  const bool exits = hasExit(layer, s.D);
  if (!exits && !spec.persistent && layer.kind != Kind::web && stillVisibleAtEnd(layer, s))
    out.append({kWarn, index, QStringLiteral("no-exit"),
                QStringLiteral("Nothing takes this layer off. Arrive, breathe, exit: add an exit "
                               "(opacity to 0 on expoIn, 60-70% of the entrance length) ending at "
                               "durationSeconds.")});

  std::optional<double> arrived, leaving;
  bool tooFast = false;
  for (const MotionAnimation& a : layer.animations) {
    if (isEntrance(a)) {
      arrived = std::max(arrived.value_or(a.endSec), a.endSec);
      if (!a.loop && a.endSec - a.startSec < 4 / s.F - 0.000001) tooFast = true;
    }
    if (isExit(a, s.D)) leaving = std::min(leaving.value_or(a.startSec), a.startSec);
  }
  if (arrived && leaving && *leaving > *arrived - 0.01 && *leaving - *arrived < kBreathe)
    out.append({kWarn, index, QStringLiteral("no-breathe"),
                QStringLiteral("Only ") + number(*leaving - *arrived, 2) +
                    QStringLiteral("s between arriving and leaving. Hold at least 0.6s.")});
  if (tooFast)
    out.append({kWarn, index, QStringLiteral("too-fast"),
                QStringLiteral("An entrance shorter than 4 frames reads as a cut, not a move. UI "
                               "hits 6-10f, text 10-18f.")});
}

void documentChecks(const MotionSpec& spec, const Scope& s, const UnmarkedTextTest& hasUnmarkedText,
                    QList<MotionIssue>& out) {
  QList<const MotionLayer*> visible;
  for (const MotionLayer& layer : spec.layers)
    if (!layer.isMaskSource) visible.append(&layer);

  if (!spec.persistent && s.D >= kHardStopFrom && !visible.isEmpty() &&
      std::all_of(visible.begin(), visible.end(), [&s](const MotionLayer* l) {
        return l->kind != Kind::web && !hasExit(*l, s.D) && stillVisibleAtEnd(*l, s);
      }))
    out.append({kError, std::nullopt, QStringLiteral("hard-stop"),
                QStringLiteral("Nothing in this piece ever leaves, so the clip ends on a hard cut "
                               "of everything at once. Give the layers exits ending at "
                               "durationSeconds (opacity to 0 on expoIn, 60-70% of the entrance "
                               "length; a bar shrinks back with width to 0). If this is a "
                               "watermark meant to live for the whole video, set \"persistent\": "
                               "true on the spec.")});

  // The earliest start frame shared by enough layers is the one named.
  std::map<double, int> startFrames;
  for (const MotionLayer* layer : visible)
    if (const std::optional<double> start = firstEntranceStart(*layer))
      ++startFrames[std::round(*start * s.fps)];
  for (const auto& [frame, count] : startFrames) {
    if (count < kQueue) continue;
    out.append({kWarn, std::nullopt, QStringLiteral("entrance-queue"),
                QString::number(count) + QStringLiteral(" layers start on the same frame (") +
                    wholeNumber(frame) +
                    QStringLiteral("). Stagger siblings 1-4 frames; nothing in a group starts on "
                                   "the same frame.")});
    break;
  }

  if (spec.camera) {
    QList<MotionAnimation> pushes;
    for (const MotionAnimation& a : spec.camera->animations)
      if (a.property == Property::scale && !a.loop) pushes.append(a);
    if (pushes.size() >= 2)
      out.append({kWarn, std::nullopt, QStringLiteral("camera-busy"),
                  QStringLiteral("The camera pushes ") + QString::number(pushes.size()) +
                      QStringLiteral(" times. At most one push per shot.")});
    for (const MotionAnimation& push : pushes) {
      const double ratio =
          std::max(push.from, push.to) / std::max(std::min(push.from, push.to), 0.01);
      const double length = push.endSec - push.startSec;
      if (!(ratio > kPushRatio || length < kShortestPush)) continue;
      out.append({kWarn, std::nullopt, QStringLiteral("camera-push"),
                  QStringLiteral("A push-in is 1.2-5% scale over 0.8-2.5s. This one is ") +
                      number((ratio - 1) * 100, 0) + QStringLiteral("% over ") + number(length, 2) +
                      QStringLiteral("s.")});
    }
  }

  if (spec.surface && spec.surface->grain && *spec.surface->grain > kHeavyGrain)
    out.append({kWarn, std::nullopt, QStringLiteral("heavy-grain"),
                QStringLiteral("Grain above 0.6 reads as noise. 0.15-0.35 reads as film.")});

  const QList<MotionAddressing::AddressedLayer> all = MotionAddressing::addressedLayers(spec);
  for (qsizetype i = 0; i < all.size(); ++i) {
    const MotionAddressing::AddressedLayer& a = all[i];
    if (a.layer.kind != Kind::web || !hasUnmarkedText(a.layer.html.value_or(QString()))) continue;
    out.append(
        {kWarn, a.path.size() == 1 ? std::optional<int>(a.path[0]) : std::nullopt,
         QStringLiteral("web-not-editable"),
         QStringLiteral("Layer ") + QString::number(i) +
             QStringLiteral(": this document shows words but none carry data-qor-text=\"Label\", "
                            "so the person cannot change a word without regenerating. Put "
                            "data-qor-text on every element that holds copy (the element with "
                            "the words, not a container) and colours in :root { --qor-accent: #…; "
                            "} variables; both become fields in qor's inspector.")});
  }

  if (looksLikeUIInRects(spec))
    out.append({kWarn, std::nullopt, QStringLiteral("ui-in-rects"),
                QStringLiteral("This reads as software (a window, nav, form or button set) drawn "
                               "with rects and small labels. Rebuild the shot as ONE "
                               "{\"kind\":\"web\",\"html\": ...} layer: real CSS layout, pill "
                               "buttons, browser chrome, portraits, a cursor — framed as large as "
                               "the reference frames it.")});
}

}  // namespace

bool noUnmarkedText(const QString&) { return false; }

QList<MotionIssue> check(const MotionSpec& spec, const QSizeF& canvas, double fps,
                         const std::optional<QString>& description,
                         const UnmarkedTextTest& hasUnmarkedText) {
  QList<MotionIssue> out;
  const Scope s{std::max(spec.durationSeconds, 0.2), std::max(fps, 1.0), fps, canvas};

  if (description) {
    const QStringList words = softwareWords(*description);
    if (!words.isEmpty() && drawsUIWithPrimitives(spec))
      out.append(
          {kError, std::nullopt, QStringLiteral("software-in-rects"),
           QStringLiteral("You described this as software (") + words.join(QStringLiteral(", ")) +
               QStringLiteral(") and drew it with rects/circles. Software is ONE "
                              "{\"kind\":\"web\",\"html\": <complete HTML document>} layer — real "
                              "CSS: the pill with its gradient and 999px radius, the browser "
                              "chrome, the portraits, the cursor — framed as big as the reference "
                              "frames it (a button ~400px wide, a mock filling 45-70% of the "
                              "frame). Keep native layers only for pure type.")});
  }

  for (int i = 0; i < spec.layers.size(); ++i)
    if (!spec.layers[i].isMaskSource) layerChecks(spec, spec.layers[i], i, s, out);

  documentChecks(spec, s, hasUnmarkedText, out);
  return out;
}

}  // namespace MotionLint
