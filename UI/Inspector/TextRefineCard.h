#pragma once
// The text inspector's "refine with qor" card: a prompt field of two to
// five lines (placeholder "Describe the change…") on a rounded panel.
// Return (without Shift) submits it to `TextClipInspector::sendRefinement`;
// there is no send button. Main thread only.

#include "UI/Inspector/TextCard.h"

#include <QPlainTextEdit>

class TextRefineField : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TextRefineField(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void submitted();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void fitLines();
};

class TextRefineCard : public TextCard {
  Q_OBJECT

 public:
  explicit TextRefineCard(TextClipInspector& inspector, QWidget* parent = nullptr);
  TextRefineField* field() const { return field_; }
  void refresh() override {}

 private:
  TextRefineField* field_;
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
