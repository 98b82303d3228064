#pragma once
// The inspector of a selection of several items that is neither text clips
// only nor one linked pair: how many items of which kinds, one opacity for
// every selected picture item (one undo step per gesture), and link,
// unlink, delete and ripple delete over the whole selection. Everything is
// derived again from the selection and the document at every refresh.
// Main thread only.

#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"
#include "UI/Inspector/QorSliderBinding.h"

#include <QPair>
#include <QUuid>

#include <optional>

class ActionRow;
class InspectorCard;
class InspectorHeader;
class QorSliderRow;

class MultiSelectionInspector : public ClipInspector {
  Q_OBJECT

 public:
  struct Counts {
    int video = 0;
    int motion = 0;
    int audio = 0;
  };

  explicit MultiSelectionInspector(InspectorEnvironment env, QWidget* parent = nullptr);

  void refresh(const InspectorRouting::Route& route) override;

  static Counts counts(const QSet<QUuid>& selected, const ProjectState& state);
  // "2 video · 1 audio"; empty when nothing selected names an item.
  static QString breakdown(const Counts& counts);
  // The unlinked video and audio clip "Link video + audio" would link.
  static std::optional<QPair<QUuid, QUuid>> linkablePair(const QSet<QUuid>& selected,
                                                         const ProjectState& state);
  static bool hasLinkedSelection(const QSet<QUuid>& selected, const ProjectState& state);
  QorSliderBinding opacityBinding() const;

  InspectorHeader* header() const { return header_; }
  InspectorCard* opacityCard() const { return opacityCard_; }
  QorSliderRow* opacityRow() const { return opacity_; }
  ActionRow* linkRow() const { return link_; }
  ActionRow* unlinkRow() const { return unlink_; }
  ActionRow* deleteRow() const { return delete_; }
  ActionRow* rippleRow() const { return ripple_; }

 private:
  void showSelection();

  InspectorEnvironment env_;
  InspectorHeader* header_;
  InspectorCard* opacityCard_;
  QorSliderRow* opacity_;
  ActionRow* link_;
  ActionRow* unlink_;
  ActionRow* delete_;
  ActionRow* ripple_;
};
