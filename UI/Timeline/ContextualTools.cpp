#include "UI/Timeline/ContextualTools.h"

#include "Design/QorColors.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/SpeedChip.h"
#include "UI/Timeline/TimelineToolButton.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

using Look = TimelineToolButton::Look;

TimelineToolButton* smallTool(const char* name, const QString& icon, const QString& help) {
  auto* b = new TimelineToolButton(icon, help, {24, 22}, Look::small);
  b->setObjectName(QLatin1String(name));
  return b;
}

}  // namespace

ContextualTools::ContextualTools(ProjectStore& store, EditorUIState& ui, QWidget* parent)
    : QWidget(parent), store_(store), ui_(ui) {
  setObjectName(QStringLiteral("contextualTools"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(1);
  mute_ = smallTool("muteTool", QStringLiteral("speaker.wave.2"), QStringLiteral("Mute  M"));
  separate_ = smallTool("separateAudioTool", QStringLiteral("waveform.badge.minus"),
                        QStringLiteral("Separate audio"));
  speed_ = new SpeedChip(store_, ui_, {0.25, 0.5, 1, 1.5, 2, 4});
  delete_ =
      smallTool("deleteTool", QStringLiteral("trash"), QStringLiteral("Delete  ⌫ (⇧⌫ ripples)"));
  for (QWidget* w : {static_cast<QWidget*>(mute_), static_cast<QWidget*>(separate_),
                     static_cast<QWidget*>(speed_), static_cast<QWidget*>(delete_)})
    row->addWidget(w, 0, Qt::AlignVCenter);

  connect(mute_, &QAbstractButton::clicked, this, [this] {
    if (const auto id = ui_.primaryClipID()) EditorOps::toggleMute(*id, store_);
  });
  connect(separate_, &QAbstractButton::clicked, this, [this] {
    if (const auto clip = selectedClip()) EditorOps::separateAudio(clip->id, store_);
  });
  connect(delete_, &QAbstractButton::clicked, this, [this] {
    const QSet<QUuid> ids = ui_.selectedIDs();
    if (ids.isEmpty()) return;
    EditorOps::deleteItems(ids, store_, ui_.packOptions());
    ui_.deselectAll();
  });
  connect(&store_, &ProjectStore::stateChanged, this, &ContextualTools::refresh);
  connect(&ui_, &EditorUIState::primaryClipIDChanged, this, &ContextualTools::refresh);
  refresh();
}

std::optional<VideoClip> ContextualTools::selectedClip() const {
  const auto id = ui_.primaryClipID();
  if (!id) return std::nullopt;
  const RecordList<VideoClip>& clips = store_.state().clips;
  const qsizetype i = clips.indexOfId(*id);
  if (i < 0) return std::nullopt;
  return clips.at(i);
}

void ContextualTools::refresh() {
  const std::optional<VideoClip> clip = selectedClip();
  const bool muted = clip && clip->isMuted;
  mute_->setSymbol(muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2"));
  separate_->setEnabled(clip && !clip->isMuted && !clip->linkID);
  speed_->setSelectedClip(clip);
}

void ContextualTools::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QorColors::white(0.04));
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}
