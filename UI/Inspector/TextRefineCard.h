#pragma once
// The text inspector's "refine with qor" card: a prompt field of two to
// five lines (placeholder "Describe the change…") on a rounded panel.
// Return (without Shift) submits it to `TextClipInspector::sendRefinement`;
// there is no send button. Main thread only.

#include "UI/Inspector/TextCard.h"

#include "UI/Inspector/RefineField.h"

class TextRefineCard : public TextCard {
  Q_OBJECT

 public:
  explicit TextRefineCard(TextClipInspector& inspector, QWidget* parent = nullptr);
  RefineField* field() const { return field_; }
  void refresh() override {}

 private:
  RefineField* field_;
};

namespace TextRefine {

struct Request {
  QString context;
  QString label;
  bool operator==(const Request&) const = default;
};

// What the agent is told about the clips: the batch wording for two or more
// targets (ids in the set's order), else the inspected clip named by
// `name` and `id`. The name is made safe to quote first.
Request request(const QSet<QUuid>& targetIDs, const QString& name, const QUuid& id);

}  // namespace TextRefine
