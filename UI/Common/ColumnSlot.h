#pragma once
// A place in the shell's layout that another view fills (the chat column,
// the library panel, the preview, the inspector, the timeline panel, the
// header's library, export and connect buttons). Until a view is set it is
// an empty placeholder that draws nothing. The slot owns the view it holds;
// setting another deletes the previous one. Main thread only.

#include <QPointer>
#include <QWidget>

class ColumnSlot : public QWidget {
  Q_OBJECT

 public:
  explicit ColumnSlot(const QString& name, QWidget* parent = nullptr);

  // Takes `content` (null empties the slot).
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

 private:
  QPointer<QWidget> content_;
};
