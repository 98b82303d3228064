#pragma once
// The card of the library's selected item: its picture (16:9, the close
// button in its corner), its name with its span or duration, and "Add to
// cut" when it has a file; dragging that button drags the item with its
// span onto the timeline. Images show through the thumbnail; a video or a
// sound plays in the card's own player (LibraryPlayer) over the frame at
// the span's start (or its peak). A new item replaces the old one's picture request, so an
// older picture never lands on a newer item. Main thread.

#include "Engine/Library/LibraryHit.h"

#include <QWidget>

#include <memory>

class LabeledButton;
class LibraryPlayer;
class PreviewSurfaceView;
class LibraryThumb;
class LibraryThumbs;
class QAbstractButton;
class QLabel;

class LibraryPreview : public QWidget {
  Q_OBJECT

 public:
  LibraryPreview(LibraryThumbs& thumbs, QWidget* parent = nullptr);
  ~LibraryPreview() override;

  // Stops and drops the old item's player first, then shows the new one.
  void setHit(const LibraryHit& hit);
  // The playing item's player; none for images, placeholders, no file.
  LibraryPlayer* player() const { return player_.get(); }
  // Stops and drops the player (also when the card leaves the screen).
  void tearDown();
  const LibraryHit& hit() const { return hit_; }
  // Whether a file's extension or the asset names it a still image.
  static bool isImageCard(const LibraryHit& hit);
  // The caption's second line: the span, else the asset's duration, else "".
  static QString detail(const LibraryHit& hit);

  QAbstractButton* addButton() const;
  QAbstractButton* closeButton() const { return close_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* detailLabel() const { return detail_; }
  // The picture area's widget; the player draws into it.
  QWidget* picture() const { return picture_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  void addRequested();
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  LibraryHit hit_;
  LibraryThumb* thumb_;
  QWidget* picture_;
  QAbstractButton* close_;
  QLabel* name_;
  QLabel* detail_;
  LabeledButton* add_;
  QPoint pressAt_;
  std::unique_ptr<LibraryPlayer> player_;
  PreviewSurfaceView* surface_ = nullptr;
};
