#include "Engine/MotionRenderer/MotionHitTest.h"

#include "Engine/Model/ModelJson.h"
#include "Engine/WebMotion/Elements.h"
#include "Engine/WebMotion/WebSlots.h"

#include <QStringList>

#include <algorithm>

namespace MotionHitTest {
namespace {

using Kind = MotionLayer::Kind;

// A rectangle holds a point on its minimum edges, not on its maximum ones;
// an empty one holds nothing.
bool holds(const QRectF& r, QPointF p) {
  if (!(r.width() > 0) || !(r.height() > 0)) return false;
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

QRectF fractions(const QRectF& box, QSize canvas) {
  const double W = canvas.width();
  const double H = canvas.height();
  return QRectF(box.x() / W, box.y() / H, box.width() / W, box.height() / H);
}

// The element targets of a web layer's box (see targets()).
void appendElements(QList<Target>& out, const Target& whole,
                    const WebMotionBaker::Elements& elements, const WebMotionBaker::Job& job,
                    const MotionLayer& layer, const MotionRenderer::HitBox& box, QSize canvas,
                    double elementTime) {
  const double t = std::clamp(elementTime, 0.0, job.duration);
  const QRectF E = box.localExtent;
  const double W = job.width, H = job.height;
  const QRectF L = box.placement.mapRect(E);
  std::optional<QSizeF> perFrac;
  if (L.width() > 0 && L.height() > 0)
    perFrac = QSizeF(W / (L.width() / canvas.width()), H / (L.height() / canvas.height()));
  const QList<WebSlots::TextSlot> marked = WebSlots::textSlots(layer.html.value_or(QString()));
  for (const WebMotionBaker::Elements::Element& e : elements.elements) {
    const std::optional<QRectF> r = elements.rect(e.label, t, job.fps);
    if (!r || !(r->width() > 0) || !(r->height() > 0)) continue;
    // Document pixels (top left, y down) into the layer's drawn extent.
    const QRectF local(E.x() + E.width() * r->x() / W, E.y() + E.height() * r->y() / H,
                       E.width() * r->width() / W, E.height() * r->height() / H);
    Target target = whole;
    target.element = e.label;
    target.isText = e.isText;
    target.text.reset();
    if (e.isText)
      for (const WebSlots::TextSlot& slot : marked)
        if (slot.label == e.label) {
          target.text = slot.value;
          break;
        }
    target.rect = fractions(box.placement.mapRect(local), canvas);
    target.docPxPerFrac = perFrac;
    out.append(target);
  }
}

}  // namespace

QString Target::id() const {
  QStringList indices;
  for (int i : path) indices << QString::number(i);
  return uuidText(motionID) + u'/' + indices.join(u'.') + u'/' + element.value_or(QString());
}

QList<Target> targets(const QList<MotionClip>& motions, QSize canvas, double time,
                      const MotionRenderer::AssetURLProvider& assetURL,
                      const MotionRenderer::Painters& painters) {
  QList<Target> out;
  if (canvas.width() <= 0 || canvas.height() <= 0) return out;
  QList<const MotionClip*> clips;
  for (const MotionClip& m : motions) clips << &m;
  std::stable_sort(clips.begin(), clips.end(),
                   [](const MotionClip* a, const MotionClip* b) { return a->track < b->track; });
  for (const MotionClip* clip : clips) {
    const double d = clip->spec.durationSeconds >= 0.2 ? clip->spec.durationSeconds : 0.2;
    if (!(clip->timelineStart <= time && time < clip->timelineStart + d)) continue;
    const double local = time - clip->timelineStart;
    for (const MotionRenderer::HitBox& box :
         MotionRenderer::hitBoxes(clip->spec, local, canvas, assetURL, painters)) {
      if (box.copy != 0) continue;
      const std::optional<ScopedLayer> found = layer(box.path, clip->spec);
      if (!found) continue;
      const MotionLayer& l = found->layer;
      if (l.kind != Kind::image && l.kind != Kind::text && l.kind != Kind::rect &&
          l.kind != Kind::circle && l.kind != Kind::web)
        continue;
      Target t;
      t.motionID = clip->id;
      t.path = box.path;
      t.isText = l.kind == Kind::text;
      if (l.kind != Kind::web) t.text = l.text;
      t.rect = fractions(box.placement.mapRect(box.localExtent), canvas);
      if (l.kind == Kind::web) {
        // One target per element box of the baked document, or the whole
        // layer when its elements cannot be read.
        const WebMotionBaker::Job job(l, canvas, found->scopeDuration);
        const std::optional<WebMotionBaker::Elements> elements =
            WebMotionBaker::Elements::load(job);
        if (elements) {
          appendElements(out, t, *elements, job, l, box, canvas,
                         local - groupOffset(box.path, clip->spec));
          continue;
        }
      }
      out.append(t);
    }
  }
  return out;
}

std::optional<Target> hit(const QList<Target>& targets, QPointF point) {
  const Target* element = nullptr;
  const Target* last = nullptr;
  for (const Target& t : targets) {
    if (!holds(t.rect, point)) continue;
    last = &t;
    if (t.element) {
      const double area = t.rect.width() * t.rect.height();
      if (!element || area < element->rect.width() * element->rect.height()) element = &t;
    }
  }
  if (element) return *element;
  if (last) return *last;
  return std::nullopt;
}

std::optional<ScopedLayer> layer(const QList<int>& path, const MotionSpec& spec) {
  if (path.isEmpty()) return std::nullopt;
  const QList<MotionLayer>* list = &spec.layers;
  double scope = spec.durationSeconds;
  static const QList<MotionLayer> none;
  for (qsizetype k = 0; k < path.size(); ++k) {
    const int i = path[k];
    if (i < 0 || i >= list->size()) return std::nullopt;
    const MotionLayer& l = list->at(i);
    if (k + 1 == path.size()) return ScopedLayer{l, scope};
    if (l.childDurationSec) scope = *l.childDurationSec;
    list = l.children ? &*l.children : &none;
  }
  return std::nullopt;
}

double groupOffset(const QList<int>& path, const MotionSpec& spec) {
  double sum = 0;
  const QList<MotionLayer>* list = &spec.layers;
  static const QList<MotionLayer> none;
  for (qsizetype k = 0; k + 1 < path.size(); ++k) {
    const int i = path[k];
    if (i < 0 || i >= list->size()) break;
    const MotionLayer& l = list->at(i);
    sum += l.childTimeOffsetSec;
    list = l.children ? &*l.children : &none;
  }
  return sum;
}

}  // namespace MotionHitTest
