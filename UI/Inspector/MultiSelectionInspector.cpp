#include "UI/Inspector/MultiSelectionInspector.h"

#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorSliderRow.h"

#include <QVBoxLayout>

MultiSelectionInspector::MultiSelectionInspector(InspectorEnvironment env, QWidget* parent)
    : ClipInspector(parent), env_(env) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new InspectorHeader(env_.ui, QString(), QString(), this);
  column->addWidget(header_);
  auto* page = new InspectorPage(this);
  column->addWidget(page, 1);

  opacityCard_ = new InspectorCard;
  opacityCard_->addRow(new CardTitle(QStringLiteral("blend")));
  QorSliderRow::Options o;
  o.label = QStringLiteral("opacity");
  o.format = QStringLiteral("%.0f%%");
  o.neutral = 1;
  o.display = &QorSliderRow::percentText;
  opacity_ = new QorSliderRow(o, opacityBinding());
  opacityCard_->addRow(opacity_);
  page->addCard(opacityCard_);

  auto* actions = new InspectorCard;
  actions->addRow(new CardTitle(QStringLiteral("actions")));
  using Symbol = InspectorGlyphs::Symbol;
  link_ = new ActionRow(QStringLiteral("Link video + audio"), Symbol::link);
  unlink_ = new ActionRow(QStringLiteral("Unlink"), Symbol::scissors);
  delete_ = new ActionRow(QStringLiteral("Delete (keep gaps)"), Symbol::trash);
  ripple_ = new ActionRow(QStringLiteral("Ripple delete"), Symbol::arrowLeftToLine);
  for (ActionRow* row : {link_, unlink_, delete_, ripple_}) actions->addRow(row);
  page->addCard(actions);

  ProjectStore& store = env_.store;
  EditorUIState& ui = env_.ui;
  connect(link_, &QAbstractButton::clicked, this, [&store, &ui] {
    if (const auto pair = linkablePair(ui.selectedIDs(), store.state()))
      EditorOps::link(pair->first, pair->second, store);
  });
  connect(unlink_, &QAbstractButton::clicked, this, [&store, &ui] {
    for (const QUuid& id : ui.selectedIDs()) EditorOps::unlink(id, store);
  });
  connect(delete_, &QAbstractButton::clicked, this, [&store, &ui] {
    if (EditorOps::deleteItems(ui.selectedIDs(), store, ui.packOptions())) ui.deselectAll();
  });
  connect(ripple_, &QAbstractButton::clicked, this, [&store, &ui] {
    if (EditorOps::rippleDeleteMeasured(ui.selectedIDs(), store, ui.packOptions()))
      ui.deselectAll();
  });
  showSelection();
}

MultiSelectionInspector::Counts MultiSelectionInspector::counts(const QSet<QUuid>& selected,
                                                                const ProjectState& state) {
  Counts c;
  for (const VideoClip& v : state.clips) c.video += selected.contains(v.id) ? 1 : 0;
  for (const MotionClip& m : state.motions) c.motion += selected.contains(m.id) ? 1 : 0;
  for (const AudioClip& a : state.audio) c.audio += selected.contains(a.id) ? 1 : 0;
  return c;
}

QString MultiSelectionInspector::breakdown(const Counts& c) {
  QStringList parts;
  if (c.video >= 1) parts.append(QString::number(c.video) + QStringLiteral(" video"));
  if (c.motion > 0) parts.append(QString::number(c.motion) + QStringLiteral(" motion/text"));
  if (c.audio > 0) parts.append(QString::number(c.audio) + QStringLiteral(" audio"));
  return parts.join(QStringLiteral(" · "));
}

std::optional<QPair<QUuid, QUuid>> MultiSelectionInspector::linkablePair(
    const QSet<QUuid>& selected, const ProjectState& state) {
  const Counts c = counts(selected, state);
  if (c.motion != 0 || c.video != 1 || c.audio != 1) return std::nullopt;
  std::optional<QUuid> video, audio;
  for (const VideoClip& v : state.clips)
    if (selected.contains(v.id) && !v.linkID) video = v.id;
  for (const AudioClip& a : state.audio)
    if (selected.contains(a.id) && !a.linkID) audio = a.id;
  if (!video || !audio) return std::nullopt;
  return QPair<QUuid, QUuid>(*video, *audio);
}

bool MultiSelectionInspector::hasLinkedSelection(const QSet<QUuid>& selected,
                                                 const ProjectState& state) {
  for (const VideoClip& v : state.clips)
    if (selected.contains(v.id) && v.linkID) return true;
  for (const AudioClip& a : state.audio)
    if (selected.contains(a.id) && a.linkID) return true;
  return false;
}

QorSliderBinding MultiSelectionInspector::opacityBinding() const {
  ProjectStore& store = env_.store;
  EditorUIState& ui = env_.ui;
  const InspectorEnvironment env = env_;
  return QorSliderBinding::overStore(
      store,
      [&store, &ui] {
        const QSet<QUuid>& selected = ui.selectedIDs();
        const ProjectState& s = store.state();
        for (const VideoClip& v : s.clips)
          if (selected.contains(v.id)) return v.opacity;
        for (const MotionClip& m : s.motions)
          if (selected.contains(m.id))
            return m.spec.layers.isEmpty() ? 1.0 : m.spec.layers.first().opacity;
        return 1.0;
      },
      [env](double v) {
        const QSet<QUuid>& selected = env.ui.selectedIDs();
        ProjectState s = env.store.state();
        for (int i = 0; i < s.clips.size(); ++i)
          if (selected.contains(s.clips.at(i).id)) s.clips[i].opacity = v;
        for (int i = 0; i < s.motions.size(); ++i) {
          if (!selected.contains(s.motions.at(i).id)) continue;
          MotionClip& m = s.motions[i];
          for (MotionLayer& layer : m.spec.layers) layer.opacity = v;
        }
        env.store.setState(s);
        env.playbackRefresh();
      });
}

void MultiSelectionInspector::refresh(const InspectorRouting::Route&) { showSelection(); }

void MultiSelectionInspector::showSelection() {
  const QSet<QUuid>& selected = env_.ui.selectedIDs();
  const ProjectState& state = env_.store.state();
  const Counts c = counts(selected, state);
  header_->setTitle(QString::number(selected.size()) + QStringLiteral(" items"));
  header_->setKind(breakdown(c));
  opacityCard_->setVisible(c.video > 0 || c.motion > 0);
  opacity_->QWidget::update();
  link_->setVisible(linkablePair(selected, state).has_value());
  unlink_->setVisible(hasLinkedSelection(selected, state));
}
