#include "Engine/Motion/MotionFocusDescription.h"

#include "Engine/Motion/MotionAddressing.h"
#include "Engine/Motion/MotionScenes.h"

#include <QStringList>

namespace MotionFocusDescription {

namespace {

const QString kOpen = QStringLiteral("\u201C");
const QString kClose = QStringLiteral("\u201D");

QString typographic(const QString& text) { return kOpen + text + kClose; }

// " of the motion clip “name” (id UUID)".
QString clipPart(const MotionClip& clip) {
  return QStringLiteral(" of the motion clip ") + typographic(clip.name) + " (id " +
         clip.id.toString(QUuid::WithoutBraces).toUpper() + ")";
}

QString namePart(const MotionLayer& layer) {
  return layer.name ? QStringLiteral(" ") + typographic(*layer.name) : QString();
}

QString sceneWindow(const MotionFocusTarget& target, const MotionSpec& spec) {
  if (target.path.size() != 1) return {};
  for (const MotionScene& scene : MotionScenes::scenes(spec)) {
    if (scene.index != target.path.first()) continue;
    return QString::asprintf(" (%.1fs\u2013%.1fs of the clip)", scene.start,
                             scene.start + scene.duration);
  }
  return {};
}

QString webElement(const QString& element, const MotionLayer& layer, const QString& p,
                   const QString& c, const WebTextSlots& textSlots) {
  QString words;
  for (const WebTextSlot& slot : textSlots(layer.html.value_or(QString()))) {
    if (slot.label != element) continue;
    words = QStringLiteral(" whose words are ") + typographic(slot.value);
    break;
  }
  const QString q = QStringLiteral("\"");
  return "the element " + typographic(element) + words + " inside the web document at " + p + c +
         ". Change ONLY that element: patch " + p +
         "/html with the same document, edited where [data-qor-text=" + q + element + q +
         "] / [data-qor=" + q + element + q +
         "] is styled or written; keep every other byte, and keep its data-qor mark.";
}

}  // namespace

QString pointer(const QList<int>& path) {
  QStringList indices;
  for (int i : path) indices.append(QString::number(i));
  return QStringLiteral("/layers/") + indices.join(QStringLiteral("/children/"));
}

QString describe(const MotionFocusTarget& target, const MotionClip& clip,
                 const WebTextSlots& textSlots) {
  const QString c = clipPart(clip);
  const std::optional<MotionLayer> found = MotionAddressing::layer(clip.spec, target.path);
  if (!found) {
    return "an element of the motion clip " + typographic(clip.name) + " (id " +
           clip.id.toString(QUuid::WithoutBraces).toUpper() + ") that no longer exists";
  }
  const MotionLayer& layer = *found;
  const QString p = pointer(target.path);
  const QString l = namePart(layer);
  switch (layer.kind) {
    case MotionLayer::Kind::text:
      return "the text layer" + l + " " + typographic(layer.text.value_or(QString())) + " at " + p +
             c + ". Change only that layer (patch its fields under " + p + ").";
    case MotionLayer::Kind::group:
      return "the scene" + l + sceneWindow(target, clip.spec) + " at " + p + c +
             ". Change only that scene's children (patch under " + p +
             "/children); the other scenes stay as they are.";
    case MotionLayer::Kind::web:
      if (target.element) return webElement(*target.element, layer, p, c, textSlots);
      return "the web document" + l + " at " + p + c + ". Change only that document (patch " + p +
             "/html); leave the other layers as they are.";
    default:
      return "the " + motionLayerKindName(layer.kind) + " layer" + l + " at " + p + c +
             ". Change only that layer (patch its fields under " + p + ").";
  }
}

}  // namespace MotionFocusDescription
