#include "UI/Timeline/ViewportPan.h"

#include "Engine/EditorState/TimelineViewport.h"

ViewportPan::ViewportPan(TimelineViewport& viewport, bool panX, bool panY, QWidget* content,
                         QWidget* parent)
    : QWidget(parent), viewport_(viewport), panX_(panX), panY_(panY), content_(content) {
  if (content_) content_->setParent(this);
  connect(&viewport_, &TimelineViewport::hScrollChanged, this, &ViewportPan::place);
  connect(&viewport_, &TimelineViewport::vScrollChanged, this, &ViewportPan::place);
  place();
}

void ViewportPan::place() {
  if (!content_) return;
  content_->move(viewport_.panOffset(panX_, panY_).toPoint());
}
