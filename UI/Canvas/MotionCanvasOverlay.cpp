#include "UI/Canvas/MotionCanvasOverlay.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Motion/MotionAddressing.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/WebMotion/WebBake.h"
#include "Engine/WebMotion/WebSlots.h"
#include "Platform/NotificationHub.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

bool onlyText(const MotionClip& clip) {
  const QList<MotionLayer>& layers = clip.spec.layers;
  return !layers.isEmpty() && std::all_of(layers.begin(), layers.end(), [](const MotionLayer& l) {
    return l.kind == MotionLayer::Kind::text;
  });
}

const MotionClip* clipOf(const ProjectState& state, const QUuid& id) {
  const qsizetype i = state.motions.indexOfId(id);
  return i < 0 ? nullptr : &state.motions.at(i);
}

std::optional<MotionLayer> layerOf(const ProjectState& state, const MotionHitTest::Target& t) {
  const MotionClip* clip = clipOf(state, t.motionID);
  if (!clip) return std::nullopt;
  return MotionAddressing::layer(clip->spec, t.path);
}

// Runs `edit` on the target's layer in `state`; false when the clip or the
// path is gone.
bool editLayer(ProjectState& state, const MotionHitTest::Target& t,
               const std::function<void(MotionLayer&)>& edit) {
  const qsizetype i = state.motions.indexOfId(t.motionID);
  if (i < 0) return false;
  return MotionAddressing::mutateLayer(state.motions[i].spec, t.path, edit);
}

// "12px -40px" → (12, -40); parts that are no number count as 0.
QPointF translateOf(const QString& value) {
  const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  double xy[2] = {0, 0};
  for (int i = 0; i < 2 && i < parts.size(); ++i) {
    QString part = parts[i];
    part.remove(QStringLiteral("px"));
    bool ok = false;
    const double v = part.toDouble(&ok);
    xy[i] = ok && std::isfinite(v) ? v : 0;
  }
  return {xy[0], xy[1]};
}

}  // namespace

MotionCanvasOverlay::MotionCanvasOverlay(ProjectStore& store, EditorUIState& ui,
                                         PreviewEngine& engine, std::function<double()> coarseTime,
                                         QWidget* parent)
    : QWidget(parent), store_(store), ui_(ui), engine_(engine), coarseTime_(std::move(coarseTime)) {
  setObjectName(QStringLiteral("motionCanvasOverlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  connect(&store_, &ProjectStore::stateChanged, this, &MotionCanvasOverlay::refresh);
  // The playback controller shows each new revision as it stands; an open
  // field hides its words again after it.
  connect(&store_, &ProjectStore::revisionChanged, this, [this] {
    if (editor_) showEditedPreview();
  });
  connect(&ui_, &EditorUIState::motionFocusChanged, this, &MotionCanvasOverlay::refresh);
  // A web layer's box and element boxes come from its bake and the bake's
  // first decoded frame: look again when either arrives.
  for (const QString& notice :
       {WebMotionBaker::didBakeNotification(), VideoFrameCache::stillReadyNotification()})
    NotificationHub::shared().addObserver(notice, this, [this](const QVariant&) { refreshSoon(); });
  connect(&ui_, &EditorUIState::toolChanged, this, &MotionCanvasOverlay::followTool);
  followTool();
  refresh();
}

QList<MotionHitTest::Target> MotionCanvasOverlay::targetsOf(const ProjectState& state, QSizeF size,
                                                            double time) {
  QList<MotionClip> candidates;
  for (const MotionClip& m : state.motions)
    if (!onlyText(m)) candidates.append(m);
  if (candidates.isEmpty() || !(size.width() > 0)) return {};
  // The first asset of an id wins.
  QHash<QString, QUrl> assets;
  for (const MediaAsset& a : state.library) {
    const QString key = uuidText(a.id);
    if (!assets.contains(key)) assets.insert(key, a.url);
  }
  const QSizeF canvas = canvasRatioRenderSize(state.ratio);
  return MotionHitTest::targets(candidates, canvas.toSize(), time,
                                MotionRenderer::assetLookup(assets));
}

QRectF MotionCanvasOverlay::box(const MotionHitTest::Target& t) const {
  const QRectF r(t.rect.x() * width(), t.rect.y() * height(), t.rect.width() * width(),
                 t.rect.height() * height());
  return r.adjusted(-kBoxMargin, -kBoxMargin, kBoxMargin, kBoxMargin);
}

void MotionCanvasOverlay::coarseTimeChanged() {
  hoveredID_.reset();
  refresh();
}

void MotionCanvasOverlay::followTool() {
  setAttribute(Qt::WA_TransparentForMouseEvents, ui_.tool() != EditorUIState::Tool::select);
}

bool MotionCanvasOverlay::locked(const MotionHitTest::Target& t) const {
  const MotionClip* clip = clipOf(store_.state(), t.motionID);
  return clip && store_.state().lockedVideoTracks.contains(clip->track);
}

void MotionCanvasOverlay::showEditedPreview() {
  if (!editing_ || editing_->element) return;
  // The preview shows the layer without the words being retyped: the field
  // alone shows them, over nothing of the old ones.
  ProjectState shown = store_.state();
  if (!editLayer(shown, *editing_, [](MotionLayer& l) { l.text = QString(); })) return;
  engine_.update(shown);
}

void MotionCanvasOverlay::refresh() {
  targets_ = targetsOf(store_.state(), QSizeF(size()), coarseTime_ ? coarseTime_() : 0.0);
  CanvasOverlayEditor* field = editor_;
  if (field) {
    showEditedPreview();
    std::optional<MotionHitTest::Target> shown;
    for (const MotionHitTest::Target& t : targets_)
      if (editing_ && t.id() == editing_->id()) shown = t;
    field->setVisible(shown.has_value());
    if (shown) field->place(box(*shown));
  }
  update();
}

void MotionCanvasOverlay::refreshSoon() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshQueued_ = false;
    refresh();
  });
}

void MotionCanvasOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh();
}

QRectF MotionCanvasOverlay::chipRect(const MotionHitTest::Target& t, QString* label) const {
  const std::optional<MotionFocusTarget>& focus = ui_.motionFocus();
  if (!focus || focus->motionID != t.motionID || focus->path != t.path ||
      focus->element != t.element)
    return {};
  if (t.element)
    *label = t.element->toLower();
  else if (t.isText)
    *label = QStringLiteral("text");
  else
    return {};
  const QFontMetricsF metrics(QorFont::qorMicro());
  const QRectF b = box(t);
  return QRectF(b.left(), b.top() - kChipRise, metrics.horizontalAdvance(*label) + 10,
                metrics.height() + 4);
}

void MotionCanvasOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const std::optional<MotionFocusTarget>& focus = ui_.motionFocus();
  for (const MotionHitTest::Target& t : targets_) {
    if (editing_ && editor_ && editor_->isVisible() && t.id() == editing_->id()) continue;
    const bool focused = focus && focus->motionID == t.motionID && focus->path == t.path &&
                         focus->element == t.element;
    const bool hovered = hoveredID_ && *hoveredID_ == t.id();
    if (!focused && !hovered) continue;
    QColor colour = focused ? QorColors::accent : QColor(Qt::white);
    colour.setAlphaF(focused ? 0.95 : 0.45);
    const double line = focused ? 1.4 : 1.0;
    QPainterPath outline;
    outline.addRoundedRect(box(t).adjusted(line / 2, line / 2, -line / 2, -line / 2), 3, 3);
    p.setPen(QPen(colour, line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    QString label;
    const QRectF chip = chipRect(t, &label);
    if (chip.isEmpty()) continue;
    QPainterPath pill;
    pill.addRoundedRect(chip, 3, 3);
    p.fillPath(pill, QorColors::accent);
    p.setPen(Qt::white);
    p.setFont(QorFont::qorMicro());
    p.drawText(chip, Qt::AlignCenter, label);
  }
}

std::optional<MotionHitTest::Target> MotionCanvasOverlay::boxAt(QPointF point) const {
  for (qsizetype i = targets_.size() - 1; i >= 0; --i)
    if (box(targets_[i]).contains(point)) return targets_[i];
  return std::nullopt;
}

void MotionCanvasOverlay::hover(QPointF point) {
  const QPointF fraction(point.x() / std::max<double>(width(), 1),
                         point.y() / std::max<double>(height(), 1));
  const std::optional<MotionHitTest::Target> over = MotionHitTest::hit(targets_, fraction);
  const std::optional<QString> id = over ? std::optional(over->id()) : std::nullopt;
  if (id == hoveredID_) return;
  hoveredID_ = id;
  // Off a target the cursor is the text overlay's beneath.
  if (id)
    setCursor(Qt::OpenHandCursor);
  else
    unsetCursor();
  update();
}

void MotionCanvasOverlay::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!hoveredID_) return;
  hoveredID_.reset();
  unsetCursor();
  update();
}

void MotionCanvasOverlay::pick(const MotionHitTest::Target& t) {
  ui_.select({t.motionID}, t.motionID);
  ui_.setMotionFocus(MotionFocusTarget{t.motionID, t.path, t.element});
}

void MotionCanvasOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  pressed_ = boxAt(event->position());
  if (!pressed_) return event->ignore();
  press_.begin(event->position());
  dragSetUp_ = false;
}

void MotionCanvasOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (!press_.active()) {
    hover(event->position());
    // Outside the boxes the text overlay beneath follows the pointer too.
    if (!boxAt(event->position())) event->ignore();
    return;
  }
  if (press_.move(event->position())) dragChanged(event->position());
}

void MotionCanvasOverlay::mouseReleaseEvent(QMouseEvent* event) {
  // A press this overlay let through belongs to the text overlay beneath.
  if (!press_.active() || event->button() != Qt::LeftButton) return event->ignore();
  if (press_.dragging())
    dragEnded(event->position());
  else if (pressed_)
    pick(*pressed_);
  press_.end();
  pressed_.reset();
}

void MotionCanvasOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first click of the pair has picked the target already.
  const std::optional<MotionHitTest::Target> t = boxAt(event->position());
  if (!t) return event->ignore();
  if (t->isText && !locked(*t)) beginEditing(*t);
}

void MotionCanvasOverlay::dragChanged(QPointF at) {
  if (!pressed_ || locked(*pressed_)) return;
  const MotionHitTest::Target& t = *pressed_;
  if (!dragSetUp_) {
    dragSetUp_ = true;
    dragUndoBase_ = store_.state();
    pick(t);
    if (t.element) {
      dragBase_ = currentTranslate(t);
    } else if (const std::optional<MotionLayer> layer = layerOf(store_.state(), t)) {
      dragBase_ = QPointF(layer->x, layer->y);
    } else {
      dragBase_.reset();
    }
  }
  // A web element takes its place on release.
  if (!dragBase_ || t.element) return;
  const QPointF d = press_.translation(at);
  const double x = std::clamp(dragBase_->x() + d.x() / std::max(width(), 1), -0.2, 1.2);
  const double y = std::clamp(dragBase_->y() + d.y() / std::max(height(), 1), -0.2, 1.2);
  ProjectState next = store_.state();
  if (!editLayer(next, t, [x, y](MotionLayer& l) { l.x = x, l.y = y; })) return;
  store_.setState(next);
  engine_.update(store_.state());
}

void MotionCanvasOverlay::dragEnded(QPointF at) {
  const std::optional<ProjectState> base = std::move(dragUndoBase_);
  const std::optional<QPointF> origin = dragBase_;
  dragUndoBase_.reset();
  dragBase_.reset();
  dragSetUp_ = false;
  if (!pressed_ || !base || !origin) return;
  const MotionHitTest::Target& t = *pressed_;
  if (!t.element) {
    store_.commitLive(*base);
    return;
  }
  if (!t.docPxPerFrac) return;
  const QPointF d = press_.translation(at);
  const double x = d.x() / std::max(width(), 1) * t.docPxPerFrac->width() + origin->x();
  const double y = d.y() / std::max(height(), 1) * t.docPxPerFrac->height() + origin->y();
  std::optional<QString> value;
  // Whole pixels, halves away from zero (no "-0px"); within half a pixel
  // of its place the element loses the property.
  if (std::abs(x) >= 0.5 || std::abs(y) >= 0.5)
    value = QStringLiteral("%1px %2px").arg(std::lround(x)).arg(std::lround(y));
  ProjectState probe = store_.state();
  const QString label = *t.element;
  const auto write = [label, value](MotionLayer& l) {
    l.html = WebSlots::settingOverride(l.html.value_or(QString()), label,
                                       QStringLiteral("translate"), value);
  };
  if (!editLayer(probe, t, write) || probe == store_.state()) return;
  store_.mutate([&](ProjectState& s) { editLayer(s, t, write); });
  engine_.update(store_.state());
}

QPointF MotionCanvasOverlay::currentTranslate(const MotionHitTest::Target& t) const {
  if (!t.element) return {};
  const std::optional<MotionLayer> layer = layerOf(store_.state(), t);
  if (!layer || !layer->html) return {};
  const QMap<QString, QString> rules = WebSlots::overrides(*layer->html, *t.element);
  const auto it = rules.constFind(QStringLiteral("translate"));
  return it == rules.constEnd() ? QPointF() : translateOf(*it);
}

void MotionCanvasOverlay::beginEditing(const MotionHitTest::Target& t) {
  draft_ = t.text.value_or(QString());
  editing_ = t;
  pick(t);
  delete editor_;
  const QRectF b = box(t);
  editor_ = new CanvasOverlayEditor(draft_, std::max(13.0, std::min(40.0, b.height() * 0.5)),
                                    QFont::DemiBold, this);
  editor_->setObjectName(QStringLiteral("motionCanvasEditor"));
  connect(editor_, &CanvasOverlayEditor::textEdited, this,
          [this](const QString& text) { draft_ = text; });
  connect(editor_, &CanvasOverlayEditor::committed, this, &MotionCanvasOverlay::commitEditing);
  connect(editor_, &CanvasOverlayEditor::cancelled, this, &MotionCanvasOverlay::closeEditor);
  editor_->show();
  refresh();
  editor_->setFocus(Qt::OtherFocusReason);
}

void MotionCanvasOverlay::closeEditor() {
  const bool hid = editing_ && !editing_->element;
  editing_.reset();
  if (editor_) {
    // Gone from view at once; deleted once its own key event has returned.
    editor_->hide();
    editor_->deleteLater();
  }
  editor_ = nullptr;
  if (hid) engine_.update(store_.state());  // the words as they stand
  refresh();
}

void MotionCanvasOverlay::commitEditing(const QString& draft) {
  const std::optional<MotionHitTest::Target> target = editing_;
  closeEditor();
  const QString text = draft.trimmed();
  if (!target || text.isEmpty() || (target->text && *target->text == text)) return;
  const MotionHitTest::Target& t = *target;
  const auto write = [&t, &text](MotionLayer& l) {
    if (!t.element) {
      l.text = text;
      return;
    }
    const QString html = l.html.value_or(QString());
    const QList<WebSlots::TextSlot> marked = WebSlots::textSlots(html);
    for (qsizetype i = 0; i < marked.size(); ++i)
      if (marked[i].label == *t.element) {
        l.html = WebSlots::settingText(html, int(i), text);
        return;
      }
  };
  // A vanished clip or slot, or a text the layer already has, records no
  // undo step.
  ProjectState probe = store_.state();
  if (!editLayer(probe, t, write) || probe == store_.state()) return;
  store_.mutate([&](ProjectState& s) { editLayer(s, t, write); });
  engine_.update(store_.state());
}
