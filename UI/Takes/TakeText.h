#pragma once
// A line of card text in one font and colour: one line cut at its tail
// (lines 1) or wrapped onto at most `lines` lines, the last cut at its
// tail. It reports its ideal width and its height for a width. Main thread.

#include "Design/QorFont.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class TakeText : public QWidget {
  Q_OBJECT

 public:
  TakeText(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

  // The font of `design` at `pixels` (fractions kept) and `weight`.
  static QFont styled(QorFont::Design design, double pixels, QFont::Weight weight);

  QString text() const { return text_; }
  QColor colour() const { return colour_; }
  void setText(const QString& text);
  void setColour(const QColor& colour);
  void setLines(int lines);
  void setAlignment(Qt::Alignment alignment);
  // Whether the text is cut short at the present width.
  bool isElided() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return lines_ > 1; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList shownLines(int width) const;
  QString text_;
  QColor colour_;
  int lines_ = 1;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};
