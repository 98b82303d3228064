#pragma once
// The missing-media card over the preview picture: how many timeline clips
// are offline and where their files were, with "Find it" / "Find them",
// which opens the finder. When no timeline clip is offline but the tracker
// has a note (after a relink, or files coming back), a small chip shows the
// note instead; otherwise nothing shows. Card and chip slide up from the
// bottom edge and fade in (and back out) over 0.22 s, eased in and out.
//
// The preview places it with place(): the card's bottom-left corner at the
// canvas's, inset 12; at most 380 wide. The widget reaches past the card by
// its shadow's margin (black at 0.4, blur 14, 6 down).
//
// What it shows is recomputed on every change of the document and of the
// tracker; it keeps only whether the pointer is over it. Main thread only.

#include "Engine/Library/MediaAvailability.h"

#include <QAbstractButton>
#include <QWidget>

class ProjectStore;
class QLabel;
class QVariantAnimation;
class QGraphicsOpacityEffect;

// The card's pill button: magnifying glass and title in ink on cream.
class MissingMediaFindButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit MissingMediaFindButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class MissingMediaCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kInset = 12;
  static constexpr int kMaxWidth = 380;
  static constexpr int kDurationMs = 220;
  static constexpr int kShadowBlur = 14;
  static constexpr int kShadowDrop = 6;

  enum class Shown { nothing, card, chip };

  MissingMediaCard(ProjectStore& store, MediaAvailability& availability, QWidget* parent = nullptr);

  // The state the view is in or moving to (tests read end states).
  Shown shown() const { return shown_; }
  QString headline() const;
  QString detail() const;
  QString folderHint() const;  // the full text, before eliding
  QString chipText() const { return chipText_; }
  MissingMediaFindButton* findButton() const { return find_; }
  bool isHovered() const { return hovered_; }
  // The card or chip itself inside the widget (without the shadow margin).
  QRect panelRect() const;

  // Lays the card over `canvas` (in the parent's coordinates).
  void place(const QRectF& canvas);

 signals:
  // After a finder run started by the button ended.
  void findFinished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void follow();
  void relayout();
  void applyPresence();
  void openFinder();
  QSize panelSizeFor(int maxWidth);

  ProjectStore& store_;
  MediaAvailability& availability_;
  Shown shown_ = Shown::nothing;
  Shown drawn_ = Shown::nothing;  // what the panel draws (kept while fading out)
  bool hovered_ = false;
  QString chipText_;
  QString folderText_;
  QRectF canvas_;
  QSize panel_;
  double presence_ = 0;  // 0 hidden ... 1 in place
  QLabel* headline_;
  QLabel* detail_;
  QLabel* folder_;
  MissingMediaFindButton* find_;
  QVariantAnimation* presenceAnimation_;
  QGraphicsOpacityEffect* opacity_;
};
