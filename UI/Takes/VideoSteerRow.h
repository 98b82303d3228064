#pragma once
// The steer pills under a video take card: "Another take", then one pill
// per steer of VideoTakes::refinements(). Each runs its store call at once
// (the store ignores a request while a take is being made). Shows nothing
// when the group is missing or kept. Rebuilt when its group changes.
//
// Main thread only; the store outlives the row.

#include "Engine/Takes/TakeStores.h"
#include "UI/Common/AgentSuggestion.h"

#include <QList>
#include <QWidget>

class ActionPillRow;

class VideoSteerRow : public QWidget {
  Q_OBJECT

 public:
  VideoSteerRow(QString groupID, VideoTakes& takes, QWidget* parent = nullptr);

  // The pills of group `groupID`, in order: "video:another:<id>" (Another
  // take), then "video:<label>:<id>" for each steer; their actions call
  // `takes`.
  static QList<AgentSuggestion> pills(const QString& groupID, VideoTakes& takes);

  // The row shown, or null while it shows nothing.
  ActionPillRow* row() const { return row_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  void heightChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  QString groupID_;
  VideoTakes& takes_;
  ActionPillRow* row_ = nullptr;
};
