#pragma once
// The chat card of one caption-look group: a grid of look tiles, each a
// picture of that look on the user's own caption over their own footage
// (CaptionLookPreviews), Keep and Remove, and after keeping a single row
// with the kept look and "Pick a different look".
//
// It holds only its group id and its previews, and reads the group and
// the document again on every change: CaptionTakes::groupChanged for its
// id and groupsChanged, ProjectStore::revisionChanged, and each preview as
// it arrives. Every action is one CaptionTakes call. It shows nothing while
// the store has no group under its id or none of the group's clips is in
// the document. The previews start the first time it shows.
//
// Main thread only; the stores outlive the card.

#include "Engine/Model/CanvasRatio.h"
#include "Engine/Takes/TakeStores.h"
#include "Engine/TextStyles/TextStyles.h"
#include "UI/Takes/TakeCard.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>

class CaptionLookPreviews;
class FilmstripCache;
class ProjectStore;
class QGridLayout;
class QorButton;
class AnimatedValue;
class TakeText;

// One look of the grid (or the kept row): its picture at the frame's
// aspect over a grey gradient, outlined in the accent when active, with
// its name under it when `showsName`. A kept-row tile ignores the pointer.
// Hover eases out over 0.14 s, a picture's arrival fades in with an ease-out
// of 0.2 s (both at once with reduce motion).
class LookTile : public QAbstractButton {
  Q_OBJECT

 public:
  LookTile(TextStyles::Style style, bool showsName, QWidget* parent = nullptr);

  const TextStyles::Style& style() const { return style_; }
  void setImage(const QImage& image);
  bool hasImage() const { return !image_.isNull(); }
  void setAspect(double aspect);
  double aspect() const { return aspect_; }
  void setActive(bool active);
  bool isActive() const { return active_; }
  bool isHovered() const { return hovered_; }
  // How far the hover look and the picture's fade have come (0 … 1).
  double hoverLook() const;
  double arrival() const;
  // The picture's rectangle in the tile.
  QRectF pictureRect() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TextStyles::Style style_;
  bool showsName_ = true;
  QImage image_;
  double aspect_ = 16.0 / 9.0;
  bool active_ = false;
  bool hovered_ = false;
  AnimatedValue* hover_;    // 0…1
  AnimatedValue* arrival_;  // the picture's fade in, 0…1
};

class CaptionTakeCard : public TakeCard {
  Q_OBJECT

 public:
  static constexpr int kKeptTileWide = 168;
  static constexpr int kKeptTileVertical = 96;

  // `frames`: where the previews take their plate (none: the shared cache).
  CaptionTakeCard(QString groupID, CaptionTakes& takes, ProjectStore& store,
                  QWidget* parent = nullptr, FilmstripCache* frames = nullptr);
  ~CaptionTakeCard() override;

  QString groupID() const { return groupID_; }
  // Whether the card shows: a group under its id with a clip in the document.
  bool isShowing() const;
  // cardHeight(width): 0 while it shows nothing.

  // "3 lines · Cine clean": the live count, then the look's name (the raw
  // style id when the catalogue lacks it).
  static QString countLine(int live, const QString& styleID);

  // The parts, for tests and the chat's placement.
  CaptionLookPreviews* previews() const { return previews_; }
  QList<LookTile*> tiles() const { return tiles_; }
  int columns() const { return columns_; }
  LookTile* keptTile() const { return keptTile_; }
  TakeText* header() const { return count_; }
  TakeText* headerTitle() const { return headerTitle_; }
  QWidget* grid() const { return grid_; }
  QWidget* controls() const { return controls_; }
  QWidget* keptRow() const { return kept_; }
  QorButton* keepButton() const { return keep_; }
  QorButton* removeButton() const { return remove_; }
  QAbstractButton* pickAnotherButton() const { return pickAnother_; }
  TakeText* keptName() const { return keptName_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void layTiles(int columns);

  QString groupID_;
  CaptionTakes& takes_;
  ProjectStore& store_;
  CaptionLookPreviews* previews_ = nullptr;
  int columns_ = 0;

  TakeText* count_ = nullptr;
  TakeText* headerTitle_ = nullptr;
  QWidget* grid_ = nullptr;
  QGridLayout* gridLayout_ = nullptr;
  QList<LookTile*> tiles_;
  QWidget* controls_ = nullptr;
  QorButton* keep_ = nullptr;
  QorButton* remove_ = nullptr;
  QWidget* kept_ = nullptr;
  LookTile* keptTile_ = nullptr;
  TakeText* keptName_ = nullptr;
  QAbstractButton* pickAnother_ = nullptr;
};
