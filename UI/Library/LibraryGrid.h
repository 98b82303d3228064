#pragma once
// The library's tile grid (the project's media or a source's files):
// adaptive columns of 150 to 240 points, 10 apart, rows 14 apart, 12 points
// of padding; a 16:9 picture and a title per tile. Only the rows in view
// are painted and only their thumbnails asked for, so a listing of 5,000
// files costs the visible tiles. With no tiles it shows its empty state.
//
// A tile's picture: the cloud for a placeholder (no grab), else the
// thumbnail, else the dark fill (with the waveform for sound). Badges: the
// duration when above 0 (durationText: minutes:seconds.frames, so it never
// reads as hours), the check mark for an imported source file. The add
// button shows on a hovered tile that is neither image nor sound. A tile's
// tooltip names its file in full (the title under it may be cut) and says
// how its duration reads. Main thread.

#include "UI/Library/LibraryItemsView.h"
#include "UI/Library/LibraryTiles.h"

class HoverEases;
class LibraryThumbs;
class QTimer;

class LibraryGrid : public LibraryItemsView {
  Q_OBJECT

 public:
  static constexpr int kMinimumColumn = 150;
  static constexpr int kMaximumColumn = 240;
  static constexpr int kSpacing = 10;
  static constexpr int kRowSpacing = 14;
  static constexpr int kPadding = 12;
  static constexpr int kTitleHeight = 19;  // 5 points of space and the caption line

  struct Empty {
    bool spinner = false;
    QString title;
    QString hint;
  };

  LibraryGrid(LibraryThumbs& thumbs, QWidget* parent = nullptr);

  void setTiles(QList<LibraryTile> tiles);
  const QList<LibraryTile>& tiles() const { return tiles_; }
  void setSelectedID(const QString& id);
  void setEmpty(const Empty& empty);
  const Empty& empty() const { return empty_; }

  // Columns and their width for a view `width` points wide.
  static int columns(int width);
  static int columnWidth(int width);
  int contentHeight() const override;
  // Tiles painted by the last paint (tests, benchmark).
  int lastPainted() const { return lastPainted_; }
  // A duration badge's text at 30 frames per second: "0:06.09" for 6 s and
  // 9 frames, "1:02:05.12" from an hour on.
  static QString durationText(double seconds);
  // The tooltip's line under the name for a tile with a duration:
  // "0:06.09 long (minutes:seconds.frames)".
  static QString durationHelp(double seconds);

 protected:
  int itemAt(QPoint contentPoint) const override;
  QRect itemRect(int index) const override;
  void paintContent(QPainter& painter, const QRect& visible) override;
  QRect addButtonRect(int index) const override;
  std::optional<LibraryDragItem> dragItem(int index) const override;
  QString toolTipAt(QPoint contentPoint) const override;
  void hoverMoved(int index) override;

 public:
  // How hovered tile `index` is drawn (0…1): its border and title ease
  // out over 0.12 s.
  double hoverShown(int index) const;

 private:
  QRect pictureRect(int index) const;
  void paintTile(QPainter& painter, int index);

  LibraryThumbs& thumbs_;
  QList<LibraryTile> tiles_;
  QString selected_;
  Empty empty_;
  QTimer* spin_;
  HoverEases* hover_;
  int lastPainted_ = 0;
};
