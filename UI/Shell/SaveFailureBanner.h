#pragma once
// The full-width amber strip at the top of the window while the project
// can't be saved: a warning mark, the failure message (wrapped over as many
// lines as it needs, so the strip grows and pushes the content down),
// "Retry" (the save that failed, again: the user's save, or a background
// autosave) and a close button that hides the
// strip until the controller reports the next save result.
//
// Shown exactly while ProjectPersistence::saveFailure is set and
// saveFailureDismissed is false; it follows their change signals, coming
// in and going out with a fade and a slide from the top edge (0.2 s, eased
// in and out). Main thread only.

#include <QPointer>
#include <QWidget>

class AnimatedValue;
class GlyphButton;
class ProjectPersistence;
class QLabel;
class QPushButton;

class SaveFailureBanner : public QWidget {
  Q_OBJECT

 public:
  explicit SaveFailureBanner(ProjectPersistence& persistence, QWidget* parent = nullptr);

  // The strip's colour: sRGB 0.98, 0.78, 0.28.
  static QColor background();

  QString message() const;
  QPushButton* retryButton() const { return retry_; }
  GlyphButton* hideButton() const { return hide_; }
  // How far it is in: 0 out, 1 in.
  double presence() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow();
  void place();
  void placeStrip();
  int stripHeight(int width) const;

  QPointer<ProjectPersistence> persistence_;
  QLabel* message_;
  QPushButton* retry_;
  GlyphButton* hide_;
  QWidget* strip_;
  AnimatedValue* presence_;
  bool shown_ = false;
};
