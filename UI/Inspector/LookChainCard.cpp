#include "UI/Inspector/LookChainCard.h"

#include "UI/Inspector/EffectRow.h"
#include "UI/Inspector/VideoClipInspector.h"

#include <QVBoxLayout>

LookChainCard::LookChainCard(VideoClipInspector& owner, QWidget* parent)
    : InspectorCard(parent), owner_(owner) {
  setObjectName(QStringLiteral("lookChain"));
  title_ = new CardTitle(QStringLiteral("look chain"));
  addRow(title_);
  list_ = new QWidget;
  auto* column = new QVBoxLayout(list_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  addRow(list_);
}

QList<std::pair<int, ClipEffect>> LookChainCard::listed(const VideoClip& clip) {
  const std::optional<QUuid> primary = clip.primaryGradeID();
  QList<std::pair<int, ClipEffect>> out;
  for (int i = 0; i < clip.effects.size(); ++i)
    if (clip.effects.at(i).id != primary) out.append({i, clip.effects.at(i)});
  return out;
}

QList<EffectRow*> LookChainCard::rows() const {
  QList<EffectRow*> out;
  for (const QUuid& id : order_) out.append(rows_.value(id));
  return out;
}

void LookChainCard::showClip(const VideoClip& clip) {
  const QList<std::pair<int, ClipEffect>> stages = listed(clip);
  auto* column = static_cast<QVBoxLayout*>(list_->layout());
  QList<QUuid> order;
  QHash<QUuid, EffectRow*> kept;
  for (const auto& [position, effect] : stages) {
    const QUuid id = effect.id;
    if (kept.contains(id)) continue;  // a repeated id shows once
    order.append(id);
    const bool canMoveUp = position > 0;
    if (EffectRow* row = rows_.take(id)) {
      row->setEffect(effect, canMoveUp, owner_.effectAmountBinding(id));
      kept.insert(id, row);
      continue;
    }
    VideoClipInspector* owner = &owner_;
    EffectRow::Actions actions{
        [owner, id] { owner->toggleEffect(id); }, [owner, id] { owner->moveEffect(id, -1); },
        [owner, id] { owner->moveEffect(id, +1); }, [owner, id] { owner->removeEffect(id); }};
    kept.insert(id, new EffectRow(effect, canMoveUp, owner_.effectAmountBinding(id),
                                  std::move(actions), list_));
  }
  // Rows of stages that went; deleted later, as one may be running a click.
  for (EffectRow* gone : std::as_const(rows_)) {
    gone->hide();
    gone->deleteLater();
  }
  rows_ = std::move(kept);
  if (order != order_) {
    for (const QUuid& id : order) column->removeWidget(rows_.value(id));
    for (const QUuid& id : order) column->addWidget(rows_.value(id));
    order_ = order;
  }
  for (EffectRow* row : std::as_const(rows_)) row->show();
  title_->setBadge(QString::number(order_.size()));
  setHidden(order_.isEmpty());
}
