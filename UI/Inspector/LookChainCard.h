#pragma once
// The colour page's "look chain" card: one EffectRow per stage of the
// clip's effect stack other than its primary grade, in stack order, under
// the title with the number of listed stages as its badge. Rows are kept
// by stage id, so a row keeps its state (its hover, a drag of its amount)
// while its stage changes or moves. Main thread only.

#include "Engine/Model/VideoClip.h"
#include "UI/Inspector/InspectorCard.h"

#include <QHash>
#include <QUuid>

class EffectRow;
class VideoClipInspector;

class LookChainCard : public InspectorCard {
  Q_OBJECT

 public:
  explicit LookChainCard(VideoClipInspector& owner, QWidget* parent = nullptr);
  // The stages of `clip` without its primary grade, with their positions in
  // the whole stack.
  static QList<std::pair<int, ClipEffect>> listed(const VideoClip& clip);
  // Shows the stages of `clip`; the card hides itself when none is listed.
  void showClip(const VideoClip& clip);

  CardTitle* title() const { return title_; }
  // The rows in order.
  QList<EffectRow*> rows() const;

 private:
  VideoClipInspector& owner_;
  CardTitle* title_;
  QWidget* list_;
  QHash<QUuid, EffectRow*> rows_;
  QList<QUuid> order_;
};
