#pragma once
// The capsule in the window's bottom-leading corner that offers a waiting
// update: the download symbol, "qor <version> ready", a middle dot and
// "Restart to update" (the whole label installs it), and a close button
// ("Hide for now. The update still installs when you quit"). It shows only
// while the manager has a ready version that is not hidden for now. Main
// thread only.

#include <QWidget>

class UpdateManager;

class UpdatePill : public QWidget {
  Q_OBJECT

 public:
  explicit UpdatePill(UpdateManager& updates, QWidget* parent = nullptr);

  // The label's words, left to right.
  QString labelText() const;
  QRect labelRect() const;
  QRect closeRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void follow();

  UpdateManager& updates_;
  bool hovered_ = false;
};
