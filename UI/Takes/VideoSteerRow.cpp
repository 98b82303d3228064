#include "UI/Takes/VideoSteerRow.h"

#include "UI/Common/ActionPill.h"

#include <QResizeEvent>

VideoSteerRow::VideoSteerRow(QString groupID, VideoTakes& takes, QWidget* parent)
    : QWidget(parent), groupID_(std::move(groupID)), takes_(takes) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(&takes_, &TakeStore::groupChanged, this, [this](const QString& id) {
    if (id == groupID_) refresh();
  });
  connect(&takes_, &TakeStore::groupsChanged, this, &VideoSteerRow::refresh);
  refresh();
}

QList<AgentSuggestion> VideoSteerRow::pills(const QString& groupID, VideoTakes& takes) {
  QList<AgentSuggestion> out;
  out.append({QStringLiteral("video:another:") + groupID, QStringLiteral("Another take"),
              QStringLiteral("arrow.clockwise"), QString(),
              [&takes, groupID] { (void)takes.generateAnother(groupID); }});
  for (const VideoTakes::Refinement& r : VideoTakes::refinements())
    out.append({QStringLiteral("video:") + r.label + QStringLiteral(":") + groupID, r.label,
                QStringLiteral("slider.horizontal.3"), QString(),
                [&takes, groupID, phrase = r.phrase] { (void)takes.refine(groupID, phrase); }});
  return out;
}

void VideoSteerRow::refresh() {
  const auto found = takes_.groups.constFind(groupID_);
  const bool wanted = found != takes_.groups.cend() && !found->isKept;
  if (wanted == (row_ != nullptr)) return;
  if (wanted) {
    row_ = new ActionPillRow(
        pills(groupID_, takes_), false,
        [](const AgentSuggestion& s) {
          if (s.action) s.action();
        },
        this);
    row_->setGeometry(rect());
    row_->show();
  } else {
    // Deleted later: the tap that kept the group may be running in it.
    row_->hide();
    row_->deleteLater();
    row_ = nullptr;
  }
  updateGeometry();
  emit heightChanged();
}

int VideoSteerRow::heightForWidth(int width) const {
  return row_ ? row_->heightForWidth(width) : 0;
}

QSize VideoSteerRow::sizeHint() const { return row_ ? row_->sizeHint() : QSize(0, 0); }

void VideoSteerRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (row_) row_->setGeometry(rect());
}
