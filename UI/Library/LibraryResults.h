#pragma once
// The library's search results: "Looking…" while the first results are on
// their way, the empty line when a search found nothing, the local rows,
// then the Vavoz group under its header. A row: its thumbnail (64 × 36),
// name, span or Vavoz folder, and at the end "not mounted" (no file) or,
// on the hovered or selected row, the add button. Rows are painted, not
// widgets; only those in view are drawn.
//
// A row without a file takes no double click and no select (a Vavoz
// result whose drive is not mounted); only local rows drag, with their
// span. Main thread.

#include "Engine/Library/LibraryHit.h"
#include "UI/Library/LibraryItemsView.h"

class LibraryThumbs;
class QTimer;

class LibraryResults : public LibraryItemsView {
  Q_OBJECT

 public:
  static constexpr int kMargin = 6;
  static constexpr int kRowHeight = 48;  // 36 of thumbnail and 6 above and below
  static constexpr int kSpacing = 2;
  static constexpr int kLineHeight = 36;  // "Looking…", the group header
  static constexpr int kEmptyHeight = 64;

  struct Line {
    enum class Kind { waiting, empty, header, row };
    Kind kind;
    QRect rect;    // content coordinates
    int hit = -1;  // rows: index into hits()
  };

  explicit LibraryResults(LibraryThumbs& thumbs, QWidget* parent = nullptr);

  // `notIndexed` feeds the empty line; `vavozMounted` whether the first
  // Vavoz hit's drive is mounted (the header's note).
  void setHits(QList<LibraryHit> hits, bool searching, int notIndexed, bool vavozMounted);
  const QList<LibraryHit>& hits() const { return hits_; }
  // Whether picture matches can be among the results (the models are
  // there); without, the empty line speaks of names only.
  void setPictureSearch(bool available) { pictureSearch_ = available; }
  // The empty line's text (drawn when a search found nothing).
  QString emptyText() const;
  void setSelectedID(const QString& id);
  const QList<Line>& lines() const { return lines_; }
  // The row showing hits()[hit], as an item index.
  int rowOf(int hit) const;
  // The hit of an item index, -1 for lines that are not rows.
  int hitOf(int item) const;
  int contentHeight() const override;

 protected:
  int itemAt(QPoint contentPoint) const override;
  QRect itemRect(int index) const override;
  void paintContent(QPainter& painter, const QRect& visible) override;
  QRect addButtonRect(int index) const override;
  std::optional<LibraryDragItem> dragItem(int index) const override;
  bool doubleClickAdds(int index) const override;
  bool clickSelects(int index) const override;
  QString toolTipAt(QPoint contentPoint) const override;
  void relayout() override { rebuild(); }

 private:
  void rebuild();
  void paintRow(QPainter& painter, const Line& line, int item);

  LibraryThumbs& thumbs_;
  QList<LibraryHit> hits_;
  bool searching_ = false;
  int notIndexed_ = 0;
  bool pictureSearch_ = true;
  bool vavozMounted_ = true;
  QString selected_;
  QList<Line> lines_;
  QTimer* spin_;
};
