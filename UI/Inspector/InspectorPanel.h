#pragma once
// The inspector column: shows exactly one inspector (or none) for the
// editor's selection, chosen by InspectorRouting, 264 px wide over bgSoft.
// It follows the store's published document and the selection: under the
// same rule the same inspector stays and is shown the new values (a text
// inspector stays only while its identity stays, a motion inspector while
// its clip does); otherwise a new one is
// made and the old one goes at the next turn of the event loop, so a
// control may change the selection from inside its own click.
// The video clip inspector's page lives here: `root` when the column is
// created, again whenever the primary clip changes and whenever the column
// comes back after being hidden. Main thread only.

#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorRouting.h"
#include "UI/Inspector/VideoClipInspector.h"

#include <QPointer>
#include <QWidget>

class ClipInspector;
class QVBoxLayout;

class InspectorPanel : public QWidget {
  Q_OBJECT

 public:
  using Page = VideoClipInspector::Page;
  static constexpr int kWidth = 264;

  explicit InspectorPanel(InspectorEnvironment env, QWidget* parent = nullptr);

  Page page() const { return page_; }
  void setPage(Page page);
  InspectorRouting::Kind shownKind() const { return kind_; }
  // The inspector shown (null for none).
  ClipInspector* inspector() const { return current_; }

  QSize sizeHint() const override { return {kWidth, 600}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void reroute();
  ClipInspector* make(const InspectorRouting::Route& route);

  InspectorEnvironment env_;
  Page page_ = Page::root;
  InspectorRouting::Kind kind_ = InspectorRouting::Kind::none;
  QString identity_;
  QPointer<ClipInspector> current_;
  QVBoxLayout* column_;
};
