#include "UI/Inspector/MotionInspector.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Motion/MotionAddressing.h"
#include "Engine/Motion/MotionScenes.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Typography/QorFonts.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/NotificationHub.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/MotionContentCard.h"
#include "UI/Inspector/MotionDuration.h"
#include "UI/Inspector/MotionLayerList.h"
#include "UI/Inspector/MotionRefineCard.h"
#include "UI/Inspector/MotionTemplateControls.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TimingCard.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

using Kind = MotionLayer::Kind;

namespace {

const QString kOpen = QStringLiteral("\u201C");
const QString kClose = QStringLiteral("\u201D");

QString kindLine(const MotionClip& m) {
  return QStringLiteral("motion \u00B7 v") + QString::number(m.track + 1);
}

int motionIndex(const ProjectState& s, const QUuid& id) {
  for (int i = 0; i < s.motions.size(); ++i)
    if (s.motions.at(i).id == id) return i;
  return -1;
}

QCoro::Task<bool> ensureFamily(QString family, QList<int> weights, bool italic) {
  const QorFonts::Ensured done = co_await QorFonts::ensure(family, weights, italic);
  co_return done.ok();
}

}  // namespace

MotionInspector::Fonts MotionInspector::Fonts::standard() {
  return {[](const QString& family) { return QorFonts::isAvailable(family); }, ensureFamily};
}

MotionInspector::MotionInspector(InspectorEnvironment env, const MotionClip& motion,
                                 QWidget* parent, Fonts fonts)
    : ClipInspector(parent), env_(env), motion_(motion), fonts_(std::move(fonts)) {
  auto before = [this](InspectorPage& page) {
    madeFromCard_ = new InspectorCard;
    madeFromCard_->addRow(new CardTitle(QStringLiteral("made from")));
    madeFrom_ = new WrapLabel(QString(), QorFont::qorCaption(), QorColors::fg60);
    madeFromCard_->addRow(madeFrom_);
    page.addCard(madeFromCard_);
    refine_ = new MotionRefineCard(*this);
    page.addCard(refine_);
    controlsCard_ = new InspectorCard;
    controlsCard_->addRow(new CardTitle(QStringLiteral("controls")));
    controls_ = new MotionTemplateControls(*this);
    controlsCard_->addRow(controls_);
    page.addCard(controlsCard_);
  };
  auto built =
      TimingCard::build(*this, env_, motion.id, motion.name, kindLine(motion), 20,
                        motion.spec.durationSeconds, MotionDuration::kMotionFallback, before);
  header_ = built.header;
  duration_ = built.duration;

  auto* blend = new InspectorCard;
  blend->addRow(new CardTitle(QStringLiteral("blend")));
  QorSliderRow::Options o;
  o.label = QStringLiteral("opacity");
  o.lower = 0;
  o.upper = 1;
  o.format = QStringLiteral("%.0f%%");
  o.neutral = 1.0;
  o.display = [](double v) { return QorSliderRow::percentText(v); };
  opacity_ = new QorSliderRow(o, opacityBinding());
  blend->addRow(opacity_);
  built.page->addCard(blend);

  content_ = new MotionContentCard(*this);
  built.page->addCard(content_);

  auto* layers = new InspectorCard;
  layers->addRow(new CardTitle(QStringLiteral("layers")));
  layers_ = new MotionLayerList(*this);
  layers->addRow(layers_);
  built.page->addCard(layers);

  connect(&env_.ui, &EditorUIState::motionFocusChanged, this, [this] { content_->rebuild(); });
  // A finished bake writes the sidecar the element rows read.
  NotificationHub::shared().addObserver(WebMotionBaker::didBakeNotification(), this,
                                        [this](const QVariant&) {
                                          sidecarMisses_.clear();
                                          content_->rebuild();
                                        });
  rebuild();
}

MotionInspector::~MotionInspector() { *alive_ = false; }

void MotionInspector::refresh(const InspectorRouting::Route& route) {
  if (!route.motion) return;
  motion_ = *route.motion;
  rebuild();
}

void MotionInspector::rebuild() {
  header_->setTitle(motion_.name);
  header_->setKind(kindLine(motion_));
  madeFromCard_->setVisible(!motion_.prompt.isEmpty());
  // 3 px between the prompt's lines.
  const int line = QFontMetrics(QorFont::qorCaption()).lineSpacing() + 3;
  madeFrom_->setWrapped(QStringLiteral("<div style=\"line-height: %1px\">").arg(line) +
                        (kOpen + motion_.prompt + kClose).toHtmlEscaped() +
                        QStringLiteral("</div>"));
  controlsCard_->setVisible(!motion_.spec.controls.isEmpty());
  controls_->rebuild();
  // A new binding is not drawn by itself: the rows repaint with the values
  // the document holds now (after an undo or an agent edit, say).
  duration_->setBinding(durationBinding());
  duration_->update();
  opacity_->setBinding(opacityBinding());
  opacity_->update();
  content_->rebuild();
  layers_->rebuild();
  refine_->refreshState();
}

MotionClip MotionInspector::current() const {
  const ProjectState& s = env_.store.state();
  const int i = motionIndex(s, motion_.id);
  return i < 0 ? motion_ : s.motions.at(i);
}

QString MotionInspector::layerLabel(const MotionLayer& layer) {
  switch (layer.kind) {
    case Kind::image:
      return QStringLiteral("image");
    case Kind::text:
      return kOpen + layer.text.value_or(QString()) + kClose;
    case Kind::rect:
      return QStringLiteral("rectangle");
    case Kind::circle:
      return QStringLiteral("circle");
    case Kind::path:
      return QStringLiteral("drawing");
    case Kind::video:
      return QStringLiteral("footage");
    case Kind::web:
      return QStringLiteral("code");
    case Kind::group:
      return QStringLiteral("group of ") +
             QString::number(layer.children ? layer.children->size() : 0);
  }
  return {};
}

QString MotionInspector::focusTitle(const MotionFocusTarget& focus) const {
  if (focus.element) return focus.element->toLower();
  const MotionSpec spec = current().spec;
  if (focus.path.size() == 1)
    for (const MotionScene& scene : MotionScenes::scenes(spec))
      if (scene.index == focus.path.first()) return scene.name.toLower();
  for (const auto& a : MotionAddressing::addressedLayers(spec))
    if (a.path == focus.path) return a.layer.name.value_or(layerLabel(a.layer)).toLower();
  return QStringLiteral("element");
}

std::optional<MotionFocusTarget> MotionInspector::ownFocus() const {
  const auto& focus = env_.ui.motionFocus();
  if (focus && focus->motionID == motion_.id) return focus;
  return std::nullopt;
}

void MotionInspector::mutateLayer(const QList<int>& path,
                                  const std::function<void(MotionLayer&)>& edit) {
  const int i = motionIndex(env_.store.state(), motion_.id);
  if (i < 0 || !MotionAddressing::layer(env_.store.state().motions.at(i).spec, path)) return;
  env_.store.mutate(
      [&](ProjectState& s) { MotionAddressing::mutateLayer(s.motions[i].spec, path, edit); });
  env_.playbackRefresh();
}

void MotionInspector::liveChange(const std::function<void(MotionClip&)>& edit, bool preview) const {
  ProjectState s = env_.store.state();
  if (const int i = motionIndex(s, motion_.id); i >= 0) edit(s.motions[i]);
  env_.store.setState(s);
  if (preview) env_.playbackRefresh();
}

QorSliderBinding MotionInspector::sizeBinding(const QList<int>& path) const {
  const QPointer<const MotionInspector> self(this);
  return QorSliderBinding::overStore(
      env_.store,
      [self, path] {
        if (!self) return 0.1;
        const auto layer = MotionAddressing::layer(self->current().spec, path);
        return layer && motionIndex(self->env_.store.state(), self->motion_.id) >= 0
                   ? layer->sizeRel
                   : 0.1;
      },
      [self, path](double v) {
        if (!self) return;
        self->liveChange(
            [&](MotionClip& m) {
              MotionAddressing::mutateLayer(m.spec, path, [v](MotionLayer& l) { l.sizeRel = v; });
            },
            true);
      });
}

QorSliderBinding MotionInspector::fontSizeBinding(const QList<int>& path, const QString& label,
                                                  double current) {
  const QPointer<MotionInspector> self(this);
  QorSliderBinding b = QorSliderBinding::overStore(
      env_.store,
      [self, label, current] {
        return self ? self->fontSizeDraft_.value(label, current) : current;
      },
      [self, label](double v) {
        if (self) self->fontSizeDraft_.insert(label, v);
      });
  b.commit = [self, path, label](const ProjectState&) {
    if (!self || !self->fontSizeDraft_.contains(label)) return;
    const double v = self->fontSizeDraft_.take(label);
    self->override(path, label, QStringLiteral("font-size"), QString::asprintf("%.0fpx", v));
  };
  return b;
}

QorSliderBinding MotionInspector::opacityBinding() const {
  const QPointer<const MotionInspector> self(this);
  return QorSliderBinding::overStore(
      env_.store,
      [self] {
        if (!self) return 1.0;
        const int i = motionIndex(self->env_.store.state(), self->motion_.id);
        if (i < 0) return 1.0;
        const QList<MotionLayer>& layers = self->env_.store.state().motions.at(i).spec.layers;
        if (layers.isEmpty()) return 1.0;
        double top = layers.first().opacity;
        for (const MotionLayer& l : layers) top = std::max(top, l.opacity);
        return top;
      },
      [self](double v) {
        if (!self) return;
        self->liveChange(
            [v](MotionClip& m) {
              for (MotionLayer& l : m.spec.layers) l.opacity = v;
            },
            true);
      });
}

QorSliderBinding MotionInspector::durationBinding() const {
  return MotionDuration::binding(env_.store, motion_.id, MotionDuration::kMotionFallback);
}
