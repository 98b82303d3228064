#include "UI/Inspector/InspectorPanel.h"

#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Inspector/AudioItemInspector.h"
#include "UI/Inspector/MotionInspector.h"
#include "UI/Inspector/MultiSelectionInspector.h"
#include "UI/Inspector/TextClipInspector.h"

#include <QHideEvent>
#include <QPainter>
#include <QVBoxLayout>

using InspectorRouting::Kind;

InspectorPanel::InspectorPanel(InspectorEnvironment env, QWidget* parent)
    : QWidget(parent), env_(env) {
  setObjectName(QStringLiteral("inspectorPanel"));
  setFixedWidth(kWidth);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  connect(&env_.store, &ProjectStore::stateChanged, this, &InspectorPanel::reroute);
  connect(&env_.ui, &EditorUIState::selectedIDsChanged, this, &InspectorPanel::reroute);
  connect(&env_.ui, &EditorUIState::primaryClipIDChanged, this, [this] {
    page_ = Page::root;
    reroute();
  });
  reroute();
}

void InspectorPanel::setPage(Page page) {
  if (page == page_) return;
  page_ = page;
  if (auto* video = qobject_cast<VideoClipInspector*>(current_.data()))
    video->showClip(video->clip());
}

void InspectorPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QorColors::bgSoft);
}

void InspectorPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The column went away (dismissed, preview expanded, nothing selected):
  // it comes back on the main page.
  if (!event->spontaneous()) setPage(Page::root);
}

ClipInspector* InspectorPanel::make(const InspectorRouting::Route& route) {
  switch (route.kind) {
    case Kind::none:
      return nullptr;
    case Kind::text:
      return new TextClipInspector(env_, *route.motion, route.targetIDs);
    case Kind::motion:
      return new MotionInspector(env_, *route.motion);
    case Kind::video:
      return new VideoClipInspector(env_, *route.video,
                                    {[this] { return page_; }, [this](Page p) { setPage(p); }});
    case Kind::audio:
      return new AudioItemInspector(env_, *route.audio);
    case Kind::multi:
      return new MultiSelectionInspector(env_);
  }
  return nullptr;
}

void InspectorPanel::reroute() {
  const InspectorRouting::Route route =
      InspectorRouting::route(env_.ui.selectedIDs(), env_.ui.primaryClipID(), env_.store.state());
  // A motion inspector starts afresh (drafts, neutral values) for another clip.
  const auto* motion = qobject_cast<MotionInspector*>(current_.data());
  const bool otherMotion = motion && route.motion && route.motion->id != motion->motion().id;
  if (current_ && route.kind == kind_ && route.identity == identity_ && !otherMotion) {
    current_->refresh(route);
    return;
  }
  if (current_) {
    current_->hide();
    column_->removeWidget(current_);
    current_->deleteLater();
    current_ = nullptr;
  }
  kind_ = route.kind;
  identity_ = route.identity;
  if (ClipInspector* next = make(route)) {
    next->setParent(this);
    column_->addWidget(next);
    next->show();
    current_ = next;
  }
}
