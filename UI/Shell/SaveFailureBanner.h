#pragma once
// The full-width amber strip at the top of the window while the project
// can't be saved: a warning mark, the failure message (wrapped over as many
// lines as it needs, so the strip grows and pushes the content down),
// "Retry" (the save that failed, again: the user's save, or a background
// autosave) and a close button that hides the
// strip until the controller reports the next save result.
//
// Visible exactly while ProjectPersistence::saveFailure is set and
// saveFailureDismissed is false; it follows their change signals. Main
// thread only.

#include <QPointer>
#include <QWidget>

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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();

  QPointer<ProjectPersistence> persistence_;
  QLabel* message_;
  QPushButton* retry_;
  GlyphButton* hide_;
};
