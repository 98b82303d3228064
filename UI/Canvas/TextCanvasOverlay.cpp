#include "UI/Canvas/TextCanvasOverlay.h"

#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/MotionRenderer/TextLayout.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

bool isTextClip(const MotionClip& clip) {
  const QList<MotionLayer>& layers = clip.spec.layers;
  return !layers.isEmpty() && std::all_of(layers.begin(), layers.end(), [](const MotionLayer& l) {
    return l.kind == MotionLayer::Kind::text;
  });
}

// The clip's record, writable in this document alone; null when it is gone.
MotionClip* clipOf(ProjectState& state, const QUuid& id) {
  const qsizetype i = state.motions.indexOfId(id);
  return i < 0 ? nullptr : &state.motions[i];
}

}  // namespace

TextCanvasOverlay::TextCanvasOverlay(ProjectStore& store, EditorUIState& ui, PreviewEngine& engine,
                                     std::function<double()> coarseTime, QWidget* parent)
    : QWidget(parent), store_(store), ui_(ui), engine_(engine), coarseTime_(std::move(coarseTime)) {
  setObjectName(QStringLiteral("textCanvasOverlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  connect(&store_, &ProjectStore::stateChanged, this, &TextCanvasOverlay::refresh);
  // The playback controller shows each new revision as it stands; an open
  // field hides its words again after it.
  connect(&store_, &ProjectStore::revisionChanged, this, [this] {
    if (editor_) showEditedPreview();
  });
  connect(&ui_, &EditorUIState::selectedIDsChanged, this, qOverload<>(&QWidget::update));
  connect(&ui_, &EditorUIState::toolChanged, this, &TextCanvasOverlay::followTool);
  followTool();
  refresh();
}

QRectF TextCanvasOverlay::boxOf(QSizeF layout, QPointF at, bool leftAnchor, QSizeF size) {
  const double bw = layout.width() * size.width();
  const double bh = layout.height() * size.height();
  double cx = at.x() * size.width();
  if (leftAnchor) cx += bw / 2;
  const double cy = at.y() * size.height();
  return QRectF(cx - bw / 2, cy - bh / 2, bw, bh)
      .adjusted(-kBoxMargin, -kBoxMargin, kBoxMargin, kBoxMargin);
}

QList<TextCanvasOverlay::Hit> TextCanvasOverlay::hitsOf(const ProjectState& state, QSizeF size,
                                                        double time) {
  QList<Hit> out;
  if (!(size.width() > 0)) return out;
  const QSizeF canvas = canvasRatioRenderSize(state.ratio);
  for (const MotionClip& clip : state.motions) {
    if (!isTextClip(clip)) continue;
    const double span = std::max(clip.spec.durationSeconds, 0.2);
    if (!(clip.timelineStart <= time && time < clip.timelineStart + span)) continue;
    const MotionLayer& first = clip.spec.layers.first();
    const std::optional<MotionRenderer::LaidOutText> laid =
        MotionRenderer::layoutText(first, canvas, std::nullopt);
    if (!laid) continue;
    const QRectF rect =
        boxOf(QSizeF(laid->metrics.widthFrac, laid->metrics.heightFrac), QPointF(first.x, first.y),
              first.anchor == QLatin1String("left"), size);
    out.append({clip.id, rect, first.text.value_or(QString())});
  }
  return out;
}

void TextCanvasOverlay::coarseTimeChanged() { refresh(); }

void TextCanvasOverlay::followTool() {
  setAttribute(Qt::WA_TransparentForMouseEvents, ui_.tool() != EditorUIState::Tool::select);
}

bool TextCanvasOverlay::locked(const QUuid& id) const {
  for (const MotionClip& m : store_.state().motions)
    if (m.id == id) return store_.state().lockedVideoTracks.contains(m.track);
  return false;
}

void TextCanvasOverlay::showEditedPreview() {
  if (!editingID_) return;
  // The preview shows the title without the words being retyped: the
  // field alone shows them, over nothing of the old ones.
  ProjectState shown = store_.state();
  MotionClip* clip = clipOf(shown, *editingID_);
  if (!clip) return;
  for (MotionLayer& l : clip->spec.layers)
    if (l.kind == MotionLayer::Kind::text) {
      l.text = QString();
      break;
    }
  engine_.update(shown);
}

void TextCanvasOverlay::refresh() {
  hits_ = hitsOf(store_.state(), QSizeF(size()), coarseTime_ ? coarseTime_() : 0.0);
  if (editor_) {
    showEditedPreview();
    std::optional<Hit> shown;
    for (const Hit& h : hits_)
      if (editingID_ && h.id == *editingID_) shown = h;
    // Off screen the field goes with its box; the draft stays for its return.
    editor_->setVisible(shown.has_value());
    if (shown) {
      editor_->place(shown->rect);
      editor_->raise();  // above the motion overlay
    }
  }
  update();
}

void TextCanvasOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh();
}

void TextCanvasOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor accent = QorColors::accent;
  accent.setAlphaF(0.85);
  for (const Hit& h : hits_) {
    if (editor_ && editor_->isVisible() && editingID_ == h.id) continue;
    if (!ui_.selectedIDs().contains(h.id)) continue;
    QPainterPath outline;
    outline.addRoundedRect(h.rect.adjusted(0.6, 0.6, -0.6, -0.6), 4, 4);
    p.setPen(QPen(accent, 1.2));
    p.drawPath(outline);
  }
}

std::optional<TextCanvasOverlay::Hit> TextCanvasOverlay::hitAt(QPointF point) const {
  for (qsizetype i = hits_.size() - 1; i >= 0; --i)
    if (hits_[i].rect.contains(point)) return hits_[i];
  return std::nullopt;
}

void TextCanvasOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  pressed_ = hitAt(event->position());
  if (!pressed_) return event->ignore();
  press_.begin(event->position());
}

void TextCanvasOverlay::mouseMoveEvent(QMouseEvent* event) {
  if (!press_.active()) {
    setCursor(hitAt(event->position()) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    return event->ignore();
  }
  if (press_.move(event->position())) dragChanged(event->position());
}

void TextCanvasOverlay::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_.active() || event->button() != Qt::LeftButton) return;
  if (!press_.dragging() && pressed_) ui_.select({pressed_->id}, pressed_->id);
  if (dragBase_) {
    const ProjectState base = std::move(*dragBase_);
    dragBase_.reset();
    if (!(base == store_.state())) store_.commitLive(base);
  }
  press_.end();
  pressed_.reset();
}

void TextCanvasOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
  const std::optional<Hit> hit = hitAt(event->position());
  if (!hit) return event->ignore();
  if (!locked(hit->id)) beginEditing(*hit);
}

void TextCanvasOverlay::dragChanged(QPointF at) {
  if (!pressed_ || locked(pressed_->id)) return;
  const QUuid id = pressed_->id;
  if (!dragBase_) {
    const qsizetype at = store_.state().motions.indexOfId(id);
    if (at < 0 || store_.state().motions.at(at).spec.layers.isEmpty()) return;
    dragBase_ = store_.state();
    ui_.select({id}, id);
  }
  // Every layer moves by the same travel from where it stood when the drag
  // began, so the clip keeps its layout.
  ProjectState next = *dragBase_;
  MotionClip* clip = clipOf(next, id);
  if (!clip) return;
  const QPointF d = press_.translation(at);
  const double dx = d.x() / std::max(width(), 1), dy = d.y() / std::max(height(), 1);
  for (MotionLayer& l : clip->spec.layers) {
    l.x = std::clamp(l.x + dx, 0.0, 1.0);
    l.y = std::clamp(l.y + dy, 0.0, 1.0);
  }
  // Edits other than the move made during the drag are kept.
  ProjectState live = store_.state();
  if (MotionClip* now = clipOf(live, id)) now->spec.layers = clip->spec.layers;
  store_.setState(live);
  engine_.update(store_.state());
}

void TextCanvasOverlay::beginEditing(const Hit& hit) {
  draft_ = hit.layerText;
  editingText_ = hit.layerText;
  editingID_ = hit.id;
  ui_.select({hit.id}, hit.id);
  delete editor_;
  editor_ =
      new CanvasOverlayEditor(draft_, std::max(hit.rect.height() * 0.5, 13.0), QFont::Bold, this);
  editor_->setObjectName(QStringLiteral("textCanvasEditor"));
  connect(editor_, &CanvasOverlayEditor::textEdited, this,
          [this](const QString& text) { draft_ = text; });
  connect(editor_, &CanvasOverlayEditor::committed, this, &TextCanvasOverlay::commitEditing);
  connect(editor_, &CanvasOverlayEditor::cancelled, this, &TextCanvasOverlay::closeEditor);
  editor_->show();
  refresh();
  editor_->setFocus(Qt::OtherFocusReason);
}

void TextCanvasOverlay::closeEditor() {
  const bool wasEditing = editingID_.has_value();
  editingID_.reset();
  if (editor_) {
    // Gone from view at once; deleted once its own key event has returned.
    editor_->hide();
    editor_->deleteLater();
  }
  editor_ = nullptr;
  if (wasEditing) engine_.update(store_.state());  // the words as they stand
  refresh();
}

void TextCanvasOverlay::commitEditing(const QString& draft) {
  const std::optional<QUuid> id = editingID_;
  const QString before = editingText_;
  closeEditor();
  const QString text = draft.trimmed();
  if (!id || text.isEmpty() || text == before) return;
  // A clip deleted meanwhile records no undo step.
  if (store_.state().motions.indexOfId(*id) < 0) return;
  store_.mutate([&](ProjectState& s) {
    MotionClip* clip = clipOf(s, *id);
    if (!clip) return;
    for (MotionLayer& l : clip->spec.layers)
      if (l.kind == MotionLayer::Kind::text) {
        l.text = text;
        break;
      }
    clip->name = leadingGraphemes(text, 24);
    clip->prompt = text;
  });
  engine_.update(store_.state());
}
