#include "UI/Timeline/TimelineToolbar.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "UI/Timeline/ContextualTools.h"
#include "UI/Timeline/ShortcutsPopover.h"
#include "UI/Timeline/TimecodePill.h"
#include "UI/Timeline/TimelinePlayhead.h"
#include "UI/Timeline/TimelineToolButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {

using Look = TimelineToolButton::Look;

const QString kCapcutMagnetTip = QStringLiteral("Main-track magnet: V1 closes its own gaps  P");
const QString kFinalCutMagnetTip = QStringLiteral("Magnetic storyline: V1 closes its own gaps");

// The three tool buttons on a faint rounded backing.
class ToolGroup : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::white(0.04));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

}  // namespace

TimelineToolbar::TimelineToolbar(ProjectStore& store, EditorUIState& ui, TimelinePlayhead& playhead,
                                 KeyBindingsStore& keyBindings, QWidget* parent)
    : QWidget(parent), store_(store), ui_(ui), playhead_(playhead), keyBindings_(keyBindings) {
  setObjectName(QStringLiteral("timelineToolbar"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);

  play_ = new TimelineToolButton(QStringLiteral("play.fill"), QString(), {26, 26}, Look::round);
  play_->setObjectName(QStringLiteral("playButton"));
  connect(play_, &QAbstractButton::clicked, &playhead_, &TimelinePlayhead::togglePlayback);
  row_->addWidget(play_);

  pill_ = new TimecodePill(playhead_);
  row_->addWidget(pill_);

  auto* group = new ToolGroup;
  group->setObjectName(QStringLiteral("toolGroup"));
  auto* tools = new QHBoxLayout(group);
  tools->setContentsMargins(2, 2, 2, 2);
  tools->setSpacing(1);
  selectTool_ = new TimelineToolButton(QStringLiteral("cursorarrow"), QStringLiteral("Select  V"),
                                       {26, 22}, Look::tool);
  selectTool_->setObjectName(QStringLiteral("selectTool"));
  razorTool_ = new TimelineToolButton(
      QStringLiteral("rectangle.portrait.bottomhalf.inset.filled"),
      QStringLiteral("Razor: click or drag to cut at the blade (⇧ = all layers)  C"), {26, 22},
      Look::tool);
  razorTool_->setObjectName(QStringLiteral("razorTool"));
  auto* title = new TimelineToolButton(QStringLiteral("textformat"),
                                       QStringLiteral("Add a title at the playhead  T"), {26, 22},
                                       Look::tool);
  title->setObjectName(QStringLiteral("titleTool"));
  tools->addWidget(selectTool_);
  tools->addWidget(razorTool_);
  tools->addWidget(title);
  connect(selectTool_, &QAbstractButton::clicked, this,
          [this] { ui_.setTool(EditorUIState::Tool::select); });
  connect(razorTool_, &QAbstractButton::clicked, this,
          [this] { ui_.setTool(EditorUIState::Tool::razor); });
  connect(title, &QAbstractButton::clicked, this, &TimelineToolbar::addTitle);
  row_->addWidget(group);

  snap_ = new TimelineToolButton(QStringLiteral("arrow.right.and.line.vertical.and.arrow.left"),
                                 QStringLiteral("Snapping  S"), {24, 24}, Look::flag);
  snap_->setObjectName(QStringLiteral("snapButton"));
  connect(snap_, &QAbstractButton::clicked, this,
          [this] { ui_.setSnapEnabled(!ui_.snapEnabled()); });
  row_->addWidget(snap_);

  magnet_ = new TimelineToolButton(QStringLiteral("square.grid.3x1.below.line.grid.1x2"), QString(),
                                   {24, 24}, Look::flag);
  magnet_->setObjectName(QStringLiteral("magnetButton"));
  connect(magnet_, &QAbstractButton::clicked, this, &TimelineToolbar::magnetClicked);
  row_->addWidget(magnet_);

  contextual_ = new ContextualTools(store_, ui_);
  row_->addWidget(contextual_);
  // The clip tools fade in and out while the items after them slide over.
  contextualIn_ = new AnimatedValue(0, this);
  connect(contextualIn_, &AnimatedValue::changed, this, &TimelineToolbar::placeContextual);
  connect(contextualIn_, &AnimatedValue::finished, this, &TimelineToolbar::placeContextual);

  count_ = new QLabel;
  count_->setObjectName(QStringLiteral("selectionCount"));
  count_->setFont(QorFont::qorMicro());
  QPalette countPalette = count_->palette();
  countPalette.setColor(QPalette::WindowText, QorColors::fg45);
  count_->setPalette(countPalette);
  row_->addWidget(count_);

  row_->addStretch(1);

  shortcuts_ = new TimelineToolButton(QStringLiteral("questionmark"), QStringLiteral("Shortcuts"),
                                      {22, 22}, Look::help);
  shortcuts_->setObjectName(QStringLiteral("shortcutsButton"));
  connect(shortcuts_, &QAbstractButton::clicked, this, &TimelineToolbar::toggleShortcuts);
  row_->addWidget(shortcuts_);

  zoomGroup_ = new QWidget;
  zoomGroup_->setObjectName(QStringLiteral("zoomGroup"));
  auto* zoom = new QHBoxLayout(zoomGroup_);
  zoom->setContentsMargins(0, 0, 0, 0);
  zoom->setSpacing(2);
  auto* minus = new TimelineToolButton(QStringLiteral("minus"), QString(), {22, 22}, Look::zoom);
  minus->setObjectName(QStringLiteral("zoomOut"));
  auto* plus = new TimelineToolButton(QStringLiteral("plus"), QString(), {22, 22}, Look::zoom);
  plus->setObjectName(QStringLiteral("zoomIn"));
  zoom->addWidget(minus);
  zoom->addWidget(plus);
  connect(minus, &QAbstractButton::clicked, this, [this] { ui_.zoom(1 / kZoomStep); });
  connect(plus, &QAbstractButton::clicked, this, [this] { ui_.zoom(kZoomStep); });
  row_->addWidget(zoomGroup_);

  connect(&ui_, &EditorUIState::selectedIDsChanged, this, &TimelineToolbar::replan);
  connect(&ui_, &EditorUIState::primaryClipIDChanged, this, &TimelineToolbar::replan);
  connect(&keyBindings_, &KeyBindingsStore::presetChanged, this, &TimelineToolbar::replan);
  connect(&ui_, &EditorUIState::toolChanged, this, &TimelineToolbar::refreshStates);
  connect(&ui_, &EditorUIState::snapEnabledChanged, this, &TimelineToolbar::refreshStates);
  connect(&ui_, &EditorUIState::magnetEnabledChanged, this, &TimelineToolbar::refreshStates);
  connect(&store_, &ProjectStore::stateChanged, this, &TimelineToolbar::refreshStates);
  connect(&playhead_, &TimelinePlayhead::isPlayingChanged, this, &TimelineToolbar::refreshStates);
  replan();
}

void TimelineToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  replan();
}

void TimelineToolbar::replan() {
  const ShortcutPreset preset = keyBindings_.preset();
  const int selected = int(ui_.selectedIDs().size());
  plan_ = TimelineToolbarPlan::controls(width(), selected, ui_.primaryClipID().has_value(), preset);
  row_->setSpacing(plan_.spacing);
  snap_->setVisible(plan_.snap);
  magnet_->setVisible(plan_.magnet);
  magnet_->setToolTip(preset == ShortcutPreset::capcut ? kCapcutMagnetTip : kFinalCutMagnetTip);
  contextualIn_->to(plan_.contextualTools ? 1 : 0, MotionTiming::easeInOut(isVisible() ? 0.15 : 0));
  placeContextual();
  count_->setVisible(plan_.selectionCount);
  count_->setText(QString::number(selected) + QStringLiteral(" selected"));
  shortcuts_->setVisible(plan_.shortcuts);
  zoomGroup_->setVisible(plan_.zoom);
  refreshStates();
}

double TimelineToolbar::contextualShown() const { return contextualIn_->value(); }

void TimelineToolbar::placeContextual() {
  const double t = contextualIn_->value();
  const bool moving = contextualIn_->isRunning();
  const bool shown = plan_.contextualTools || (moving && t > 0);
  if (contextual_->isHidden() == shown) contextual_->setVisible(shown);
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(contextual_->graphicsEffect());
  if (!moving) {
    if (fade) contextual_->setGraphicsEffect(nullptr);
    contextual_->setMaximumWidth(QWIDGETSIZE_MAX);
    return;
  }
  if (!fade) {
    fade = new QGraphicsOpacityEffect(contextual_);
    contextual_->setGraphicsEffect(fade);
  }
  fade->setOpacity(t);
  contextual_->setMaximumWidth(int(std::lround(contextual_->sizeHint().width() * t)));
}

void TimelineToolbar::refreshStates() {
  const ProjectState& state = store_.state();
  play_->setSymbol(playhead_.isPlaying() ? QStringLiteral("pause.fill")
                                         : QStringLiteral("play.fill"));
  play_->setEnabled(!state.clips.isEmpty() || !state.motions.isEmpty());
  selectTool_->setActive(ui_.tool() == EditorUIState::Tool::select);
  razorTool_->setActive(ui_.tool() == EditorUIState::Tool::razor);
  snap_->setActive(ui_.snapEnabled());
  magnet_->setActive(ui_.magnetEnabled());
  pill_->setTotalDuration(DocumentQueries::totalDuration(state));
}

ShortcutsPopover& TimelineToolbar::shortcutsPopover() {
  if (!popover_) {
    popover_ = new ShortcutsPopover(this);
    connect(popover_, &ShortcutsPopover::closed, this, [this] { shortcuts_->setActive(false); });
  }
  return *popover_;
}

void TimelineToolbar::toggleShortcuts() {
  ShortcutsPopover& popover = shortcutsPopover();
  if (popover.isVisible()) {
    popover.hide();
    return;
  }
  // The rows of the preset current now, clear of the chat left of the
  // timeline's column.
  popover.open(keyBindings_.preset(), *shortcuts_, this);
  shortcuts_->setActive(true);
}

void TimelineToolbar::addTitle() {
  if (!titleFactory_) return;
  const std::optional<MotionClip> made =
      titleFactory_(QStringLiteral("Title"), playhead_.currentTime(), store_.state());
  if (!made) {
    ui_.setImportNotice(TextCreate::noFreeTrackMessage());
    return;
  }
  const MotionClip& title = *made;
  store_.mutate([&title](ProjectState& s) {
    if (title.track >= s.videoTrackCount) s.videoTrackCount = title.track + 1;
    s.motions.append(title);
  });
  ui_.select({title.id}, title.id);
  ui_.setIsInspectorDismissed(false);
}

void TimelineToolbar::magnetClicked() {
  if (keyBindings_.preset() != ShortcutPreset::capcut) return;  // finalCut only shows the state
  ui_.setMagnetEnabled(!ui_.magnetEnabled());
  if (ui_.magnetEnabled())
    store_.mutate([](ProjectState& s) { EditorOps::packPrimary(s, {.magnetic = true}); });
}
